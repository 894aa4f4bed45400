#!/usr/bin/env bash
# Takes the README's screenshots of the main window under Xvfb, in Chinese (docs/screenshot.png)
# and in English (docs/screenshot-en.png), with a real browser export opened at start. Needs a
# build in ./build (or the folder given as the first argument), xvfb-run and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD="${1:-build}"
FILE="$PWD/tests/data/bookmarks/firefox_nested_tags_dd.html"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

shoot() {
  local language="$1" out="$2"
  # A fresh home: no settings or store of whoever runs this.
  env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    LANG="$language.UTF-8" LANGUAGE="$language" \
    xvfb-run -a -s '-screen 0 1400x800x24' bash -c '
      "$1" "$2" & pid=$!
      sleep 8
      import -window root "$3"
      kill "$pid"; wait "$pid" || true' _ "$PWD/$BUILD/quorvane" "$FILE" "$home/root.png"
  # The window opens centred on the 1400 x 800 screen.
  convert "$home/root.png" -crop 1298x686+51+57 +repage "$out"
}

shoot zh_CN docs/screenshot.png
shoot en_US docs/screenshot-en.png
