#!/usr/bin/env bash
# screenshot.sh -- draws the 30-node graph with cycles of examples/graph30.edges as SVG with
# examples/edges2svg.tcl and takes a PNG of the drawing with headless Chromium.
#
# Usage: examples/screenshot.sh ?BUILD_DIR? ?OUT.png?
#   BUILD_DIR  the build with zavi and libgraphnode.so (default: build)
#   OUT.png    the picture (default: doc/layout.png)
# Needs Chromium (Debian package chromium).
set -euo pipefail
# dir PATH -- the absolute path of the directory PATH; "./" in front of a relative one keeps
# cd from taking it for an option or "-" and from looking it up in CDPATH.
dir() {
  local d=$1
  [[ $d == /* ]] || d=./$d
  (cd "$d" && pwd)
}
here=$(dir "$(dirname -- "$0")")
build=$(dir "${1:-$here/../build}")
out=${2:-$here/../doc/layout.png}
out=$(dir "$(dirname -- "$out")")/$(basename -- "$out")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/zavi" "$here/edges2svg.tcl" "$here/graph30.edges" "$work/layout.svg"

# The window takes the drawing's own size, from the width and height of its <svg> element.
root=$(grep -o -m1 '<svg[^>]*>' "$work/layout.svg")
size() { sed -n "s/.*[[:space:]]$1=[\"']\([0-9.]*\).*/\1/p" <<<"$root"; }
width=$(size width)
height=$(size height)
if [[ -z $width || -z $height ]]; then
  echo "screenshot.sh: the SVG has no width and height: $root" >&2
  exit 1
fi
width=${width%.*}
height=${height%.*}

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile"
       --hide-scrollbars --force-device-scale-factor=1 --window-size="$width,$height"
       --screenshot="$out")
if [[ $(id -u) == 0 ]]; then
  flags+=(--no-sandbox)   # Chromium's sandbox refuses to run as root
fi
if ! chromium "${flags[@]}" "file://$work/layout.svg" > "$work/chromium.log" 2>&1 ||
   [[ ! -s $out ]]; then
  cat "$work/chromium.log" >&2
  echo "screenshot.sh: chromium made no picture" >&2
  exit 1
fi
echo "$out: ${width}x${height}, from $(grep -c -v '^#' "$here/graph30.edges") connections"
