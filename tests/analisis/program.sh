#!/usr/bin/env bash
# The fixture class (tests/analisis/fixture_class.h, its figures worked out by hand there) written into a store
# and read back through the program: the table at the terminal, the XLSX book's «Análisis» sheet and the
# grades for Moodle's gradebook.
# TRIVEL_ALMACEN names a PostgreSQL database instead of a file (tests/pg/command_line.sh).
set -euo pipefail
: "${BIN_DIR:?BIN_DIR must name the build directory}"
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect_equal() {
    [ "$1" = "$2" ] || { echo "FAIL: $3"$'\n'"  got:"$'\n'"$1"$'\n'"  expected:"$'\n'"$2"; failures=$((failures + 1)); }
}
program="$BIN_DIR/src/trivelmandusa"
store=${TRIVEL_ALMACEN:-$work/resultados.sqlite}
"$BIN_DIR/tests/write_fixture_class" "$store" "2.º B"

echo "-- at the terminal: warnings first, then by discrimination, within 80 columns"
"$program" --analisis --resultados "$store" >"$work/tabla"
expect_equal "$(sed 's/\xc2\xa0/ /g' "$work/tabla")" "$(cat <<'TABLE'
Clase 1, «2.º B»: 12 alumnos, 5 preguntas
% de aciertos a la primera: media 48,3 %, mediana 40,0 %, desviación 18,0 %

Pregunta                      Alumnos Facilidad Desviación Discrim. Eficiencia
¿Cuál es la capital de Aust…      12    33,3 %     49,2 %  -68,7 %    -76,5 %
  ¿Respuesta correcta equivocada? · Errónea más elegida: «Canberra» (6 veces)
¿Cuál es el planeta más gra…      12    50,0 %     52,2 %   13,0 %     20,0 %
  No distingue · Errónea más elegida: «Saturno» (5 veces) · Ciencia › Planetas
¿En qué año fue la batalla …      12    16,7 %     38,9 %   56,4 %    100,0 %
  Muy difícil · Errónea más elegida: «1492» (2 veces) · Historia › Edad Media
¿Cuál es el río más largo d…      12   100,0 %      0,0 %        —          —
  Muy fácil · Geografía › Ríos
¿Qué planeta llamamos el pl…      12    41,7 %     51,5 %   29,3 %     50,0 %
  Errónea más elegida: «Venus» (4 veces) · Ciencia › Planetas
TABLE
)" "the fixture's table"
while IFS= read -r line; do
    [ "${#line}" -le 80 ] || expect_equal "$line" "" "no line wider than 80 columns"
done <"$work/tabla"
expect_equal "$(grep -c $'\xc2\xa0%' "$work/tabla")" "6" "a non-breaking space before each «%»"
expect_equal "$("$program" --analisis --clase "2.º B" --resultados "$store" | head -1)" "Clase 1, «2.º B»: 12 alumnos, 5 preguntas" \
    "a class by its name"
status=0
said=$("$program" --analisis --clase 9 --resultados "$store" 2>&1) || status=$?
expect_equal "$status:${said%%;*}" "1:trivelmandusa: no hay ninguna clase «9» en «${store/:secreta@/:****@}»" "a class that is not there"

echo "-- the book's «Análisis» sheet"
"$program" --informe "$work/informe.xlsx" --resultados "$store"
expect_equal "$(python3 - "$work/informe.xlsx" <<'PYTHON'
import re, sys, zipfile
book = zipfile.ZipFile(sys.argv[1])
names = re.findall(r'<sheet name="([^"]+)"', book.read("xl/workbook.xml").decode())
strings = [re.sub(r"<[^>]+>", "", s) for s in re.findall(r"<si>(.*?)</si>", book.read("xl/sharedStrings.xml").decode())]
styles = book.read("xl/styles.xml").decode()
formats = dict(re.findall(r'<numFmt numFmtId="(\d+)" formatCode="([^"]+)"', styles))
xfs = re.findall(r"<xf [^>]*>", styles.split("<cellXfs")[1].split("</cellXfs>")[0])
def style(s):
    xf = xfs[int(s or 0)]
    number = formats.get(re.search(r'numFmtId="(\d+)"', xf).group(1), "")
    return number, 'fillId="0"' not in xf
sheet = book.read(f"xl/worksheets/sheet{names.index('Análisis') + 1}.xml").decode()
print(" ".join(names), re.search(r'<pane [^>]*ySplit="(\d+)"[^>]*state="frozen"', sheet).group(1))
for number, row in re.findall(r'<row r="(\d+)"[^>]*>(.*?)</row>', sheet):
    cells, marked = [], set()
    for attributes, value in re.findall(r"<c ([^>]*?)/?>(?:<v>(.*?)</v></c>)?", row):
        kind = re.search(r't="(\w+)"', attributes)
        shape, fill = style((re.search(r's="(\d+)"', attributes) or [None, None])[1])
        marked.add(fill)
        if kind and kind.group(1) == "s":
            cells.append(strings[int(value)])
        elif value:
            cells.append(f"{float(value) * 100:.1f}%" if shape.endswith("%") else value)
        else:
            cells.append("")
    print(number, "*" if marked == {True} else "", "|".join(cells))
PYTHON
)" "$(cat <<'SHEET'
Temas Preguntas Respuestas Análisis 4
1  Alumnos|Preguntas|Media de aciertos a la primera|Mediana|Desviación
2  12|5|48.3%|40.0%|18.0%
4  Categoría|Tema|Pregunta|Alumnos|Facilidad|Desviación|Discriminación|Eficiencia|Respuesta errónea más elegida|Veces|Aviso
5 * Geografía|Capitales|¿Cuál es la capital de Australia?|12|33.3%|49.2%|-68.7%|-76.5%|Canberra|6|¿Respuesta correcta equivocada?
6 * Ciencia|Planetas|¿Cuál es el planeta más grande?|12|50.0%|52.2%|13.0%|20.0%|Saturno|5|No distingue
7 * Historia|Edad Media|¿En qué año fue la batalla de las Navas de Tolosa?|12|16.7%|38.9%|56.4%|100.0%|1492|2|Muy difícil
8 * Geografía|Ríos|¿Cuál es el río más largo de España?|12|100.0%|0.0%|||||Muy fácil
9  Ciencia|Planetas|¿Qué planeta llamamos el planeta rojo?|12|41.7%|51.5%|29.3%|50.0%|Venus|4
SHEET
)" "the sheet read back: the class's figures on top, the header frozen, the warnings' rows marked"

echo "-- the grades for Moodle: each pupil's % right at the first sight, by e-mail or by ID number"
"$program" --notas "$work/notas.csv" --clase 1 --resultados "$store" 2>"$work/dicho"
read_back() {
    python3 -c 'import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding="utf-8", newline="")))
print(len({len(r) for r in rows}), "columns" if len(rows[0]) == 2 else "", *("=".join(r) for r in rows))' "$1"
}
expect_equal "$(read_back "$work/notas.csv")" "1 columns Dirección de correo=TRIVELMANDUSA_1 2.º B \
ana@colegio.example=80.0 bruno@colegio.example=80.0 carla@colegio.example=60.0 dario@colegio.example=60.0 \
elena@colegio.example=40.0 fran@colegio.example=40.0 gema@colegio.example=40.0 hugo@colegio.example=40.0 \
irene@colegio.example=40.0 jorge@colegio.example=40.0 lola@colegio.example=40.0" "two columns, the class's name, a grade with a point"
expect_equal "$(cat "$work/dicho")" "trivelmandusa: sin dirección de correo, no van en las notas: «Mario»" \
    "a pupil without an address is named and left out"
"$program" --notas - --identificador numero --resultados "$store" >"$work/numeros.csv" 2>"$work/dicho"
expect_equal "$(head -2 "$work/numeros.csv")" $'Número de ID,TRIVELMANDUSA_1 2.º B\nA01,80.0' "by ID number"
expect_equal "$(grep -c . "$work/numeros.csv"):$(grep -c '=' "$work/numeros.csv" || true)" "12:0" "no cell a formula"
expect_equal "$(cat "$work/dicho")" \
    "trivelmandusa: con un identificador que una hoja de cálculo tomaría por una fórmula, no van en las notas: «Mario»" \
    "an ID that looks like a formula is left out, not escaped: Moodle would find nobody by it"
"$BIN_DIR/tests/write_fixture_class" "$store" "2.º C" sin-identificadores
status=0
"$program" --notas "$work/ninguna.csv" --clase "2.º C" --resultados "$store" 2>"$work/dicho" || status=$?
expect_equal "$status:$([ -e "$work/ninguna.csv" ] && echo written)" "1:" "a class without identifiers: an error, no file"
expect_match() { [[ $1 =~ $2 ]] || { echo "FAIL: $3"$'\n'"  got: $1"; failures=$((failures + 1)); }; }
expect_match "$(cat "$work/dicho")" "ningún alumno de la clase «2.º C» tiene dirección de correo: abra el aula con «--lista» y la lista de participantes que descarga Moodle" \
    "it says to use Moodle's participants' list"

[ "$failures" -eq 0 ] || exit 1
echo "ok: the fixture class's analysis at the terminal and in the book, and its grades for Moodle"
