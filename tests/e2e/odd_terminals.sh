#!/usr/bin/env bash
# Terminals unlike xterm: a locale that is not UTF-8 (boxes in line drawing, letters without accents),
# NO_COLOR (no colour, the highlight in reverse video), TERM=linux (the bell tuned to the tone), and an
# entry with REP claimed inside tmux, which repeats no box character.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"
demo="$BIN_DIR/tests/console_demo"

echo "-- a locale that is not UTF-8"
LANG_=C start_in_pane "$demo"
wait_for_text "Pulse una tecla"
expect_match "$(pane_row_with_line_drawing 2)" "^┌─+┐$" "single-line box in line drawing"
expect_match "$(pane_row_with_line_drawing 5)" "^ ┌─+┐" "double-line box drawn with single lines"
expect_match "$(pane_row_with_line_drawing 6)" "^ │ Peninsula Iberica│" "accents dropped"
expect_match "$(pane_row_with_line_drawing 10)" "│ \?En que ano llego Colon a America\? n N u +│" "question legible"
send_keys x
wait_for_exit
expect_given_back 0
close_pane

echo "-- NO_COLOR"
EXTRA_ENV="NO_COLOR=1" start_in_pane "$demo"
wait_for_text "Pulse una tecla"
expect_match "$(pane_colours | sed -n 6p)" $'\e\\[7m Pen' "highlight in reverse video"
expect_equal "$(pane_colours | grep -cE $'\e\\[([0-9]+;)*(3|4|9|10)[0-7](;[0-9]+)*m' || true)" "0" "no colour at all"
send_keys x
wait_for_exit
expect_given_back 0
close_pane

echo "-- TERM=xterm-256color inside tmux"
start_in_pane "$demo"
wait_for_text "Pulse una tecla"
shown_with_tmux_entry=$(pane_colours)
send_keys x
wait_for_exit
close_pane
EXTRA_ENV="TERM=xterm-256color" start_in_pane "$demo"
wait_for_text "Pulse una tecla"
expect_equal "$(pane_colours)" "$shown_with_tmux_entry" "the same cells, the boxes whole"
send_keys x
wait_for_exit
expect_given_back 0
close_pane

echo "-- TERM=linux"
EXTRA_ENV="TERM=linux" start_in_pane "$demo"
wait_for_text "Pulse una tecla"
expect_equal "$(colours_at 6 ' Península')" "97;41" "16 colours"
send_keys b
wait_until '[ "$(pane_format "#{window_bell_flag}")" = 1 ]' || fail "the tone did not ring the bell"
send_keys x
wait_for_exit
expect_given_back 0
expect_equal "$(pane_text | tr -d ' \n')" "" "the console left cleared"
finish
