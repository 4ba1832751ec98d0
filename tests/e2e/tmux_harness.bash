# Shared steps of the end-to-end tests: a program in a detached tmux pane of a private server, read back
# with capture-pane. Sourced by the test scripts; needs BIN_DIR.
: "${BIN_DIR:?BIN_DIR must name the build directory}"
if ! command -v tmux >/dev/null; then
    echo "skipped: tmux is not installed (tests/setup installs it)"
    exit 77  # CTest's skip
fi

export LC_ALL=C.UTF-8  # so that sed and grep count the pane's characters, not its bytes
socket="trivel-e2e-$$-$RANDOM"
work=$(mktemp -d)
failures=0
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# Runs the program in an 80x25 pane (or COLUMNS_ x ROWS_) as the foreground job of a small shell with job
# control, as at a prompt. The shell records the terminal's modes before and after and the exit status; when
# the program stops it waits for "resume_in_foreground" to bring it back with fg. Then it keeps the pane open.
start_in_pane() {
    local columns=${COLUMNS_:-80} rows=${ROWS_:-25}
    cat >"$work/run" <<SCRIPT
set -m
trap : INT QUIT  # a job that dies of these must not end this shell as well
ulimit -c 0
stty -g >"$work/before"
echo \$\$ >"$work/shell"
${SHELL_SETUP:-}
env -u LC_ALL LANG=${LANG_:-C.UTF-8} KEY_LOG="$work/keys" ${EXTRA_ENV:-} "\$@"
status=\$?
while [ \$status -ge 148 ] && [ \$status -le 150 ]; do  # stopped by SIGTSTP, SIGTTIN or SIGTTOU
    while [ ! -e "$work/resume" ]; do sleep 0.05; done
    rm -f "$work/resume"
    fg >/dev/null
    status=\$?
done
echo \$status >"$work/status"
stty -g >"$work/after" 2>/dev/null || exit 0
exec sleep 600
SCRIPT
    tmux_ new-session -d -x "$columns" -y "$rows" "bash $work/run $*"
    for _ in $(seq 200); do
        if [ -s "$work/shell" ]; then
            program=$(pgrep -P "$(cat "$work/shell")" || true)
            [ -n "$program" ] && return 0
        fi
        sleep 0.05
    done
    echo "FAIL: the program did not start"; exit 1
}
resume_in_foreground() { touch "$work/resume"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
process_state() { cut -d' ' -f3 "/proc/$program/stat" 2>/dev/null || true; }
# Gone: no such process, or only its exit status left for a parent that may be gone too.
program_gone() { case "$(process_state)" in "" | Z) return 0 ;; *) return 1 ;; esac; }

pane_text() { tmux_ capture-pane -p; }
# Columns from-to (1-based) of rows from-to of the pane.
pane_part() { pane_text | sed -n "$1,$2p" | sed -E "s/^.{$(($3 - 1))}//; s/^(.{$(($4 - $3 + 1))}).*/\1/"; }
pane_colours() { tmux_ capture-pane -p -e; }
# A row as a person sees it when the program draws with the DEC line-drawing set: capture-pane marks those
# characters with SO and SI, and they are shown here as the box characters they stand for.
pane_row_with_line_drawing() {
    local line text="" in_set=0 c i
    line=$(pane_colours | sed -n "${1}p" | sed -E $'s/\e\\[[0-9;]*m//g')
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        case $c in
            $'\016') in_set=1; continue ;;
            $'\017') in_set=0; continue ;;
        esac
        if [ $in_set -eq 1 ]; then
            case $c in
                l) c=┌ ;; k) c=┐ ;; m) c=└ ;; j) c=┘ ;; q) c=─ ;; x) c=│ ;;
            esac
        fi
        text+=$c
    done
    echo "$text"
}
row() { pane_text | sed -n "${1}p"; }
pane_format() { tmux_ display-message -p "$1"; }
send_keys() { tmux_ send-keys "$@"; }

# The SGR foreground and background ("fg;bg") in force where the text starts on that row of the pane.
# capture-pane -e sends only the changes from cell to cell, so the rows above count too.
colours_at() {
    local line prefix code fg=39 bg=49
    line=$(pane_colours | sed -n "${1}p")
    prefix="$(pane_colours | sed -n "1,$(($1 - 1))p")${line%%"$2"*}"
    for code in $(grep -oE $'\e\\[[0-9;]*m' <<<"$prefix" | sed 's/\[m/[0m/' | tr -d $'\e[m' | tr ';' ' '); do
        case $code in
            0) fg=39 bg=49 ;;
            3[0-9] | 9[0-7]) fg=$code ;;
            4[0-9] | 10[0-7]) bg=$code ;;
        esac
    done
    echo "$fg;$bg"
}

# Polls until the text on that row starts in those colours ("fg;bg"); if it never does, the test stops here.
wait_for_colours() {
    wait_until "[ \"\$(colours_at $1 '$2')\" = '$3' ]" && return 0
    echo "FAIL: $4: row $1 never showed '$2' in $3, it shows $(colours_at "$1" "$2")"
    pane_text | head -30
    exit 1
}

# A fresh pane for the next case.
close_pane() {
    tmux_ kill-server >/dev/null 2>&1 || true
    # The next pane gets a server of its own: the one just killed may still hold its socket for a moment,
    # and a client that reaches it then is told "server exited unexpectedly".
    socket="trivel-e2e-$$-$RANDOM"
    find "$work" -maxdepth 1 -type f -delete  # a test's own folders (a store) stay
}

# Polls (in steps of 50 ms, for at most 10 s) until the pane shows the text.
wait_for_text() {
    for _ in $(seq 200); do
        if pane_text | grep -qF -- "$1"; then return 0; fi
        sleep 0.05
    done
    echo "FAIL: the pane never showed '$1'"; pane_text | head -30; exit 1
}

wait_for_exit() {
    for _ in $(seq 200); do
        [ -s "$work/after" ] && return 0
        sleep 0.05
    done
    echo "FAIL: the program did not end"; pane_text; exit 1
}

# The terminal's modes right now, read from outside the pane.
pane_stty() { stty -g -F "$(pane_format '#{pane_tty}')"; }

expect_equal() {
    if [ "$1" != "$2" ]; then echo "FAIL: $3: got '$1', expected '$2'"; failures=$((failures + 1)); fi
}
# Polls until the command succeeds (at most 10 s, or the seconds given second).
wait_until() {
    local steps=$((${2:-10} * 20))
    for _ in $(seq "$steps"); do
        if eval "$1"; then return 0; fi
        sleep 0.05
    done
    return 1
}
expect_match() {
    if ! grep -qE -- "$2" <<<"$1"; then echo "FAIL: $3: '$1' does not match '$2'"; failures=$((failures + 1)); fi
}

# The terminal as it was: same termios modes, main screen, cursor visible; and the expected exit status.
expect_given_back() {
    expect_equal "$(cat "$work/status")" "$1" "exit status"
    expect_equal "$(cat "$work/after")" "$(cat "$work/before")" "stty -g before and after"
    expect_equal "$(pane_format '#{alternate_on}')" "0" "alternate screen left"
    expect_equal "$(pane_format '#{cursor_flag}')" "1" "cursor visible"
}

finish() {
    if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; pane_text; exit 1; fi
    echo "1 passed, 0 failed"
}
