# Shared steps of the end-to-end tests: a program in a detached tmux pane of a private server, read back
# with capture-pane. Sourced by the test scripts; needs BIN_DIR.
: "${BIN_DIR:?BIN_DIR must name the build directory}"

socket="trivel-e2e-$$-$RANDOM"
work=$(mktemp -d)
failures=0
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
trap 'tmux_ kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# Runs the program in an 80x25 pane (or COLUMNS_ x ROWS_) through a small shell that records the terminal's
# modes before and after and the program's exit status, then keeps the pane open to be inspected.
start_in_pane() {
    local columns=${COLUMNS_:-80} rows=${ROWS_:-25}
    cat >"$work/run" <<SCRIPT
stty -g >"$work/before"
echo \$\$ >"$work/shell"
exec 3<&0
env LANG=C.UTF-8 ${EXTRA_ENV:-} "\$@" <&3 3<&- &
echo \$! >"$work/program"
wait \$!
echo \$? >"$work/status"
stty -g >"$work/after"
exec sleep 600
SCRIPT
    tmux_ new-session -d -x "$columns" -y "$rows" "sh $work/run $*"
    tmux_ set-option -g remain-on-exit on >/dev/null
}

pane_text() { tmux_ capture-pane -p; }
pane_colours() { tmux_ capture-pane -p -e; }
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
pane_format() { tmux_ display-message -p "$1"; }
send_keys() { tmux_ send-keys "$@"; }

# Polls (in steps of 50 ms, for at most 10 s) until the pane shows the text.
wait_for_text() {
    for _ in $(seq 200); do
        if pane_text | grep -qF -- "$1"; then return 0; fi
        sleep 0.05
    done
    echo "FAIL: the pane never showed '$1'"; pane_text; exit 1
}

wait_for_exit() {
    for _ in $(seq 200); do
        [ -s "$work/after" ] && return 0
        sleep 0.05
    done
    echo "FAIL: the program did not end"; exit 1
}

expect_equal() {
    if [ "$1" != "$2" ]; then echo "FAIL: $3: got '$1', expected '$2'"; failures=$((failures + 1)); fi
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
