# See .zshenv beside this file: the user's .zshrc, then the integration, then ZDOTDIR goes back
# to the user's, so zsh reads the user's own .zlogin next.
__pylon_source_user .zshrc

if [[ -n $__pylon_user_had_zdotdir ]]; then export ZDOTDIR=$__pylon_user_zdotdir; else unset ZDOTDIR; fi
unfunction __pylon_source_user 2>/dev/null
unset __pylon_user_zdotdir __pylon_user_had_zdotdir __pylon_zdotdir

if [[ -z ${__pylon_integrated-} ]]; then
  typeset -g __pylon_integrated=1 __pylon_ran=

  # OSC 7 with the path percent-encoded byte by byte (UTF-8 names included).
  __pylon_report_dir() {
    emulate -L zsh
    setopt no_multibyte
    local encoded= c i
    for (( i = 1; i <= ${#PWD}; i++ )); do
      c=${PWD[i]}
      if [[ $c == [A-Za-z0-9/._~-] ]]; then encoded+=$c; else encoded+=$(printf '%%%02X' "'$c"); fi
    done
    printf '\033]7;file://%s%s\033\\' "${HOST-}" "$encoded"
  }
  # First of the precmd hooks: how the command that just ran ended.
  __pylon_command_done() {
    local ret=$?
    if [[ -n $__pylon_ran ]]; then
      printf '\033]133;D;%s\007' $ret
      __pylon_ran=
    fi
    return 0
  }
  # Last of the precmd hooks: the directory, and the prompt marks around whatever PS1 the
  # user's hooks and theme built this time.
  __pylon_prompt_ready() {
    __pylon_report_dir
    [[ $PS1 == *'133;A'* ]] || PS1=$'%{\e]133;A\a%}'$PS1$'%{\e]133;B\a%}'
    return 0
  }
  __pylon_command_start() {
    __pylon_ran=1
    printf '\033]133;C\007'
  }
  typeset -ga precmd_functions preexec_functions
  precmd_functions=(__pylon_command_done $precmd_functions __pylon_prompt_ready)
  preexec_functions+=(__pylon_command_start)
fi
true
