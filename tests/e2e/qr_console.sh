#!/usr/bin/env bash
# The classroom's console shows a QR code of the pupils' address that a camera reads: the half blocks a real
# terminal shows are drawn back into a picture, and zbarimg decodes it to the address the console prints.
set -euo pipefail
source "$(dirname "$0")/tmux_harness.bash"
if ! command -v zbarimg >/dev/null || ! grep -q '^TRIVEL_QRENCODE_LIBRARY:FILEPATH=/' "$BIN_DIR/CMakeCache.txt"; then
    echo "skipped: zbarimg (zbar-tools) or libqrencode (libqrencode-dev) is missing"
    exit 77
fi

ROWS_=60 start_in_pane "$BIN_DIR/src/trivelmandusa" --aula 0 --sin-resultados
wait_for_text "Ctrl+C cierra el aula"
address=$(pane_text | grep -oE 'http://127\.0\.0\.1:[0-9]+/' | head -1)
expect_match "$(pane_text)" "este código abre $address:" "the code is said to open the pupils' address"

# Each character is two modules, top and bottom, light where the block is drawn (white on black).
pane_text | python3 -c '
import sys
rows = [line.rstrip("\n") for line in sys.stdin if set(line.strip()) <= set("█▀▄ ") and "█" in line]
top = {"█": (1, 1), "▀": (1, 0), "▄": (0, 1), " ": (0, 0)}
width = max(len(r) for r in rows)
modules = []
for r in rows:
    r = r.ljust(width)
    modules.append([top[c][0] for c in r])
    modules.append([top[c][1] for c in r])
scale = 6
with open(sys.argv[1], "wb") as out:
    out.write(b"P5 %d %d 255\n" % (width * scale, len(modules) * scale))
    for line in modules:
        row = bytes(255 if light else 0 for light in line for _ in range(scale))
        out.write(row * scale)
' "$work/console.pgm"
expect_equal "$(zbarimg --raw -q "$work/console.pgm" 2>/dev/null)" "$address" "the code decoded"
kill -INT "$program"
wait_for_exit
finish
