#!/usr/bin/env bash
# Installs the build folder given as the argument into a temporary prefix and
# checks what a desktop reads of it: the program, the desktop entry that starts
# it by its installed path, the icons and the AppStream metadata; then
# scripts/uninstall removes exactly those files again.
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

# Another program's files in the same prefix stay.
touch "$prefix/bin/other" "$prefix/share/applications/other.desktop"
bash "$(dirname "$0")/../../scripts/uninstall" "$prefix" >/dev/null
for file in bin/quillet share/applications/quillet.desktop \
  share/icons/hicolor/scalable/apps/quillet.svg share/icons/hicolor/32x32/apps/quillet.png \
  share/metainfo/com.quillet.app.metainfo.xml; do
  if [ -e "$prefix/$file" ]; then
    echo "left behind: $file" >&2
    exit 1
  fi
done
test -e "$prefix/bin/other"
test -e "$prefix/share/applications/other.desktop"
# Nothing left to remove is said, and is a failure.
if bash "$(dirname "$0")/../../scripts/uninstall" "$prefix" 2>/dev/null; then
  echo "a second uninstall succeeded" >&2
  exit 1
fi
echo "installed, valid and uninstalled"
