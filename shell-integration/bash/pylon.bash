# pylon shell integration for bash. pylon starts bash with this file as its rc file: it first
# reads the user's own start-up files as bash would have (a login shell's or an interactive
# shell's), then reports to the terminal where the shell is (OSC 7) and where each prompt,
# command line and command output begins and how the command ended (OSC 133 A, B, C, D).
# Nothing here may stop the shell from giving a prompt, whatever the user's files set.

# A start-up file that calls exit would end the pane's shell before its first prompt.
exit() { printf 'pylon: exit in a start-up file ignored\n' >&2; }

if [ -n "${PYLON_SHELL_LOGIN-}" ]; then
  unset PYLON_SHELL_LOGIN
  [ -r /etc/profile ] && . /etc/profile
  for __pylon_file in ~/.bash_profile ~/.bash_login ~/.profile; do
    if [ -r "$__pylon_file" ]; then
      . "$__pylon_file"
      break
    fi
  done
  unset __pylon_file
else
  [ -r ~/.bashrc ] && . ~/.bashrc
fi
unset -f exit

# Not for a shell that cannot take it (no PS0 before bash 4.4), nor twice.
if [ -z "${__pylon_integrated-}" ] && [ "${BASH_VERSINFO[0]:-0}" -ge 5 -o \( "${BASH_VERSINFO[0]:-0}" -eq 4 -a "${BASH_VERSINFO[1]:-0}" -ge 4 \) ]; then
  __pylon_integrated=1

  # OSC 7 with the path percent-encoded byte by byte (UTF-8 names included).
  __pylon_report_dir() {
    local LC_ALL=C path=$PWD encoded= c i
    for ((i = 0; i < ${#path}; i++)); do
      c=${path:i:1}
      case $c in
        [A-Za-z0-9/._~-]) encoded+=$c ;;
        *) printf -v c '%%%02X' "'$c"; encoded+=$c ;;
      esac
    done
    printf '\033]7;file://%s%s\033\\' "${HOSTNAME-}" "$encoded"
  }

  # First in PROMPT_COMMAND: the status of the command that just ran, before anything else
  # changes it; handed on unchanged to the user's prompt commands.
  __pylon_command_done() {
    local status=$?
    if [ -n "${__pylon_ran-}" ]; then
      printf '\033]133;D;%s\007' "$status"
      __pylon_ran=
    fi
    # Under set -e a failing status here would end the shell.
    case $- in *e*) return 0 ;; esac
    return $status
  }

  # Last in PROMPT_COMMAND: the directory, and the prompt marks around whatever PS1 the user's
  # prompt commands built this time.
  __pylon_prompt_ready() {
    local status=$?
    __pylon_report_dir
    case ${PS1-} in
      *'133;A'*) ;;
      *) PS1='\[\033]133;A\007\]'"${PS1-}"'\[\033]133;B\007\]' ;;
    esac
    case $- in *e*) return 0 ;; esac
    return $status
  }

  if [ "${BASH_VERSINFO[0]}" -gt 5 -o \( "${BASH_VERSINFO[0]}" -eq 5 -a "${BASH_VERSINFO[1]}" -ge 1 \) ]; then
    PROMPT_COMMAND=(__pylon_command_done "${PROMPT_COMMAND[@]}" __pylon_prompt_ready)
  else
    PROMPT_COMMAND="__pylon_command_done${PROMPT_COMMAND:+; $PROMPT_COMMAND}; __pylon_prompt_ready"
  fi
  # PS0 is shown when a command line has been read, just before it runs: the output starts
  # there. The subscript marks (in this shell, not a subshell) that a command ran.
  PS0="${PS0-}"'${__pylon_none[__pylon_ran=1]-}\e]133;C\a'
fi
true
