#!/usr/bin/env bash
# Every way out gives the terminal back as it was (same stty -g, main screen, cursor visible), with the exit
# status that way out always has: normal exit, exit from anywhere, an uncaught exception, a crash, and the
# signals sent from outside. Also a stop and a resume, and the terminal going away under the program.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"
demo="$BIN_DIR/tests/console_demo"

while IFS='|' read -r what action status; do
    start_in_pane "$demo"
    wait_for_text "Pulse una tecla"
    eval "$action"
    wait_for_exit
    echo "-- $what"
    expect_given_back "$status"
    close_pane
done <<'CASES'
exit|send_keys x|0
exit from anywhere|send_keys e|3
uncaught exception|send_keys t|134
crash|send_keys s|139
TERM|kill -TERM "$program"|143
HUP|kill -HUP "$program"|129
INT|kill -INT "$program"|130
QUIT|kill -QUIT "$program"|131
USR1|kill -USR1 "$program"|138
PIPE|kill -PIPE "$program"|141
CASES

echo "-- stop, resume in the background, resume in the foreground"
start_in_pane "$demo"
wait_for_text "Pulse una tecla"
kill -TSTP "$program"
wait_until '[ "$(process_state)" = T ]' || fail "the program did not stop"
expect_equal "$(pane_stty)" "$(cat "$work/before")" "stty -g while stopped"
expect_equal "$(pane_format '#{alternate_on}')" "0" "main screen while stopped"
expect_equal "$(pane_format '#{cursor_flag}')" "1" "cursor visible while stopped"
kill -CONT "$program"
wait_until '[ "$(process_state)" != T ]' || fail "the program did not go on"
sleep 0.3
expect_equal "$(pane_stty)" "$(cat "$work/before")" "stty -g while in the background"
expect_equal "$(pane_format '#{alternate_on}')" "0" "main screen while in the background"
resume_in_foreground
wait_until '[ "$(pane_format "#{alternate_on}")" = 1 ]' || fail "no alternate screen after fg"
wait_for_text "Pulse una tecla"
expect_equal "$(pane_format '#{cursor_flag}')" "0" "cursor hidden again after fg"
send_keys a
wait_for_text "97"
send_keys x
wait_for_exit
expect_given_back 0
close_pane

echo "-- the pane killed"
start_in_pane "$demo"
wait_for_text "Pulse una tecla"
tmux_ kill-server
wait_until program_gone 1 || fail "still running a second after the hang-up"
close_pane

echo "-- the terminal gone, with SIGHUP ignored"
SHELL_SETUP="trap '' HUP" start_in_pane "$demo"
wait_for_text "Pulse una tecla"
tmux_ kill-server
wait_until program_gone 1 || fail "still running a second after the hang-up"
wait_until '[ -s "$work/status" ]' 1 || fail "no exit status after the hang-up"
expect_equal "$(cat "$work/status" 2>/dev/null)" 1 "status after the hang-up"
close_pane

finish
