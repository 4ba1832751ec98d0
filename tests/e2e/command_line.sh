#!/usr/bin/env bash
# The command line of the real binary: help and version, mistakes in the options (status 2), banks checked
# with every fault printed (status 1) or their contents (status 0), the export read back, and a bad bank
# given to play that is refused before the terminal is touched.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"
bin="$BIN_DIR/src/trivelmandusa"
cd "$work"

# Runs the program with the arguments given; leaves its status, standard output and standard error.
run() {
    set +e
    "$bin" "$@" >out 2>err
    status=$?
    set -e
}

echo "-- help and version"
run --help
expect_equal "$status" 0 "--help status"
expect_equal "$(head -1 out)" "Uso: trivelmandusa [OPCIÓN]..." "--help first line"
expect_match "$(cat out)" "--comprobar FICHERO..." "--help names --comprobar"
expect_equal "$(cat err)" "" "--help standard error"
widest=$(LC_ALL=C.UTF-8 wc -L <out)
[ "$widest" -le 80 ] || fail "--help has a line $widest columns wide, past the terminal's 80"
run -V
expect_equal "$status" 0 "-V status"
expect_match "$(cat out)" '^trivelmandusa [0-9]+\.[0-9]+\.[0-9]+$' "-V output"

echo "-- mistakes in the options"
try_help='Pruebe «trivelmandusa --help» para más información.'
while IFS='|' read -r arguments first_line; do
    # shellcheck disable=SC2086
    run $arguments
    expect_equal "$status" 2 "status of: $arguments"
    expect_equal "$(cat err)" "trivelmandusa: $first_line"$'\n'"$try_help" "standard error of: $arguments"
    expect_equal "$(cat out)" "" "standard output of: $arguments"
done <<'CASES'
--nada|la opción «--nada» no existe
-x|la opción «-x» no existe
--preguntas|a la opción «--preguntas» le falta su FICHERO
-c|a la opción «-c» le falta su FICHERO
--exportar=si|la opción «--exportar» no lleva argumento
-e -c a.gift|«--exportar» y «--comprobar» no se pueden usar juntas
-e --aula 8080|«--exportar» y «--aula» no se pueden usar juntas
-p a.gift -e|«--preguntas» no se puede usar con «--exportar»
--clases --informe -|«--clases» y «--informe» no se pueden usar juntas
--clase 3|«--clase» va con «--alumno», «--aula», «--informe», «--analisis», «--notas» o «--borrar-alumno»
--alumno Ana --clases|«--alumno» no se puede usar con «--clases»
--alumno 'Ana=1'|el nombre de «--alumno» no vale: el nombre solo puede llevar letras, cifras, espacios y los signos «.», «-» y «'» (no «=»)
--conservar 0 --alumno Ana|«--conservar» debe ser un número de días de 1 a 9999
--borrar-clase=|«--borrar-clase» necesita el número o el nombre de una clase
--borrar-alumno=|el nombre de «--borrar-alumno» no vale: escriba un nombre
--informe informe.ods|el informe se escribe en CSV o en XLSX: «--informe» necesita un FICHERO acabado en .csv o .xlsx, o «-»
--maximo 5|«--maximo» va con «--aula»
--aula|a la opción «--aula» le falta su valor
--aula 8080 --maximo 0|«--maximo» debe ser un número de alumnos de 1 a 10 000
--aula 99999|el puerto de «--aula» debe ser un número de 0 a 65 535 (por ejemplo, «--aula 8080» o «--aula 0.0.0.0:8080»)
--limite teclas=5|«--limite» va con «--aula»
--aula 8080 --limite nada=1|«--limite» lleva NOMBRE=VALOR, por ejemplo, «--limite inactividad=600»; los nombres son inactividad, vuelta, teclas, rafaga, sesiones, sesiones-por-equipo, espera, conexiones, conexiones-por-equipo, fragmentos, mensaje, tramas, hilos
--aula 8080 --limite conexiones=2.5|el límite «conexiones» (en espera, además de las del aula) debe ser un número de 1 a 10 000, no «2.5»
--aula 1.2.3:80|la dirección de «--aula» debe ser una dirección IP numérica de esta máquina, como 0.0.0.0 o 192.168.1.10 (no «1.2.3»)
--alumno-fd 3|la opción «--alumno-fd» no existe
-p a.gift -p b.gift|«--preguntas» lleva un solo FICHERO
sobra.gift|sobra «sobra.gift»
--preguntas --estricto a.gift|a la opción «--preguntas» le falta su FICHERO
--por-tema 0 -p a.gift|«--por-tema» lleva un número de 1 a 10 (no «0»)
--por-tema 11 -c a.gift|«--por-tema» lleva un número de 1 a 10 (no «11»)
--por-tema 3|«--por-tema» va con «--preguntas» o «--comprobar»
--comprobar --|a la opción «--comprobar» le falta su FICHERO
-- -c|sobra «-c»
CASES

echo "-- checking banks"
cat >faltas.gift <<'GIFT'
$CATEGORY: Historia/Prehistoria

::Sin cerrar ¿Verdad? {T}

[html]Cuesta 3 &eur; {=a ~b}

¿Cuál? {~a ~b ~c}
GIFT
printf '$CATEGORY: Geografía/África\n\nÁfrica {=a ~b}\n' >aviso.gift
run --comprobar "$SOURCE_DIR/docs/ejemplo.gift" faltas.gift aviso.gift no_existe.gift
expect_equal "$status" 1 "status with a bad file"
expect_equal "$(cat out)" "$SOURCE_DIR/docs/ejemplo.gift: 2 categorías, 4 temas, 12 preguntas
  Categoría  Tema          Preguntas
  Historia   Prehistoria           3
             Edad Antigua          3
  Ciencias   Universo              3
             Matemáticas           3
aviso.gift: 1 categoría, 1 tema, 1 pregunta
  Categoría  Tema    Preguntas
  Geografía  Africa          1  aviso: menos de las 3 de cada vez (--por-tema)" "the good files' contents, a table each"
expect_equal "$(cat err)" "faltas.gift:3:1: el título que empieza aquí no se cierra con «::»: ciérrelo o quítelo
faltas.gift:5:16: la entidad HTML «&eur;» no se conoce: escriba el carácter mismo
faltas.gift:7:9: ninguna respuesta es la correcta: marque la correcta con «=» en lugar de «~»
aviso.gift:1:22: aviso: la letra «Á» no está en la pantalla: se muestra como «A»
aviso.gift:3:1: aviso: «África»: la letra «Á» no está en la pantalla: se muestra como «A»
no_existe.gift: no existe" "every fault and warning"
run -c aviso.gift
expect_equal "$status" 0 "a warning leaves the status at 0"
echo "-- options anywhere on the line, and «--» ends them"
run --comprobar --estricto aviso.gift
expect_equal "$status" 1 "--estricto after --comprobar makes the warning an error"
expect_match "$(head -1 err)" "^aviso.gift:1:22: la letra «Á»" "the file checked strictly"
run aviso.gift --comprobar
expect_equal "$status" 0 "the file before the option"
cp aviso.gift ./-raro.gift
run --comprobar -- -raro.gift
expect_equal "$status" 0 "a file whose name starts with «-», after «--»"

{ printf '$CATEGORY: A/B\n\n'; for _ in $(seq 30); do printf 'Sin correcta {~a ~b}\n\n'; done; } >muchas.gift
run -c muchas.gift
expect_equal "$status" 1 "status with many faults"
expect_equal "$(wc -l <err)" 21 "twenty faults and one line for the rest"
expect_equal "$(tail -1 err)" "muchas.gift: hay más errores que no se muestran: corrija estos y vuelva a comprobarlo" \
    "the line for the rest"

head -c $((4 * 1024 * 1024 + 1)) /dev/zero >grande.gift
run -c grande.gift
expect_equal "$status" 1 "status of a file past the cap"
expect_equal "$(cat err)" "grande.gift:1:1: el fichero ocupa más de 4 MiB, el máximo que se lee: repártalo en varios ficheros" \
    "a file past the cap"

echo "-- the export reads back"
run --exportar
expect_equal "$status" 0 "--exportar status"
mv out exportado.gift
run -c exportado.gift
expect_equal "$(head -1 out)" "exportado.gift: 6 categorías, 30 temas, 90 preguntas" "the export checked"
expect_equal "$(grep -c '         3$' out)" 30 "each topic of the export with its three questions"
expect_equal "$(cat err)" "" "the export has nothing to warn about"
if [ -w /dev/full ]; then
    set +e
    "$bin" -e >/dev/full 2>err
    status=$?
    set -e
    expect_equal "$status" 1 "--exportar to a full disk"
    expect_equal "$(cat err)" "trivelmandusa: no se ha podido escribir en la salida estándar" "the message of a full disk"
fi

echo "-- a bad bank to play: its faults, and nothing at all on the terminal"
# The terminal is the program's input and output; its faults go to a file, so the pane must stay blank.
tmux_ new-session -d -x 80 -y 25 \
    "stty -g >before; '$bin' --preguntas faltas.gift 2>faults; echo \$? >status; stty -g >after; exec sleep 600"
wait_until '[ -s "$work/after" ]' || fail "the program did not end"
expect_equal "$(cat status)" 1 "status of a bad bank to play"
expect_equal "$(cat after)" "$(cat before)" "stty -g before and after"
expect_equal "$(pane_text | tr -d ' \n')" "" "the pane after a bad bank"
expect_equal "$(wc -l <faults)" 3 "the bad bank's faults"
tmux_ kill-server

finish
