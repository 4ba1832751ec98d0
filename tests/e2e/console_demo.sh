#!/usr/bin/env bash
# The console on a real terminal (tmux at 80x25): the boxes, colours and accented letters show as drawn, a
# key ends the program, and the terminal is given back as it was: main screen, cursor visible, same modes.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"

start_in_pane "$BIN_DIR/tests/console_demo"
wait_for_text "Pulse una tecla"

screen=$(pane_text)
row() { sed -n "${1}p" <<<"$screen"; }
expect_equal "$(row 2)" "┌$(printf '─%.0s' $(seq 78))┐" "single-line box, top"
expect_match "$(row 3)" "^│  Historia +│$" "menu bar row"
expect_match "$(row 5)" "^ ╔══════════════════╗" "double-line box, top"
expect_match "$(row 6)" "^ ║ Península Ibérica║" "highlighted entry with accents"
expect_match "$(row 10)" "║ ¿En qué año llegó Colón a América\? ñ Ñ ü +║" "question box text"
expect_match "$(row 18)" "╚═+╝$" "double-line box, bottom"

expect_equal "$(colours_at 6 ' Península')" "97;41" "highlight, white on red"
expect_equal "$(colours_at 3 'Historia')" "93;44" "label, yellow on blue"
expect_equal "$(colours_at 5 '╔')" "97;45" "double-line box, white on magenta"
expect_equal "$(colours_at 10 '¿En')" "97;44" "question text, white on blue"
expect_equal "$(colours_at 24 'Pulse')" "30;46" "instruction line, black on cyan"

send_keys x
wait_for_exit
expect_given_back 0

# Not a terminal: the console refuses, and nothing at all is written to the output.
status=0
"$BIN_DIR/tests/console_demo" </dev/null >"$work/output" 2>/dev/null || status=$?
expect_equal "$status" 1 "status without a terminal"
expect_equal "$(wc -c <"$work/output")" 0 "bytes written without a terminal"
finish
