#!/usr/bin/env bash
# Installs the build folder given as the argument into a temporary prefix and
# checks what a desktop reads of it: the program, the desktop entry that starts
# it by its installed path, the icons and the AppStream metadata.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/quillet.desktop"
metainfo="$prefix/share/metainfo/com.quillet.app.metainfo.xml"

test -x "$prefix/bin/quillet"
test -s "$prefix/share/icons/hicolor/scalable/apps/quillet.svg"
test -s "$prefix/share/icons/hicolor/32x32/apps/quillet.png"
desktop-file-validate "$entry"
grep -qxF "Exec=\"$prefix/bin/quillet\"" "$entry"
grep -qxF "Icon=quillet" "$entry"
appstreamcli validate --no-net --pedantic "$metainfo"
grep -qF '<launchable type="desktop-id">quillet.desktop</launchable>' "$metainfo"
echo "installed and valid"
