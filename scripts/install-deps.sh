#!/usr/bin/env bash
# Installs what building and testing Mirabar needs on Debian 12. Safe to run again:
# it asks apt only for packages that are missing.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libqt6test6 libgl-dev qt6-translations-l10n
  libcurl4-openssl-dev zlib1g-dev libsodium-dev
  unixodbc-dev odbcinst libsqliteodbc sqlite3 postgresql odbc-postgresql
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libreoffice-dev libreoffice-calc-nogui
  xvfb xauth fonts-dejavu-core
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
