# pylon shell integration for zsh. pylon points ZDOTDIR here and keeps the user's own ZDOTDIR in
# PYLON_ZDOTDIR (empty: none, the home directory). Each start-up file here reads the user's file
# of the same name from the user's directory; .zshrc then adds the integration and hands
# ZDOTDIR back, so the rest of the session (and every shell started from it) sees only the
# user's own settings.
if [[ -n ${PYLON_ZDOTDIR+set} ]]; then
  typeset -g __pylon_user_zdotdir=${PYLON_ZDOTDIR:-$HOME}
  typeset -g __pylon_user_had_zdotdir=${PYLON_ZDOTDIR:+1}
  unset PYLON_ZDOTDIR
fi
typeset -g __pylon_zdotdir=$ZDOTDIR

# Reads one of the user's start-up files with the user's ZDOTDIR in place, as zsh would have.
__pylon_source_user() {
  local file=${__pylon_user_zdotdir:-$HOME}/$1
  [[ -r $file ]] || return 0
  if [[ -n $__pylon_user_had_zdotdir ]]; then ZDOTDIR=$__pylon_user_zdotdir; else unset ZDOTDIR; fi
  source "$file"
  # A user file may move ZDOTDIR on purpose: later files are then read from there.
  if [[ -n ${ZDOTDIR+set} && $ZDOTDIR != $__pylon_zdotdir ]]; then
    __pylon_user_zdotdir=$ZDOTDIR
    __pylon_user_had_zdotdir=1
  fi
  ZDOTDIR=$__pylon_zdotdir
}

__pylon_source_user .zshenv
