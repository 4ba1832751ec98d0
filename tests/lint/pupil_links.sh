#!/usr/bin/env bash
# The pupils' program, started once for every pupil, needs no shared library but the C and C++ runtimes,
# and has none of the store's or the server's code in it (no Boost, SQLite, libpq, libxlsxwriter, ICU,
# OpenSSL): each would cost every pupil's process its loading and its pages.
# Usage: pupil_links.sh PUPIL_PROGRAM
set -euo pipefail
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
extra=$(tr ' ' '\n' <<<"$needed" | grep -Ev '^(libstdc\+\+\.so\.6|libgcc_s\.so\.1|libc\.so\.6|libm\.so\.6|)$' || true)
if [ -n "$extra" ]; then
    echo "FAIL: the pupils' program needs $(echo $extra) (expected only the C and C++ runtimes: $needed)"
    exit 1
fi
symbols=$(nm -C "$1" 2>&1)
if grep -q "no symbols" <<<"$symbols"; then
    echo "FAIL: $1 has no symbols to look through"
    exit 1
fi
linked=$(grep -Eo 'boost::[a-z_]+|sqlite3_[a-z_]+|PQ[a-z]+|lxw_[a-z_]+|icu_[0-9]+|EVP_[A-Za-z_]+|aula::serve|resultados::Store' <<<"$symbols" |
    sort -u | tr '\n' ' ' || true)
if [ -n "$linked" ]; then
    echo "FAIL: the pupils' program has in it: $linked"
    exit 1
fi
echo "pupils' program needs: $needed"
