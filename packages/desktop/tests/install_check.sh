#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a desktop needs of it: the launcher on
# the PATH, the program with its page assets, the desktop entry and the AppStream metadata (both
# validated, offline), and the icon in every size of the hicolor theme. Then it starts the
# installed launcher on a virtual display and waits for its window, which the program opens only
# once it has found its page beside itself.
#   install_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
icon_sizes=(16 24 32 48 64 128 256 512)

fail() {
  echo "install check: $*" >&2
  exit 1
}

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

launcher="$prefix/bin/trelm-chat"
[[ -L "$launcher" && -x "$launcher" ]] || fail "no launcher at bin/trelm-chat"
[[ -f "$prefix/lib/trelm-chat/assets/index.html" ]] || fail "no page assets beside the program"

entries=("$prefix"/share/applications/*.desktop)
[[ ${#entries[@]} -eq 1 && -f "${entries[0]}" ]] || fail "not one desktop entry"
entry=${entries[0]}
id=$(basename "$entry" .desktop)
desktop-file-validate "$entry" || fail "desktop entry refused by desktop-file-validate"
grep -qxF "Exec=\"$launcher\"" "$entry" || fail "the entry's Exec does not name the launcher"
grep -qxF "Icon=$id" "$entry" || fail "the entry's icon is not named $id"

for size in "${icon_sizes[@]}"; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [[ -f "$png" ]] || fail "no ${size}x${size} icon"
  [[ $(identify -format '%m %wx%h' "$png") == "PNG ${size}x${size}" ]] ||
    fail "the ${size}x${size} icon is not a PNG of that size"
done

metainfo="$prefix/share/metainfo/$id.metainfo.xml"
[[ -f "$metainfo" ]] || fail "no AppStream metadata for $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metadata does not launch $id.desktop"
# Checks the metadata and that the desktop entry it launches is installed beside it.
appstreamcli validate-tree --no-net "$prefix" >/dev/null ||
  { appstreamcli validate-tree --no-net "$prefix" >&2 || true; fail "metadata refused by appstreamcli"; }

# Started from elsewhere through the link, the program must find its assets beside its own file.
cd /
# shellcheck disable=SC2016 # the inner script expands its own variables
"$root/bench/with-display.sh" bash -c '
  "$1" 2>/dev/null &
  program=$!
  trap "kill $program 2>/dev/null || true" EXIT
  for _ in $(seq 300); do
    kill -0 "$program" 2>/dev/null || { echo "the installed program stopped" >&2; exit 1; }
    xdotool search --name "^Trelm Chat\$" >/dev/null 2>&1 && exit 0
    sleep 0.1
  done
  echo "the installed program opened no window in 30 s" >&2
  exit 1' install-check "$launcher" || fail "the installed launcher did not start the program"
echo "install check: $(find "$prefix" -type f -o -type l | wc -l) files installed and checked"
