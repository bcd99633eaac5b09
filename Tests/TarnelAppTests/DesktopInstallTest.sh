#!/bin/sh
# Installs the build into a folder of its own and checks that a Linux desktop
# would find the program, its entry and its icon there.
# Usage: DesktopInstallTest.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

entry="$prefix/share/applications/org.tarnel.Tarnel.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/org.tarnel.Tarnel.svg"
program="$prefix/bin/Tarnel"

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$program" ] || fail "no program at $program"
[ -f "$entry" ] || fail "no desktop entry at $entry"
[ -f "$icon" ] || fail "no icon at $icon"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
# The entry starts the installed program by name and names the installed icon.
grep -qx 'Exec=Tarnel' "$entry" || fail "Exec does not name the program"
grep -qx 'Icon=org.tarnel.Tarnel' "$entry" || fail "Icon does not name the installed icon"
echo "installed program, entry and icon found"
