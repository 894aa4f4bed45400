#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quorvane need.
# Runs apt-get only when something is missing; uses sudo when not already root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-translations-l10n libgl-dev libegl-dev
  libsqlite3-dev libcurl4-openssl-dev libgumbo-dev
  clang libclang-rt-14-dev clang-format
  nginx-light tinyproxy microsocks openssl ca-certificates strace
  fonts-noto-cjk fonts-dejavu-core xvfb xauth
  dpkg-dev file desktop-file-utils appstream lintian libqt6svg6
  libsecret-1-dev gnome-keyring dbus-daemon qt6-l10n-tools qt6-tools-dev imagemagick
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
