#!/usr/bin/env bash
# Every C++ source of ours is formatted as .clang-format says; prints the first differences when not.
set -euo pipefail
clang_format=${1:-clang-format}
mapfile -t sources < <(find alumno analisis aula bench cli console gift qr resultados sistema src tests tools -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
"$clang_format" --dry-run --Werror "${sources[@]}"
