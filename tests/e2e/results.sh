#!/usr/bin/env bash
# A pupil's run recorded in a real terminal (tmux at 80x25) under --alumno, then the class's report on
# standard output: the run's row, counted as its result screen counted it; then the run and its class deleted.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"

store=${TRIVEL_ALMACEN:-$work/aula/resultados.sqlite}  # or a database, given by the PostgreSQL test
bank="$work/bancos/banco.gift"  # in a folder of its own, which close_pane leaves
mkdir -p "$work/bancos"
cat >"$bank" <<'GIFT'
$CATEGORY: Ciencia/Planetas

¿Cuál es el planeta más cercano al Sol? {=Mercurio ~Venus}

¿Cuál es el planeta más grande? {~Saturno =Júpiter}

¿Qué planeta llamamos el planeta rojo? {=Marte ~Venus}
GIFT

echo "-- no terminal, nothing recorded"
if "$BIN_DIR/src/trivelmandusa" --alumno Ana --clase 1B --resultados "$store" </dev/null >/dev/null 2>&1; then
    fail "a run without a terminal should fail"
fi
expect_equal "$("$BIN_DIR/src/trivelmandusa" --clases --resultados "$store")" "Número  Empezó            Alumnos  Clase · Banco" \
    "the store was opened, but no class or pupil was recorded"

start_in_pane "$BIN_DIR/src/trivelmandusa" --sin-barajar --preguntas "$bank" --alumno Ana --clase 1B --resultados "$store"
wait_for_text "Pulsar  letra 'c' para continuar..."
send_keys c
wait_for_text "1.Ciencia"
send_keys 1 1
wait_for_text "¿Cuál es el planeta más cercano al Sol?"
send_keys Enter  # right at the first try
wait_for_text "CORRECTO"
send_keys c
wait_for_text "¿Cuál es el planeta más grande?"
send_keys Enter  # wrong, then right at the second try
send_keys Down Enter
wait_for_text "CORRECTO"
send_keys c
wait_for_text "planeta rojo"
send_keys Escape  # skipped: the last question, so the result comes
wait_for_text "1 errores  1 saltos"
send_keys c
wait_for_text "1.Ciencia"
send_keys Escape
wait_for_exit
expect_given_back 0
expect_match "$(pane_text | tr -d '\n')" "los resultados se guardan en «$store»" "the store's path, said at start"

echo "-- the report"
"$BIN_DIR/src/trivelmandusa" --informe - --resultados "$store" >"$work/informe.csv"
expect_equal "$(head -c 3 "$work/informe.csv" | od -An -tx1 | tr -d ' ')" "efbbbf" "a BOM first"
expect_equal "$(sed -n 1p "$work/informe.csv" | tail -c +4)" \
    $'Alumno;Fecha;Categoría;Tema;Preguntas;Aciertos a la primera;Errores;Saltos;Segundos\r' "the header"
expect_match "$(sed -n 2p "$work/informe.csv")" \
    $'^Ana;[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2};Ciencia;Planetas;3;1;1;1;[0-9]+,[0-9]\r$' "the run's row"
expect_equal "$(wc -l <"$work/informe.csv")" "2" "one run, one row"
if "$BIN_DIR/src/trivelmandusa" --informe - --resultados "$store" >&- 2>"$work/error"; then
    fail "a report to a closed standard output should fail"
fi
expect_equal "$(cat "$work/error")" \
    "trivelmandusa: no se puede escribir el informe en «-»: la salida estándar está cerrada" "said in Spanish"
expect_match "$("$BIN_DIR/src/trivelmandusa" --clases --resultados "$store")" " 1  .*  1  1B · $(basename "$bank")" \
    "the class in the list"

echo "-- the book"
"$BIN_DIR/src/trivelmandusa" --informe "$work/informe.xlsx" --clase 1B --resultados "$store"
expect_equal "$(python3 - "$work/informe.xlsx" <<'PYTHON'
import re, sys, zipfile
book = zipfile.ZipFile(sys.argv[1])
sheets = re.findall(r'<sheet name="([^"]+)"', book.read("xl/workbook.xml").decode())
frozen = [n for n in range(1, 4) if b'state="frozen"' in book.read(f"xl/worksheets/sheet{n}.xml")]
rows = [book.read(f"xl/worksheets/sheet{n}.xml").count(b"<row ") for n in range(1, 4)]
print(" ".join(sheets), frozen, rows)
PYTHON
)" "Temas Preguntas Respuestas Análisis [1, 2, 3] [2, 4, 5]" "four sheets, each header frozen; a run, three questions, three answers and a skip"
expect_equal "$(python3 - "$work/informe.xlsx" <<'PYTHON'
import datetime, re, sys, zipfile
book = zipfile.ZipFile(sys.argv[1])
styles = book.read("xl/styles.xml").decode()
formats = dict(re.findall(r'<numFmt numFmtId="(\d+)" formatCode="([^"]+)"', styles))
cell_formats = re.findall(r'<xf numFmtId="(\d+)"', styles.split("<cellXfs")[1])
for n in (1, 3):  # Temas and Respuestas: the second column of the first row under the header
    sheet = book.read(f"xl/worksheets/sheet{n}.xml").decode()
    style, value = re.search(r'<c r="B2" s="(\d+)"><v>([^<]+)</v>', sheet).groups()
    day = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=float(value))
    print(formats.get(cell_formats[int(style)]), day.date() == datetime.date.today())
PYTHON
)" $'dd/mm/yyyy hh:mm True\ndd/mm/yyyy hh:mm True' "dates are dates, in a date format, not text"

echo "-- asked to end right after an answer (kill, a hang-up): the answer is kept"
close_pane
while IFS='|' read -r signal pupil status; do
    start_in_pane "$BIN_DIR/src/trivelmandusa" --sin-barajar --preguntas "$bank" --alumno "$pupil" --clase 1B \
        --resultados "$store"
    wait_for_text "Pulsar  letra 'c' para continuar..."
    send_keys c
    wait_for_text "1.Ciencia"
    send_keys 1 1
    wait_for_text "¿Cuál es el planeta más cercano al Sol?"
    send_keys Enter
    wait_for_text "CORRECTO"
    kill -"$signal" "$program"
    wait_for_exit
    expect_given_back "$status"
    close_pane
    expect_equal "$("$BIN_DIR/src/trivelmandusa" --borrar-alumno "$pupil" --resultados "$store" | tail -n 1)" \
        "Borrados los resultados de «$pupil»: 3 filas." "the run begun, the question shown and its answer, after SIG$signal"
done <<'CASES'
TERM|Eva|143
HUP|Leo|129
CASES

echo "-- deleting, asked at a terminal"
start_in_pane "$BIN_DIR/src/trivelmandusa" --borrar-alumno ANA --resultados "$store"
wait_for_text "¿Borrar? [s/N]"
expect_match "$(pane_text | tr -d '\n')" \
    "^Se van a borrar los resultados de «Ana» en la clase 1, «1B», del [0-9/]+ [0-9:]+\.¿Borrar\? \[s/N\]" \
    "the pupil matched, named with their class"
send_keys n Enter
wait_for_text "No se ha borrado nada."
wait_for_exit
expect_given_back 0
close_pane
start_in_pane "$BIN_DIR/src/trivelmandusa" --borrar-clase 1B --resultados "$store"
wait_for_text "¿Borrar? [s/N]"
expect_match "$(pane_text | tr -d '\n')" \
    "^Se va a borrar la clase 1, «1B», del [0-9/]+ [0-9:]+: 1 alumno \(«Ana»\), 3 preguntas mostradas, 3 respuestas y 1 tema hecho\." \
    "the class named, with its pupils and what was kept of them"
send_keys s Enter
wait_for_text "Borrada la clase 1 («1B»): 13 filas."
wait_for_exit
expect_given_back 0
close_pane
expect_equal "$("$BIN_DIR/src/trivelmandusa" --clases --resultados "$store" | wc -l)" "1" "nothing left but the header"

echo "-- deleting from a script: said, not asked"
expect_equal "$("$BIN_DIR/src/trivelmandusa" --borrar-alumno ana --resultados "$store" </dev/null)" \
    "No hay resultados de «ana»: no se ha borrado nada." "nothing to delete, nothing asked"

# A classroom opened until it has said all it says on opening, its console in the file given.
open_classroom() {
    "$BIN_DIR/src/trivelmandusa" --aula 127.0.0.1:0 --clase "$1" --resultados "$store" >"$2" 2>&1 &
    wait_until "grep -q 'Ctrl+C cierra el aula' '$2'" || fail "the classroom did not open: $(cat "$2")"
    kill -INT $!
    wait $! || true
}

if [ -z "${TRIVEL_ALMACEN:-}" ]; then  # a file's class made old by hand
    echo "-- the classes kept too long go, and the console says so"
    open_classroom "Vieja" "$work/primera"
    python3 -c 'import sqlite3, sys; db = sqlite3.connect(sys.argv[1]); db.execute("UPDATE clases SET termina = 0"); db.commit()' "$store"
    open_classroom "Nueva" "$work/segunda"
    expect_match "$(cat "$work/segunda")" "^[0-9:]{8}  Se ha borrado 1 clase de hace más de 365 días\.$" "said on the console"
    expect_equal "$("$BIN_DIR/src/trivelmandusa" --clases --resultados "$store" | grep -c Vieja)" "0" "the old class gone"
fi
finish
