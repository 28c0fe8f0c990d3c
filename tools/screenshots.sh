#!/usr/bin/env bash
# Takes the documentation's pictures of the program: the main window as it
# opens (docs/main-window.png) and the report for a typical low-alloy steel
# (docs/report.png), at 96 dots per inch, and the main window at 120
# (docs/main-window-120dpi.png); then the weldability window with the same
# steel and welding conditions (docs/weldability-window.png) and each of its
# curves as it saves them (docs/preheat-curve.png, docs/t85-curve.png), and
# its Batch tab after a run (docs/weldability-batch.png). Builds the dev preset first, then runs the
# screenshot program on a virtual X server, with the resolution set for Qt
# (QT_FONT_DPI, as a desktop's Xft.dpi sets it), so the pictures do not
# depend on the desktop it is run from. There is no window manager on that
# server, so the pictures show the windows' contents without title bars.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh dev >&2
mkdir -p docs
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  env QT_QPA_PLATFORM=xcb LANG=C.UTF-8 QT_FONT_DPI=96 build/dev/ui/cecalc_screenshots \
  docs/main-window.png docs/report.png
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
  env QT_QPA_PLATFORM=xcb LANG=C.UTF-8 QT_FONT_DPI=120 build/dev/ui/cecalc_screenshots \
  docs/main-window-120dpi.png
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
  env QT_QPA_PLATFORM=xcb LANG=C.UTF-8 QT_FONT_DPI=96 build/dev/ui/cecalc_screenshots \
  --weldability docs/weldability-window.png docs/preheat-curve.png docs/t85-curve.png \
  docs/weldability-batch.png
