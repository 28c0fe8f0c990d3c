#!/usr/bin/env bash
# Builds the Debian package and tries it as a user would on Debian 12, as
# root: installs it with apt-get, computes the typical steel with
# /usr/bin/cecalc-cli, starts /usr/bin/cecalc on a virtual X server and
# looks for its window and the window's icon, then purges the package and
# every package its installation pulled in, and checks that none of its
# files is left. The machine ends as it began.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/apt.sh
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

bash tools/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/package/CMakeCache.txt)
deb=$PWD/build/package/cecalc_${version}_amd64.deb

if dpkg-query -W -f='${Status}' cecalc 2>/dev/null | grep -q "ok installed"; then
  fail "cecalc is installed already; this check would remove it"
fi
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture}\n' | awk '$1 ~ /^.i/ {print $2}' | LC_ALL=C sort; }
before=$(mktemp)
installed_packages >"$before"
work=$(mktemp -d)
apt=(apt_get -y -qq)

cleanup() {
  local status=$?
  set +e
  if dpkg-query -W -f='${Status}' cecalc 2>/dev/null | grep -q "ok installed"; then
    dpkg -L cecalc >"$work/files"
    "${apt[@]}" purge cecalc >/dev/null
  fi
  local pulled_in
  pulled_in=$(LC_ALL=C comm -13 "$before" <(installed_packages))
  if [[ -n $pulled_in ]]; then
    echo "== purging what the package pulled in: $pulled_in"
    # shellcheck disable=SC2086
    "${apt[@]}" purge $pulled_in >/dev/null
  fi
  if [[ -f $work/files ]]; then
    while IFS= read -r path; do
      if [[ -f $path || -L $path ]]; then
        echo "FAIL: $path is left after the purge" >&2
        status=1
      fi
    done <"$work/files"
  fi
  if ! diff <(installed_packages) "$before" >/dev/null; then
    echo "FAIL: the installed packages differ from before:" >&2
    diff <(installed_packages) "$before" >&2
    status=1
  fi
  rm -rf "$work" "$before"
  exit "$status"
}
trap cleanup EXIT

echo "== no MPFR or GMP: neither among the dependencies nor in the programs"
depends=$(dpkg-deb --field "$deb" Depends)
if grep -Eq 'libmpfr|libgmp' <<<"$depends"; then
  fail "the package depends on MPFR or GMP: $depends"
fi
bash tools/check_linked_libraries.sh build/package/cli/cecalc-cli build/package/ui/cecalc ||
  fail "a program of the package links MPFR or GMP"

echo "== apt-get install $deb"
"${apt[@]}" install --no-install-recommends "$deb" >/dev/null

echo "== installed files"
desktop=$(dpkg -L cecalc | grep '^/usr/share/applications/.*\.desktop$') ||
  fail "the package has no desktop entry"
id=$(basename "$desktop" .desktop)
for path in /usr/bin/cecalc /usr/bin/cecalc-cli "/usr/share/applications/$id.desktop" \
  "/usr/share/metainfo/$id.metainfo.xml" "/usr/share/icons/hicolor/48x48/apps/$id.png" \
  "/usr/share/icons/hicolor/scalable/apps/$id.svg" /usr/share/man/man1/cecalc.1.gz \
  /usr/share/man/man1/cecalc-cli.1.gz /usr/share/bash-completion/completions/cecalc-cli; do
  [[ -f $path ]] || fail "$path is not installed"
done

echo "== cecalc-cli"
[[ $(cd / && cecalc-cli --version) == "cecalc-cli $version" ]] || fail "cecalc-cli --version"
report=$(cd / && /usr/bin/cecalc-cli 0.16 1.40 0.35 0.20 0.10 0.05 0.02 0.15 0.0005 0.03 0.015 0)
[[ $(head -n 1 <<<"$report") == *"结果为0.450666666666667" ]] ||
  fail "/usr/bin/cecalc-cli computes: $report"

echo "== a workbook from /usr/bin/cecalc-cli, with the library it opens then"
grep -q 'libxlsxwriter' <<<"$depends" || fail "the package does not depend on libxlsxwriter: $depends"
printf 'C,Mn,Si,Ni,Cr,Mo,V,Cu,B,Nb,P,Co\n0.16,1.40,0.35,0.20,0.10,0.05,0.02,0.15,0.0005,0.03,0.015,0\n' \
  >"$work/steel.csv"
(cd / && /usr/bin/cecalc-cli --csv --xlsx "$work/steel.xlsx" "$work/steel.csv") ||
  fail "/usr/bin/cecalc-cli wrote no workbook"
[[ $(head -c 2 "$work/steel.xlsx") == PK ]] || fail "/usr/bin/cecalc-cli wrote no workbook"

echo "== cecalc on a virtual X server"
wm_class=$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/$id.desktop")
cat >"$work/window.sh" <<'SCRIPT'
set -u
wm_class=$1
/usr/bin/cecalc >/dev/null 2>&1 &
pid=$!
window=
for _ in $(seq 1 100); do
  for candidate in $(xwininfo -root -tree | awk -v c="(\"$wm_class\" \"$wm_class\")" 'index($0, c) {print $1}'); do
    if xwininfo -id "$candidate" | grep -q "Map State: IsViewable"; then window=$candidate; fi
  done
  [[ -n $window ]] && break
  sleep 0.2
done
status=0
if [[ -z $window ]]; then
  echo "no visible window of class $wm_class" >&2
  status=1
else
  # Large enough for all the images; xprop reads only a little by default.
  icons=$(xprop -len 4000000 -id "$window" -notype _NET_WM_ICON)
  for size in 16 22 24 32 48 64 128 256; do
    if ! grep -q "Icon ($size x $size)" <<<"$icons"; then
      echo "the window $window has no $size x $size image in _NET_WM_ICON" >&2
      status=1
    fi
  done
fi
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit "$status"
SCRIPT
(cd / && env -u QT_QPA_PLATFORM LANG=C.UTF-8 xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
  bash "$work/window.sh" "$wm_class") || fail "the installed cecalc shows no window with its icon"
echo "package OK"
