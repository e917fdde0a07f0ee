#!/usr/bin/env bash
# Installs what Mirabar needs on Debian 12. Safe to run again: it asks apt only
# for packages that are missing.
#   install-deps.sh run   building and running the program (`make run`): the
#                         LibreOffice Calc a desktop user sees, nothing that
#                         only tests need
#   install-deps.sh test  the same plus the test set (`make test`, CI): test
#                         frameworks, database server, Xvfb, clang for fuzzing;
#                         either LibreOffice Calc (windowed or without windows)
set -euo pipefail
set_name=${1:-run}
build=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev qt6-translations-l10n
  libcurl4-openssl-dev zlib1g-dev libsodium-dev
  unixodbc-dev odbcinst libsqliteodbc
  libreoffice-dev fonts-dejavu-core
)
tests=(
  libqt6test6 sqlite3 postgresql odbc-postgresql
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth
)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

pkgs=("${build[@]}")
case "$set_name" in
  run)
    # The sheet must show on the desktop: the windowed Calc (it replaces a
    # libreoffice-calc-nogui found on the machine), with its Russian menus
    # and questions beside the program's Russian windows (one package of
    # texts; it pulls nothing else Calc does not already have).
    pkgs+=(libreoffice-calc libreoffice-l10n-ru) ;;
  test)
    pkgs+=("${tests[@]}")
    # Tests run the office without a display, which either package can; a
    # machine without one gets the smaller.
    installed libreoffice-calc || pkgs+=(libreoffice-calc-nogui) ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do installed "$p" || missing+=("$p"); done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
