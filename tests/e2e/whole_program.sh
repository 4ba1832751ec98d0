#!/usr/bin/env bash
# The real program in a real terminal (tmux at 80x25), from the title box to Esc at the menu: what the
# pupil sees at each step, in text and colours, and the terminal given back as it was with status 0.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"

start_in_pane "$BIN_DIR/src/trivelmandusa"
wait_for_text "TRIVELMANDUSA_1"
expect_equal "$(row 12)" "                               TRIVELMANDUSA_1" "title line"
expect_equal "$(colours_at 12 'TRIVELMANDUSA_1')" "93;44" "title box, yellow on blue"

wait_for_text "Pulsar  letra 'c' para continuar..."
expect_equal "$(colours_at 24 'Pulsar')" "97;44" "continue prompt, white on blue"

send_keys C  # only the lower-case letter goes on
send_keys c
wait_for_text "EJERCICIOS DE TRIVELMANDUSA_1"
expect_match "$(row 1)" "^            EJERCICIOS DE TRIVELMANDUSA_1  " "header line"
expect_equal "$(colours_at 1 'EJERCICIOS')" "93;44" "header, yellow on blue"
expect_equal "$(colours_at 3 '1.HISTORIA')" "97;41" "first bar entry highlighted"
expect_match "$(row 24)" "^        Pulse su opción, o utilice las teclas de cursor.  Esc para salir" "instruction line"

send_keys 2
wait_for_text "3.P.Ibérica"
expect_equal "$(colours_at 3 '2.GEOGRAFIA')" "97;41" "second bar entry highlighted"
expect_match "$(row 10)" "║ 5.Resto del mundo║" "fifth entry of the second list, plain"
expect_equal "$(colours_at 6 '1.Universo')" "97;41" "first list entry highlighted"

send_keys 3
wait_for_text "TEMA :       P.Ibérica"
expect_equal "$(row 3)" "                            TEMA :       P.Ibérica" "topic heading"
expect_equal "$(colours_at 3 'TEMA')" "34;40" "heading, blue on black"
expect_match "$(row 24)" "^ Utilice las flechas del cursor para elegir la respuesta. Esc para pasar  pág." "help line"
expect_equal "$(colours_at 10 '1. ')" "97;41" "bar on option 1"

# The first question of this topic is answered by option 1: option 2 is wrong, and asks the question again.
send_keys Down
wait_for_colours 12 "2. " "97;41" "bar on option 2"
send_keys Enter
wait_for_colours 10 "1. " "97;41" "the question again, bar back on option 1"
send_keys Enter
wait_for_text "CORRECTO"
expect_equal "$(colours_at 14 'CORRECTO')" "31;43" "banner, red on brown"

send_keys c Escape Escape
wait_for_text "errores"
expect_match "$(row 22)" "^                       1 errores  2 saltos de páginas" "result line"
expect_equal "$(colours_at 22 '1 errores')" "97;41" "result line, white on red"
wait_for_text "FIN  DE  ESTE TEMA."

send_keys c
wait_for_text "EJERCICIOS DE TRIVELMANDUSA_1"
send_keys Escape
wait_for_exit
expect_given_back 0
expect_equal "$(pane_text | tr -d ' \n')" "" "screen blank at exit"
finish
