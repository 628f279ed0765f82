# pylon shell integration for fish, read from the vendor_conf.d of a data directory that pylon
# put first on XDG_DATA_DIRS. It takes that directory off again (shells started from this one
# are not touched), then reports where the shell is (OSC 7) and where each prompt, command line
# and command output begins and how the command ended (OSC 133 A, B, C, D).
if set -q PYLON_FISH_DATA_DIR
    set -l ours $PYLON_FISH_DATA_DIR
    set -e PYLON_FISH_DATA_DIR
    if set -q PYLON_XDG_DATA_DIRS_UNSET
        set -e PYLON_XDG_DATA_DIRS_UNSET
        set -e XDG_DATA_DIRS
    else
        set -l rest (string split : -- "$XDG_DATA_DIRS" | string match -v -- $ours)
        set -gx XDG_DATA_DIRS (string join : -- $rest)
    end
end

if status is-interactive; and not set -q __pylon_integrated
    set -g __pylon_integrated 1

    function __pylon_report_dir
        printf '\e]7;file://%s%s\e\\' (hostname) (string escape --style=url -- $PWD | string replace -a '%2F' '/')
    end

    function __pylon_command_start --on-event fish_preexec
        set -g __pylon_ran 1
        printf '\e]133;C\a'
    end

    function __pylon_command_done --on-event fish_postexec
        set -l ret $status
        if set -q __pylon_ran
            set -e __pylon_ran
            printf '\e]133;D;%s\a' $ret
        end
    end

    # The user's prompt (from config.fish, read after this file) is wrapped the first time a
    # prompt is due, and again whenever it was redefined.
    function __pylon_prompt_due --on-event fish_prompt
        __pylon_report_dir
        if not functions -q __pylon_user_prompt; or not string match -q '*__pylon_user_prompt*' (functions fish_prompt | string collect)
            functions -e __pylon_user_prompt
            functions -q fish_prompt; and functions -c fish_prompt __pylon_user_prompt
            function fish_prompt
                printf '\e]133;A\a'
                functions -q __pylon_user_prompt; and __pylon_user_prompt
                printf '\e]133;B\a'
            end
        end
    end
end
