# See .zshenv beside this file.
__pylon_source_user .zprofile
