#!/usr/bin/env bash
# The real terminal misbehaving under the program: output paused, the terminal closed behind a background
# run, a terminal left non-blocking, stop signals sent by hand, TERM=linux on a pseudo-terminal.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"
demo="$BIN_DIR/tests/console_demo"
quiz="$BIN_DIR/src/trivelmandusa"

# Pauses (off) or resumes (on) the pane's output, as Scroll Lock or a stalled link would.
flow() {
    python3 -c 'import os, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
termios.tcflow(fd, termios.TCOOFF if sys.argv[2] == "off" else termios.TCOON)' "$(pane_format '#{pane_tty}')" "$1"
}
# Whatever a failed case left behind: the program, and the pane's shell when it ignores the hang-up.
leave_nothing_running() {
    kill -KILL "$program" "$(cat "$work/shell" 2>/dev/null)" 2>/dev/null || true
}
# Starts the rest of its command line with the terminal non-blocking (nonblocking), or with SIGTTIN and
# SIGTTOU at their default action, which the pane's shell passes on ignored (default-stops).
write_wrapper() {
    cat >"$work/wrap.py" <<'PY'
import os, signal, sys
if sys.argv[1] == "nonblocking":
    os.set_blocking(1, False)
else:
    signal.signal(signal.SIGTTIN, signal.SIG_DFL)
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
os.execv(sys.argv[2], sys.argv[2:])
PY
}
to_menu() {
    wait_for_text "Pulsar  letra 'c' para continuar..."
    send_keys c
    wait_for_text "EJERCICIOS DE TRIVELMANDUSA_1"
}

echo "-- output paused, a key pressed, kill -TERM"
start_in_pane "$demo"
wait_for_text "Pulse una tecla"
flow off
send_keys a  # the frame that shows the key cannot be written
wait_until 'grep -q "^State:.*S" "/proc/$program/status" && [ "$(cat "/proc/$program/wchan" 2>/dev/null)" != do_sys_poll ]' 2 || true
kill -TERM "$program"
wait_until program_gone 2 || fail "still running 2 s after SIGTERM with the output paused"
expect_equal "$(pane_stty)" "$(cat "$work/before")" "stty -g after SIGTERM with the output paused"
flow on
wait_for_exit
expect_equal "$(cat "$work/status")" 143 "status after SIGTERM"
leave_nothing_running
close_pane

# A run stopped and sent to the background, which the pane's shell never hangs up (as after disown), or
# with SIGHUP ignored from the start; then the terminal closes.
while IFS='|' read -r what setup; do
    echo "-- $what, the terminal closed"
    SHELL_SETUP="$setup" start_in_pane "$demo"
    wait_for_text "Pulse una tecla"
    kill -TSTP "$program"
    wait_until '[ "$(process_state)" = T ]' || fail "the program did not stop"
    kill -CONT "$program"  # bg: it goes on, in the background
    wait_until '[ "$(process_state)" != T ]' || fail "the program did not go on"
    tmux_ kill-server
    wait_until program_gone 2 || fail "$what: still running 2 s after its terminal closed"
    leave_nothing_running
    close_pane
done <<'CASES'
in the background|
in the background with SIGHUP ignored|trap '' HUP
CASES

echo "-- a terminal left non-blocking, output paused while a list opens"
write_wrapper
start_in_pane python3 "$work/wrap.py" nonblocking "$quiz"
to_menu
expect_match "$(grep '^flags' "/proc/$program/fdinfo/1")" '[4-7][0-7]{3}$' "O_NONBLOCK on the terminal"
flow off
send_keys 2
sleep 0.3  # the pause itself, which the frame must outlast
flow on
wait_for_text "3.P.Ibérica"
expect_match "$(pane_text | sed -n 10p)" "║ 5.Resto del mundo║" "the whole list after the pause"
send_keys Escape Escape
wait_for_exit
expect_given_back 0
close_pane

for signal in TTOU TTIN; do
    echo "-- kill -$signal, then kill -CONT and fg"
    write_wrapper
    start_in_pane python3 "$work/wrap.py" default-stops "$quiz"
    to_menu
    kill -"$signal" "$program"
    wait_until '[ "$(process_state)" = T ]' || fail "SIG$signal did not stop the program"
    expect_equal "$(pane_stty)" "$(cat "$work/before")" "stty -g while stopped by SIG$signal"
    expect_equal "$(pane_format '#{alternate_on}')" "0" "main screen while stopped by SIG$signal"
    expect_equal "$(pane_format '#{cursor_flag}')" "1" "cursor visible while stopped by SIG$signal"
    kill -CONT "$program"
    wait_until '[ "$(process_state)" != T ]' || fail "the program did not go on"
    resume_in_foreground
    wait_until '[ "$(pane_format "#{alternate_on}")" = 1 ]' || fail "no alternate screen after fg"
    wait_for_text "EJERCICIOS DE TRIVELMANDUSA_1"
    send_keys Escape
    wait_for_exit
    expect_given_back 0
    close_pane
done

echo "-- TERM=linux on a pseudo-terminal opens no device"
# LeakSanitizer cannot run under ptrace, and would fail the exit.
EXTRA_ENV="TERM=linux ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" start_in_pane strace -f -o "$work/trace" -e trace=open,openat "$demo"
wait_for_text "Pulse una tecla"
send_keys b x
wait_for_exit
expect_given_back 0
expect_match "$(grep -c open "$work/trace")" '^[1-9]' "strace saw the program's opens"
expect_equal "$(grep -c /dev/input "$work/trace" || true)" 0 "opens of /dev/input"
close_pane

finish
