#!/usr/bin/env bash
# Five thousand cursor keys typed while the title box unrolls are all read, in order, once the program asks
# for keys: c leaves the title, 1 opens the first list, and the net two steps down choose its third topic.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"

start_in_pane "$BIN_DIR/src/trivelmandusa"
wait_for_text "TRIVELMANDUSA_1"
keys=(c 1)
for _ in $(seq 2502); do keys+=(Down); done
for _ in $(seq 2500); do keys+=(Up); done
keys+=(Enter)
for ((at = 0; at < ${#keys[@]}; at += 500)); do send_keys "${keys[@]:at:500}"; done  # tmux caps a command's length
expect_equal "$(pane_text | grep -c 'TEMA' || true)" "0" "the burst waits for the title box to end"

wait_for_text "TEMA :     Edad  Media"
expect_equal "$(pane_text | sed -n 3p)" "                            TEMA :     Edad  Media" "the third topic of the first list"
send_keys Escape Escape Escape
wait_for_text "FIN  DE  ESTE TEMA."
expect_match "$(pane_text | sed -n 22p)" "0 errores  3 saltos de páginas" "no key of the burst reached the questions"
send_keys c
wait_for_text "EJERCICIOS DE TRIVELMANDUSA_1"
send_keys Escape
wait_for_exit
expect_given_back 0
finish
