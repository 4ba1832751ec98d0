#!/usr/bin/env bash
# The quiz links the console and the GIFT reader's bank type and nothing else (no classroom, no command
# line), as CMake's own dependency graph of a fresh configure shows it. Usage: quiz_links.sh CMAKE SOURCE_DIR
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1" -S "$2" -B "$work/build" -DBUILD_TESTING=OFF --graphviz="$work/graph.dot" >/dev/null
links=$(sed -n 's|.*// quiz -> \(.*\)$|\1|p' "$work/graph.dot" | sort | tr '\n' ' ')
if [ "$links" != "console gift " ]; then
    echo "FAIL: quiz links: $links(expected: console gift)"
    exit 1
fi
echo "quiz links: $links"
