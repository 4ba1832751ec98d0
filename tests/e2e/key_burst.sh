#!/usr/bin/env bash
# Keys typed together are all read, in order: c and 1 typed while the title box unrolls wait for the menu;
# a burst of thousands of keys a list ignores (sent as escape sequences) leaks no stray key, and the last
# keys of the burst, within the 15 a full queue keeps, choose the third topic; Esc and 1 sent in one burst
# at a question skip it.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"

start_in_pane "$BIN_DIR/src/trivelmandusa"
wait_for_text "TRIVELMANDUSA_1"
send_keys c 1
expect_equal "$(pane_text | grep -c 'EJERCICIOS' || true)" "0" "the keys wait for the title box to end"
wait_for_text "5.Edad Reciente"

keys=()
for _ in $(seq 1000); do keys+=(Home End PPage F5 F12); done
keys+=(Down Down Enter)
for ((at = 0; at < ${#keys[@]}; at += 500)); do send_keys "${keys[@]:at:500}"; done  # tmux caps a command's length
wait_for_text "TEMA :     Edad  Media"
expect_equal "$(pane_text | sed -n 3p)" "                            TEMA :     Edad  Media" "the third topic of the first list"

first_statement=$(pane_text | sed -n 5p)
send_keys Escape 1
wait_until '[ "$(pane_text | sed -n 5p)" != "$first_statement" ]' 5 || fail "Esc sent with 1 did not skip the question"
send_keys Escape
sleep 0.2
send_keys Escape
wait_for_text "FIN  DE  ESTE TEMA."
expect_match "$(pane_text | sed -n 22p)" "0 errores  3 saltos de páginas" "no key of the burst reached the questions"
send_keys c
wait_for_text "EJERCICIOS DE TRIVELMANDUSA_1"
send_keys Escape
wait_for_exit
expect_given_back 0
finish
