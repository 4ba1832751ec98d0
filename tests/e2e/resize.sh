#!/usr/bin/env bash
# Resizing the terminal: larger shows the screen centred; smaller shows a notice, and keys typed meanwhile
# wait; back at 80x25 the screen is exactly what it was and the waiting keys are read, in order.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"

start_in_pane "$BIN_DIR/tests/console_demo"
wait_for_text "Pulse una tecla"
original=$(pane_text)

tmux_ resize-window -x 100 -y 31
wait_until '[ "$(pane_part 5 5 1 11)" = "          ┌" ]' || fail "not centred at 100x31"
expect_equal "$(pane_part 4 28 11 90 | sed 's/ *$//')" "$original" "the screen centred at 100x31"
expect_equal "$(pane_text | sed -n 1,3p | tr -d ' \n')" "" "blank margin above"

tmux_ resize-window -x 60 -y 20
wait_for_text "demasiado pequeña"
expect_match "$(pane_text)" "se necesitan 80 x 25" "the notice says what is needed"
send_keys a k m
sleep 0.3
expect_equal "$(cat "$work/keys")" "" "no key read while the window is too small"

tmux_ resize-window -x 80 -y 25
wait_until '[ "$(wc -l <"$work/keys")" -ge 3 ]' || fail "the waiting keys were not read"
expect_equal "$(tr '\n' ' ' <"$work/keys")" "97 107 109 " "the waiting keys, in order"
wait_for_text "97 107 109"
expect_equal "$(pane_text | sed -e 21d)" "$(sed -e 21d <<<"$original")" "the screen as it was (but the key line)"

# A burst of thousands of keys, cursor keys among them, is decoded right: the keys read are the burst's, in
# order, ending with its last keys (a full queue keeps the newest 15).
before_burst=$(wc -l <"$work/keys")
send_keys -l "$(head -c 3000 /dev/zero | tr '\0' 'k')"
send_keys Up F1
send_keys -l "ñ"
burst() { tail -n +$((before_burst + 1)) "$work/keys"; }
wait_until '[ "$(burst | tail -n 1)" = "164" ]' || fail "the burst's last key was not read"
expect_equal "$(burst | head -n -5 | sort -u | tr -d ' ')" "107" "the keys of the burst before its last"
expect_equal "$(burst | tail -n 5 | tr '\n' ' ')" "0 72 0 59 164 " "the cursor key, F1 and ñ last"

send_keys x
wait_for_exit
expect_given_back 0
close_pane

# Too small from the start: the notice at once, the screen as soon as it fits.
COLUMNS_=70 ROWS_=20 start_in_pane "$BIN_DIR/tests/console_demo"
wait_for_text "demasiado pequeña"
tmux_ resize-window -x 80 -y 25
wait_for_text "Pulse una tecla"
expect_equal "$(pane_text)" "$original" "the screen once the window fits"
send_keys x
wait_for_exit
expect_given_back 0
finish
