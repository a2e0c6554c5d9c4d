#!/usr/bin/env bash
# The install test (ctest runs it alone): make install into a scratch DESTDIR with
# PREFIX=/usr, then checks that the programs run, that the desktop entry validates and
# names an installed icon, that the man pages format cleanly and hold every option and
# tool of zindrel-cli --help, and that make uninstall removes every file again.
# Usage: scripts/test-install.sh SOURCE_DIR BUILD_DIR WINDOW(1 when the window is built)
set -euo pipefail
src=$1 build=$2 window=$3
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
passed=0 failed=0
check() {  # check NAME COMMAND...
  local name=$1; shift
  if "$@" >"$dest/.out" 2>&1; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAILED: $name"; sed 's/^/    /' "$dest/.out"; fi
}
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
# This test may run under make test: the inner make must not take the outer one's jobs.
unset MAKEFLAGS MFLAGS MAKELEVEL
make_in_src() { make -C "$src" --no-print-directory BUILD="$build" BUILD_TYPE="${type:-RelWithDebInfo}" \
                  PREFIX=/usr DESTDIR="$dest/root" "$@"; }
check "make install" make_in_src install
root=$dest/root/usr
files=(bin/zindrel-cli share/man/man1/zindrel-cli.1)
[[ $window == 1 ]] && files+=(bin/zindrel share/man/man1/zindrel.1 share/applications/zindrel.desktop
                               share/icons/hicolor/32x32/apps/zindrel.png)
for f in "${files[@]}"; do check "installed $f" test -s "$root/$f"; done
check "bin/zindrel-cli runs" "$root/bin/zindrel-cli" --help
if [[ $window == 1 ]]; then
  check "bin/zindrel is executable" test -x "$root/bin/zindrel"
  check "desktop entry validates" desktop-file-validate "$root/share/applications/zindrel.desktop"
  icon=$(sed -n 's/^Icon=//p' "$root/share/applications/zindrel.desktop")
  check "desktop entry's icon is installed" test -s "$root/share/icons/hicolor/32x32/apps/$icon.png"
  check "icon is a PNG" bash -c "head -c 8 '$root/share/icons/hicolor/32x32/apps/$icon.png' | od -An -tx1 |
                                 grep -q '89 50 4e 47 0d 0a 1a 0a'"
  check "desktop entry runs zindrel" grep -qx 'Exec=zindrel' "$root/share/applications/zindrel.desktop"
fi
for page in "$root"/share/man/man1/*.1; do
  check "$(basename "$page") formats without warnings" bash -c "groff -man -Tutf8 -ww -z '$page' 2>&1 | (! grep .)"
  check "$(basename "$page") reads with man" bash -c "MANPAGER=cat MANWIDTH=100 man -l '$page' | grep -q 'SEE ALSO'"
done
# Every option and tool of the help stands in the man page, and its exit statuses.
manual=$(MANPAGER=cat MANWIDTH=200 man -l "$root/share/man/man1/zindrel-cli.1" 2>/dev/null)
help=$("$root/bin/zindrel-cli" --help)
for option in $(grep -o -- '--[a-z]*' <<<"$help" | sort -u); do
  check "man page names $option" grep -qe "$option" <<<"$manual"
done
for tool in $(sed -n '/^Tools:/,/^$/p' <<<"$help" | awk '/^  [a-z]/ {print $1}'); do
  check "man page describes $tool" grep -qE "^ {7}$tool\b" <<<"$manual"
  while IFS= read -r column; do
    check "man page names the $column column of $tool" grep -qF -- "$column" <<<"$manual"
  done < <("$root/bin/zindrel-cli" "$tool" --help | sed -n '/^Columns/,/^$/p' |
           awk -F '  +' 'NR > 1 && /^  [A-Z]/ {print $2}')
done
for section in "EXIT STATUS" EXAMPLES; do check "man page has $section" grep -q "^$section" <<<"$manual"; done
check "make uninstall" make -C "$src" --no-print-directory PREFIX=/usr DESTDIR="$dest/root" uninstall
for f in "${files[@]}"; do check "uninstalled $f" test ! -e "$root/$f"; done
echo "install: $passed passed, $failed failed"
((failed == 0))
