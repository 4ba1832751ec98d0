#!/usr/bin/env bash
# A course's question bank as Moodle exports it (moodle_export.gift: parent categories, the editor's HTML,
# weights, feedbacks and every kind of question): checked, with each question left out reported by its name
# at what keeps it out, and a table of what plays, then played in a real terminal (tmux at 80x25) with its multiple-choice and true-or-false questions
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
expect_equal "$(cat out)" "curso.gift: 3 categorías, 3 temas, 7 preguntas (8 dejadas fuera)
  Categoría              Tema             Preguntas
  Por defecto en 2º ESO  Por defecto en           1  aviso: menos de las 3 de cada vez (--por-tema)
  Geografía              Ríos                     3
  Historia               Edad Media y Re          3" "the summary and the table of what plays"
expect_equal "$(cat err)" "curso.gift:6:25: aviso: la categoría «Por defecto en 2º ESO» tiene preguntas y también subcategorías: sus preguntas se juegan en un tema «Por defecto en 2º ESO» dentro de ella, tras los de sus subcategorías
curso.gift:6:40: aviso: el nombre del tema «Por defecto en 2º ESO» tiene 21 caracteres y caben 15: se muestra «Por defecto en»; póngale un nombre más corto en Moodle o en el fichero
curso.gift:11:48: aviso: «Continentes» (pregunta 3101): la letra «Á» no está en la pantalla: se muestra como «A»
curso.gift:26:1: aviso: se deja fuera «Introducción a los ríos» (pregunta 3102): una descripción (un texto sin respuestas entre «{» y «}»)
curso.gift:52:2: aviso: se deja fuera «Afluentes del Ebro» (pregunta 3106): una pregunta de varias respuestas (ninguna vale el 100 %)
curso.gift:60:2: aviso: se deja fuera «Desembocadura del Tajo» (pregunta 3107): una pregunta de respuesta corta (solo respuestas «=»)
curso.gift:66:97: aviso: se deja fuera «Teide» (pregunta 3108): una pregunta numérica («{#»)
curso.gift:73:57: aviso: se deja fuera «Ríos y ciudades» (pregunta 3109): una pregunta de emparejamiento («->»)
curso.gift:80:83: aviso: se deja fuera «Mapa» (pregunta 3110): una imagen («<img>»), que la pantalla no puede mostrar
curso.gift:91:71: aviso: el nombre del tema «Edad Media y Reconquista» tiene 24 caracteres y caben 15: se muestra «Edad Media y Re»; póngale un nombre más corto en Moodle o en el fichero
curso.gift:107:3: aviso: «Navas de Tolosa» (pregunta 3112): la respuesta con un peso parcial («~%50%») se juega como incorrecta
curso.gift:127:2: aviso: se deja fuera «Reyes» (pregunta 3114): una pregunta de 6 respuestas, caben 5
curso.gift:132:116: aviso: se deja fuera «Redacción» (pregunta 3115): una pregunta de ensayo («{}»)" "every warning at what caused it, naming the question"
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
expect_match "$(pane_text)" "curso.gift:132:116: aviso: se deja fuera «Redacción»" "the warnings, left on the terminal"
finish
