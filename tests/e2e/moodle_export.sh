#!/usr/bin/env bash
# A course's question bank as Moodle exports it (moodle_export.gift: parent categories, the editor's HTML,
# weights, feedbacks and every kind of question): checked, with each question left out reported at its
# line, then played in a real terminal (tmux at 80x25) with its multiple-choice and true-or-false questions
# as Moodle shows them.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"
bin="$BIN_DIR/src/trivelmandusa"
cp "$SOURCE_DIR/tests/e2e/moodle_export.gift" "$work/curso.gift"
cd "$work"

echo "-- checked"
set +e
"$bin" --comprobar curso.gift >out 2>err
status=$?
"$bin" --estricto --comprobar curso.gift >/dev/null 2>strict
strict_status=$?
set -e
expect_equal "$status" 0 "what is left plays"
expect_equal "$(cat out)" "curso.gift: 3 categorías, 3 temas, 7 preguntas (8 dejadas fuera)" "the summary"
expect_equal "$(cat err)" "curso.gift:6:40: aviso: el nombre del tema «Por defecto en 2º ESO» tiene 21 caracteres y caben 15: se muestra «Por defecto en»; póngale un nombre más corto en Moodle o en el fichero
curso.gift:11:48: aviso: la letra «Á» no está en la pantalla: se muestra como «A»
curso.gift:26:1: aviso: se deja fuera una descripción (un texto sin respuestas entre «{» y «}»)
curso.gift:51:1: aviso: se deja fuera una pregunta de varias respuestas (ninguna vale el 100 %)
curso.gift:59:1: aviso: se deja fuera una pregunta de respuesta corta (solo respuestas «=»)
curso.gift:66:1: aviso: se deja fuera una pregunta numérica («{#»)
curso.gift:72:1: aviso: se deja fuera una pregunta de emparejamiento («->»)
curso.gift:80:1: aviso: se deja fuera una pregunta con una imagen («<img>»)
curso.gift:91:71: aviso: el nombre del tema «Edad Media y Reconquista» tiene 24 caracteres y caben 15: se muestra «Edad Media y Re»; póngale un nombre más corto en Moodle o en el fichero
curso.gift:104:1: aviso: la respuesta con un peso parcial («~%50%») se juega como incorrecta
curso.gift:121:1: aviso: se deja fuera una pregunta de 6 respuestas (caben 5)
curso.gift:132:1: aviso: se deja fuera una pregunta de ensayo («{}»)" "every warning at its line"
expect_equal "$strict_status" 1 "--estricto refuses it"
expect_equal "$(grep -c ': se dejaría fuera ' strict)" 8 "--estricto: each question left out an error"

echo "-- played, the warnings first"
start_in_pane "$bin" --sin-barajar --preguntas curso.gift
wait_for_text "Pulsar  letra 'c' para continuar..."
send_keys c
wait_for_text "1.Por defecto en 2º ESO"
expect_equal "$(row 3)" "│        1.Por defecto en 2º ESO         2.Geografía         3.Historia        │" "the bar"
send_keys 2
wait_for_text "1.Ríos"
send_keys 1
wait_for_text "TEMA :            Ríos"
expect_equal "$(row 5)" "                   ¿Cuál es el río más largo de la Península" "HTML statement, first row"
expect_equal "$(row 6)" "                   Ibérica?" "the <br> at its end dropped"
expect_match "$(row 10)" "║ 1. El Tajo +║" "HTML answer"
expect_match "$(row 14)" "║ 3. El Duero +║" "the general feedback is no answer"
expect_match "$(row 16)" "^ +║ +║$" "no fourth option"
send_keys Enter
wait_for_text "CORRECTO"
send_keys c
wait_for_text "¿En qué mar desemboca el Ebro?"
expect_match "$(row 10)" "║ 1. En el Mediterráneo +║" "a weight of 100 %"
expect_match "$(row 12)" "║ 2. En el Cantábrico +║" "a negative weight, wrong"
send_keys Down Enter  # wrong: the question again
wait_for_colours 10 "1. " "97;41" "the question again"
send_keys Enter
wait_for_text "CORRECTO"
send_keys c
wait_for_text "El Guadalquivir pasa por Sevilla."
expect_match "$(row 10)" "║ 1. Verdadero +║" "true or false, true first"
expect_match "$(row 12)" "║ 2. Falso +║" "and false second"
send_keys Enter
wait_for_text "FIN  DE  ESTE TEMA."
expect_match "$(row 22)" "^ +1 errores  0 saltos de páginas" "the result: one wrong answer"
send_keys c
wait_for_text "3.Historia"
send_keys 3 1
wait_for_text "TEMA : Edad Media y Re"
expect_equal "$(row 5)" "                   ¿En qué año empezó la conquista musulmana" "a cut topic name heads its questions"
expect_match "$(row 12)" "║ 2. En el 711 +║" "the right answer where the file put it"
send_keys Escape Escape Escape
wait_for_text "0 errores  3 saltos"
send_keys c
wait_for_text "3.Historia"
send_keys Escape
wait_for_exit
expect_given_back 0
expect_match "$(pane_text)" "curso.gift:132:1: aviso: se deja fuera una pregunta de ensayo" "the warnings, left on the terminal"
finish
