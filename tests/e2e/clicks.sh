#!/usr/bin/env bash
# With --raton the real terminal reports clicks while the quiz runs (xterm's SGR mouse mode) and a click
# chooses as the keys do: a category, a topic, an option clicked once for the bar and again to answer it.
# The mode is off before and after, and without the option the terminal's mouse is left alone.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"

# A press and a release of the main button at that column and row of the pane, as a terminal reports them.
click() {
    # shellcheck disable=SC2046
    send_keys -H $(printf '\e[<0;%d;%dM\e[<0;%d;%dm' "$1" "$2" "$1" "$2" | od -An -tx1)
}
mouse_modes() { pane_format '#{mouse_standard_flag}#{mouse_sgr_flag}'; }

echo "-- without --raton the mouse stays the terminal's"
start_in_pane "$BIN_DIR/src/trivelmandusa"
wait_for_text "Pulsar  letra 'c' para continuar..."
expect_equal "$(mouse_modes)" "00" "no mouse reports asked for"
close_pane

echo "-- with --raton"
start_in_pane "$BIN_DIR/src/trivelmandusa" --raton
wait_for_text "Pulsar  letra 'c' para continuar..."
expect_equal "$(mouse_modes)" "11" "press reports in the SGR form"
send_keys c
wait_for_text "EJERCICIOS DE TRIVELMANDUSA_1"
click 18 3
wait_for_text "3.P.Ibérica"
expect_equal "$(colours_at 3 '2.GEOGRAFIA')" "97;41" "the category clicked is highlighted"
click 20 8
wait_for_text "TEMA :       P.Ibérica"
expect_equal "$(colours_at 10 '1. ')" "97;41" "bar on option 1"
click 40 12
wait_for_colours 12 "2. " "97;41" "a click on option 2 moves the bar there"
expect_equal "$(pane_text | grep -c CORRECTO || true)" "0" "a click beside the bar does not answer"
click 30 10
wait_for_colours 10 "1. " "97;41" "bar back on option 1"
click 30 10
wait_for_text "CORRECTO"
send_keys c Escape Escape c Escape  # the two questions left skipped, the topic ended, the menu left
wait_for_exit
expect_given_back 0
expect_equal "$(mouse_modes)" "00" "mouse reports off again"
close_pane

echo "-- the mode is given back on a signal too"
start_in_pane "$BIN_DIR/src/trivelmandusa" --raton
wait_for_text "Pulsar  letra 'c' para continuar..."
kill -TERM "$program"
wait_for_exit
expect_given_back 143
expect_equal "$(mouse_modes)" "00" "mouse reports off after SIGTERM"
finish
