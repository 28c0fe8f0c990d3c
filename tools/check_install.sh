#!/usr/bin/env bash
# check_install.sh BUILD_DIR APP_ID VERSION
#
# Installs a build with the window into a temporary prefix and checks what
# lands there: exactly the expected files, a desktop entry and metadata that
# their validators accept without a warning, manual pages that render
# without one, the version everywhere, a working cecalc-cli and its
# completion. The prefix is removed again.
set -euo pipefail
build=$1 id=$2 version=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

echo "== installed files"
expected=(
  bin/cecalc
  bin/cecalc-cli
  "share/applications/$id.desktop"
  share/bash-completion/completions/cecalc-cli
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
expected+=(
  "share/icons/hicolor/scalable/apps/$id.svg"
  share/man/man1/cecalc-cli.1
  share/man/man1/cecalc.1
  "share/metainfo/$id.metainfo.xml"
)
diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) \
  <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) ||
  fail "the installed tree differs from the expected one (- missing, + unexpected)"
for size in 16 22 24 32 48 64 128 256; do
  # The PNG signature, then IHDR's width and height.
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  header=$(od -An -v -tx1 -N24 "$png" | tr -d ' \n')
  printf -v want '89504e470d0a1a0a0000000d49484452%08x%08x' "$size" "$size"
  [[ $header == "$want" ]] || fail "the ${size} px icon is not a ${size} x ${size} PNG"
done

echo "== desktop entry"
desktop=$prefix/share/applications/$id.desktop
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z $out ]] || fail "desktop-file-validate: $out"
for key in 'Name' 'Name\[zh_CN\]' 'GenericName' 'Comment' 'Comment\[zh_CN\]' 'Keywords' \
  'Categories'; do
  grep -q "^$key=." "$desktop" || fail "the desktop entry has no $key"
done
grep -qx "Exec=cecalc" "$desktop" || fail "the desktop entry does not start cecalc"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
# What Qt sets as the window's WM_CLASS: the executable's name.
grep -qx "StartupWMClass=cecalc" "$desktop" || fail "StartupWMClass is not the window's class"
grep -qx "Actions=weldability;" "$desktop" || fail "the desktop entry has no weldability action"
grep -qx "Exec=cecalc --weldability" "$desktop" ||
  fail "the desktop entry's weldability action does not start cecalc --weldability"

echo "== metadata"
metainfo=$prefix/share/metainfo/$id.metainfo.xml
out=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || fail "appstreamcli: $out"
if grep -E '^[EW]:' <<<"$out"; then fail "appstreamcli reports errors or warnings"; fi
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metadata does not name the desktop entry"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata's release is not $version"
for shot in main-window.png report.png weldability-window.png; do
  grep -q "/$shot</image>" "$metainfo" || fail "the metadata lacks the screenshot $shot"
done

echo "== manual pages"
for page in cecalc cecalc-cli; do
  file=$prefix/share/man/man1/$page.1
  out=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null) ||
    fail "man -l $page.1: $out"
  [[ -z $out ]] || fail "man -l $page.1: $out"
  out=$(groff -ww -z -t -man -Tutf8 "$file" 2>&1) || fail "groff $page.1: $out"
  [[ -z $out ]] || fail "groff $page.1: $out"
  grep -q "^\.TH .*\"cecalc $version\"" "$file" || fail "$page.1 does not carry the version"
done
text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -E UTF-8 -l "$prefix/share/man/man1/cecalc-cli.1" 2>/dev/null)
for section in SYNOPSIS DESCRIPTION 'Batch mode' 'EXIT STATUS' ENVIRONMENT EXAMPLES CE_BRITISH; do
  grep -q "$section" <<<"$text" || fail "cecalc-cli.1 lacks $section"
done

echo "== programs"
[[ $("$prefix/bin/cecalc-cli" --version) == "cecalc-cli $version" ]] ||
  fail "cecalc-cli --version does not print $version"
report=$("$prefix/bin/cecalc-cli" 0.16 1.40 0.35 0.20 0.10 0.05 0.02 0.15 0.0005 0.03 0.015 0)
[[ $(head -n 1 <<<"$report") == *"结果为0.450666666666667" ]] ||
  fail "the installed cecalc-cli computes: $report"

echo "== completion"
(
  # shellcheck source=/dev/null
  source "$prefix/share/bash-completion/completions/cecalc-cli"
  cd "$prefix"
  mkdir heats && touch heats/a.csv heats/b.txt
  complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _cecalc_cli
    printf '%s\n' "${COMPREPLY[*]}"
  }
  [[ $(complete_words cecalc-cli --v) == --version ]] || fail "--v does not complete to --version"
  [[ $(complete_words cecalc-cli --j) == --joint ]] || fail "--jobs is offered without --csv"
  [[ $(complete_words cecalc-cli --csv --job) == --jobs ]] ||
    fail "--job does not complete after --csv"
  [[ $(complete_words cecalc-cli --extras --joint c) == corner ]] ||
    fail "--joint does not complete to the joints' names"
  [[ $(complete_words cecalc-cli --csv heats/) == "heats/a.csv" ]] ||
    fail "the batch mode's file is not completed to the CSV file"
  [[ $(complete_words cecalc-cli 0.16 "") == "" ]] || fail "a field text is completed"
)
echo "install tree OK"
