#!/usr/bin/env bash
# The store's commands on a PostgreSQL database named by a URL: the terminal's run recorded, reported and
# deleted as on a file (tests/e2e/results.sh, on a database of its own in the tests' cluster); then a server
# that cannot be reached, and a password that is never printed.
set -euo pipefail
: "${TRIVEL_PG_CLUSTER:?must name the file of the cluster that tests/pg/cluster made}"
folder=$(sed -n 1p "$TRIVEL_PG_CLUSTER")
port=$(sed -n 2p "$TRIVEL_PG_CLUSTER")
admin="host=$folder port=$port user=postgres dbname=postgres"
database="linea_$$_$RANDOM"
analysis_database="analisis_$$_$RANDOM"
psql -X -q "$admin" -c "CREATE DATABASE $database" -c "CREATE DATABASE $analysis_database"
trap 'psql -X -q "$admin" -c "DROP DATABASE $database WITH (FORCE)" -c "DROP DATABASE $analysis_database WITH (FORCE)"' EXIT

# The socket's folder as the URL's host, percent-encoded as libpq reads it.
TRIVEL_ALMACEN="postgresql://postgres@${folder//\//%2F}:$port/$database" bash "$SOURCE_DIR/tests/e2e/results.sh"
# The fixture class's analysis, the same figures as from a file.
TRIVEL_ALMACEN="postgresql://postgres@${folder//\//%2F}:$port/$analysis_database" bash "$SOURCE_DIR/tests/analisis/program.sh"

failures=0
expect_equal() {
    [ "$1" = "$2" ] || { echo "FAIL: $3"$'\n'"  got:      $1"$'\n'"  expected: $2"; failures=$((failures + 1)); }
}
program="$BIN_DIR/src/trivelmandusa"

status=0
said=$("$program" --clases --resultados "postgresql://ana:secreta@/$database?host=/nonexistent&port=$port" 2>&1) ||
    status=$?
expect_equal "$status" 1 "a server that cannot be reached: exit status 1"
expect_equal "${said%% (*}" \
    "trivelmandusa: «postgresql://ana:****@/$database?host=/nonexistent&port=$port»: no se puede conectar con PostgreSQL porque el servidor no responde" \
    "what the teacher is told, with the password masked"

[ "$failures" -eq 0 ] || exit 1
echo "ok: the store's commands on PostgreSQL"
