#!/usr/bin/env bash
# Enter held for 10 s at 30 repeats a second on a wrong answer, each of which rings for 50 ms: the repeats
# the program cannot serve are dropped, so Down, pressed on release, moves the bar within a second.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"

start_in_pane "$BIN_DIR/src/trivelmandusa"
wait_for_text "Pulsar  letra 'c' para continuar..."
send_keys c
wait_for_text "EJERCICIOS DE TRIVELMANDUSA_1"
send_keys 1 2  # Edad Antigua: its first question is not answered by option 1, where the bar starts
wait_for_text "TEMA :    Edad Antigua"
expect_equal "$(colours_at 10 '1. ')" "97;41" "bar on option 1"

end=$(($(date +%s%N) + 10000000000))
repeats=0
while [ "$(date +%s%N)" -lt "$end" ]; do
    send_keys Enter
    repeats=$((repeats + 1))
    sleep 0.028
done
released=$(date +%s%N)
send_keys Down
wait_until '[ "$(colours_at 12 "2. ")" = "97;41" ]' 10 || fail "Down was never acted on"
waited_ms=$((($(date +%s%N) - released) / 1000000))
echo "$repeats repeats of Enter; Down acted on $waited_ms ms after release"
[ "$waited_ms" -lt 1000 ] || fail "Down waited $waited_ms ms after release"

send_keys Enter
wait_for_text "CORRECTO"
send_keys c Escape Escape
wait_for_text "FIN  DE  ESTE TEMA."
errors=$(pane_text | sed -n 22p | grep -oE '[0-9]+ errores' | cut -d' ' -f1)
[ "$errors" -lt "$repeats" ] || fail "every one of the $repeats repeats counted as an error ($errors)"
send_keys c
wait_for_text "EJERCICIOS DE TRIVELMANDUSA_1"
send_keys Escape
wait_for_exit
expect_given_back 0
finish
