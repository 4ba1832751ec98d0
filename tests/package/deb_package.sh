#!/usr/bin/env bash
# Builds the Debian package into a folder of its own and checks what a user gets from it: exactly these
# files, sound metadata, a manual page that renders without a warning, and no lintian error.
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$BIN_DIR/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $work, found: ${debs[*]}"
deb=${debs[0]}

expected_files='./usr/
./usr/bin/
./usr/bin/trivelmandusa
./usr/libexec/
./usr/libexec/trivelmandusa/
./usr/libexec/trivelmandusa/trivelmandusa-alumno
./usr/share/
./usr/share/applications/
./usr/share/applications/trivelmandusa.desktop
./usr/share/doc/
./usr/share/doc/trivelmandusa/
./usr/share/doc/trivelmandusa/changelog.gz
./usr/share/doc/trivelmandusa/copyright
./usr/share/doc/trivelmandusa/ejemplo.gift
./usr/share/icons/
./usr/share/icons/hicolor/
./usr/share/icons/hicolor/scalable/
./usr/share/icons/hicolor/scalable/apps/
./usr/share/icons/hicolor/scalable/apps/trivelmandusa.svg
./usr/share/man/
./usr/share/man/man6/
./usr/share/man/man6/trivelmandusa.6.gz'
actual_files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sort)
diff <(echo "$expected_files") <(echo "$actual_files") >&2 || fail "the package's files differ from the list (< expected, > found)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = trivelmandusa ] || fail "Package: $(field Package)"
[[ "$(field Version)" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "Version: $(field Version)"
[[ "$(field Section)" =~ ^(games|education)$ ]] || fail "Section: $(field Section)"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends (from dpkg-shlibdeps) lacks libc6: $(field Depends)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"

dpkg-deb -x "$deb" "$work/root"
# The package is built with the classroom server: a build without Boost only says what to install.
! grep -qa "no trae el aula" "$work/root/usr/bin/trivelmandusa" || fail "the packaged program was built without the classroom (libboost-dev)"
# The packaged server finds the pupils' program where the package puts it, and opens the classroom.
"$work/root/usr/bin/trivelmandusa" --aula 127.0.0.1:0 --sin-resultados >"$work/aula.out" 2>&1 &
server=$!
for _ in $(seq 100); do
    grep -q "Ctrl+C cierra el aula" "$work/aula.out" && break
    kill -0 $server 2>/dev/null || break
    sleep 0.1
done
kill $server 2>/dev/null || true
wait $server || true
grep -q "Ctrl+C cierra el aula" "$work/aula.out" || fail "the packaged server does not open: $(cat "$work/aula.out")"
page="$work/root/usr/share/man/man6/trivelmandusa.6.gz"
if command -v man >/dev/null && command -v groff >/dev/null; then
    warnings=$(zcat "$page" | groff -man -ww -z -Tutf8 2>&1)
    [ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"
    # The way lintian renders it: man-db's own pipeline, warnings on.
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about the manual page: $warnings"
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
    for section in NOMBRE SINOPSIS DESCRIPCIÓN REQUISITOS "ESTADO DE SALIDA"; do
        grep -qx "$section" <<<"$rendered" || fail "the manual page has no section $section"
    done
else
    echo "skipped: rendering the manual page (man or groff not installed)"
fi

if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" >&2 ||
        fail "lintian reports errors"
else
    echo "skipped: lintian (not installed)"
fi
echo "package ok: $(basename "$deb")"
