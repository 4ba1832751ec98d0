#!/usr/bin/env bash
# A teacher's bank played in a real terminal (tmux at 80x25): two categories on the bar, a topic of four
# questions and one of two, a question of three options whose bar wraps; a wrong answer, the result line,
# and the next run of a topic going on where the last one stopped; the answers in the file's order. Then
# questions of four, two and three options skipped in turn, each showing only its own, in runs of four.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"

bank="$work/banco.gift"
cat >"$bank" <<'GIFT'
$CATEGORY: $course$/top/Ciencia/Planetas

¿Cuál es el planeta más cercano al Sol de todo nuestro sistema solar? {=Mercurio ~Venus ~Marte ~Tierra}

¿Cuál es el planeta más grande? {=Júpiter ~Saturno}

¿Qué planeta tiene anillos visibles? {=Saturno ~Mercurio}

¿Qué planeta llamamos el planeta rojo? {=Marte ~Venus}

$CATEGORY: $course$/top/Ciencia/Ríos

¿Cuál es el río más largo de España? {~Ebro =Tajo ~Duero}

¿Por dónde pasa el Guadalquivir? {=Sevilla ~Bilbao}

$CATEGORY: $course$/top/Letras/Autores

¿Quién escribió La Celestina? {=Fernando de Rojas ~Lope de Vega}
GIFT


start_in_pane "$BIN_DIR/src/trivelmandusa" --sin-barajar --preguntas "$bank"
wait_for_text "Pulsar  letra 'c' para continuar..."
send_keys c
wait_for_text "1.Ciencia"
expect_equal "$(row 3)" "│                    1.Ciencia                     2.Letras                    │" "the bar"
expect_equal "$(colours_at 3 '1.Ciencia')" "97;41" "first category highlighted"

send_keys 1
wait_for_text "1.Planetas"
expect_equal "$(row 6)" "                    ║ 1.Planetas       ║" "first topic of the list"
expect_equal "$(row 7)" "                    ║ 2.Ríos           ║" "second topic of the list"

echo "-- a topic of two questions, one of three options"
send_keys 2
wait_for_text "TEMA :"
expect_equal "$(row 3)" "                            TEMA :            Ríos" "heading, right-aligned"
expect_equal "$(row 5)" "                   ¿Cuál es el río más largo de España?" "statement"
expect_match "$(row 14)" "║ 3. Duero +║" "third option"
expect_match "$(row 16)" "^ +║ +║$" "no fourth option"
send_keys Up
wait_for_colours 14 "3. " "97;41" "Up from the first option wraps to the last shown"
send_keys Down
wait_for_colours 10 "1. " "97;41" "Down from the last shown option wraps to the first"
send_keys Enter  # Ebro is wrong: the question again
wait_for_colours 10 "1. " "97;41" "the question again"
send_keys Down Enter
wait_for_text "CORRECTO"
send_keys c Escape
wait_for_text "errores"
expect_match "$(row 22)" "^                       1 errores  1 saltos de páginas" "result line"
send_keys c

echo "-- a topic of four questions: three in the first run, the fourth first in the next"
wait_for_text "1.Ciencia"
send_keys 1 1
wait_for_text "TEMA :        Planetas"
expect_equal "$(row 5)" "                   ¿Cuál es el planeta más cercano al Sol de" "statement, first row"
expect_equal "$(row 6)" "                   todo nuestro sistema solar?" "statement, wrapped at a space"
send_keys Escape Escape Escape
wait_for_text "0 errores  3 saltos"
send_keys c
wait_for_text "1.Ciencia"
send_keys 1 1
wait_for_text "TEMA :        Planetas"
expect_equal "$(row 5)" "                   ¿Qué planeta llamamos el planeta rojo?" "the second run starts with the fourth"
send_keys Escape
wait_for_text "¿Cuál es el planeta más cercano al Sol de"  # and goes on with the first
send_keys Escape Escape
wait_for_text "FIN  DE  ESTE TEMA."
send_keys c
wait_for_text "1.Ciencia"
send_keys Escape
wait_for_exit
expect_given_back 0

echo "-- questions drawn over ones with more options, in runs of --por-tema 4"
close_pane
cat >"$bank" <<'GIFT'
$CATEGORY: Mezcla

Cuatro opciones {=Uno ~Dos ~Tres ~Cuatro}

Dos opciones {T}

Tres opciones {=Rojo ~Verde ~Azul}

Otra de dos {F}

La quinta {=Sí ~No}
GIFT
start_in_pane "$BIN_DIR/src/trivelmandusa" --preguntas "$bank" --sin-barajar --por-tema 4
wait_for_text "Pulsar  letra 'c' para continuar..."
send_keys c 1 1
wait_for_text "Cuatro opciones"
expect_match "$(row 16)" "║ 4. Cuatro +║" "the fourth option"
send_keys Escape
wait_for_text "Dos opciones"
expect_match "$(row 12)" "║ 2. Falso +║" "true or false"
for r in 14 16 18; do expect_match "$(row $r)" "^ +║ +║$" "row $r blank under two options"; done
send_keys Escape
wait_for_text "Tres opciones"
expect_match "$(row 14)" "║ 3. Azul +║" "the third of three"
for r in 16 18; do expect_match "$(row $r)" "^ +║ +║$" "row $r blank under three options"; done
send_keys Escape
wait_for_text "Otra de dos"
send_keys Escape
wait_for_text "saltos de páginas"
expect_match "$(row 22)" "^ +0 errores  4 saltos de páginas" "the result counts the four"
send_keys c 1 1
wait_for_text "La quinta"
send_keys Escape
wait_for_text "Cuatro opciones"
send_keys Escape Escape Escape
wait_for_text "FIN  DE  ESTE TEMA."
send_keys c
wait_for_text "1.Mezcla"
send_keys Escape
wait_for_exit
expect_given_back 0
finish
