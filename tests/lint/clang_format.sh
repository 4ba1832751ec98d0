#!/usr/bin/env bash
# Every C++ source of ours is formatted as .clang-format says; prints the first differences when not.
set -euo pipefail
clang_format=${1:-clang-format}
mapfile -t sources < <(find console src cli tests tools bench gift aula resultados -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
"$clang_format" --dry-run --Werror "${sources[@]}"
