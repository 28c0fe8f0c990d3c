#!/usr/bin/env bash
# Installs what the build needs (Debian 12, as root), then configures and
# builds the given CMake preset, or only the targets named after it. Does
# nothing that is already done, so a second run only rebuilds what changed.
#
#   bash tools/setup.sh [PRESET [TARGET...]]     PRESET dev by default
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/apt.sh
source tools/preset.sh

packages=(
  cmake ninja-build g++ pkg-config clang-format clang-tidy git
  libgtest-dev libgmock-dev libbenchmark-dev
  locales
  # correctly rounded tanh and roots for the preheat formulas (header-only),
  # and the oracle the tests check the extended arithmetic against
  libboost-dev libmpfr-dev
  qt6-base-dev qt6-qpa-plugins libxcb1-dev xvfb xauth fonts-wqy-microhei
  # the weldability window's curves saved as SVG, and the text of its PDF
  # record read back by its test
  qt6-svg-dev poppler-utils
  # the window font's bitmap face, and a window manager for the desktop test
  fonts-wine openbox
  # batch mode: JSON parsing in its tests; clang with its sanitizer and
  # fuzzer run-time for the fuzz preset
  nlohmann-json3-dev clang libclang-rt-14-dev
  # mill certificates: the JSON and XML parsers (header-only)
  rapidjson-dev librapidxml-dev
  # install: the icon's renderer, the Debian package's tools, the checkers
  # of the installed tree (desktop entry, metadata, manual pages) and xprop
  # for the window's icon
  librsvg2-bin dpkg-dev lintian desktop-file-utils appstream man-db groff-base x11-utils
  # the scripts that write the reference tables, which CI runs again, and
  # the peak memory the batch's bound is measured with
  python3 time
  # batch mode's .xlsx output, and the reader and converter its test uses
  libxlsxwriter-dev python3-openpyxl xlsx2csv
  # and the spreadsheet that shows it as a person sees it, headless
  libreoffice-calc-nogui
)

install_missing_packages "${packages[@]}"

build_preset "${1:-dev}" "${@:2}"
