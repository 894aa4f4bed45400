#!/usr/bin/env bash
# Takes the README's screenshots of the main window under Xvfb, with a real browser export opened
# at start: in Chinese (docs/screenshot.png) and in English (docs/screenshot-en.png) at the
# default size; resized to a whole 1920 x 1080 screen (docs/screenshot-large.png); and at scale
# factor 2 on that screen (docs/screenshot-scale2.png). Needs a build in ./build (or the folder
# given as the first argument), xvfb-run and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD="${1:-build}"
FILE="$PWD/tests/data/bookmarks/firefox_nested_tags_dd.html"
home="$(mktemp -d)"
bin="$(mktemp -d)"
trap 'rm -rf "$home" "$bin"' EXIT
# A copy of the program: run from the build folder it would keep its store, with the file's
# bookmarks, next to itself, where the tests take a fresh store from.
cp "$BUILD/quorvane" "$BUILD/quorvane-browser.so" "$bin/"
cp -r "$BUILD/default" "$bin/"

# shoot LANGUAGE SCREEN SCALE GEOMETRY OUT: GEOMETRY is the window's kept client area
# ("x y w h"), or empty for the default (centred).
shoot() {
  local language="$1" screen="$2" scale="$3" geometry="$4" out="$5"
  # A fresh home: no settings or store of whoever runs this.
  rm -rf "$home"/*
  if [ -n "$geometry" ]; then
    mkdir -p "$home/config/quorvane"
    printf '[window]\ngeometry=@Rect(%s)\n' "$geometry" >"$home/config/quorvane/quorvane.conf"
  fi
  env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    LANG="$language.UTF-8" LANGUAGE="$language" QT_SCALE_FACTOR="$scale" \
    xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
      "$1" "$2" & pid=$!
      sleep 8
      import -window root "$3"
      kill "$pid"; wait "$pid" || true' _ "$bin/quorvane" "$FILE" "$home/root.png"
  cp "$home/root.png" "$out"
}

shoot zh_CN 1400x800 1 "" "$home/default.png"
# The window opens centred on the 1400 x 800 screen, which is black around it; its height is the
# default client area's and the menu bar's.
convert "$home/default.png" -bordercolor black -border 1 -trim +repage docs/screenshot.png
shoot en_US 1400x800 1 "" "$home/default-en.png"
convert "$home/default-en.png" -bordercolor black -border 1 -trim +repage docs/screenshot-en.png
shoot zh_CN 1920x1080 1 "0 0 1920 1080" docs/screenshot-large.png
shoot zh_CN 1920x1080 2 "" docs/screenshot-scale2.png
