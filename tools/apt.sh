# shellcheck shell=bash
# The Debian packages the tools scripts need (Debian 12, as root), installed
# one way for all of them. Sourced by a script that has changed to the top
# of the tree:
#
#   source tools/apt.sh
#   install_missing_packages cmake g++ libgtest-dev:arm64 ...
#
# Only packages that are not installed are asked for, so a script run again
# leaves apt alone.

# apt-get as the scripts run it: no questions, and when another apt run (a
# second set-up, the desktop's updater) holds the lock, it waits for it
# instead of failing.
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"
}

package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Whether this script has read the package lists already: once is enough,
# until a new architecture makes them incomplete.
apt_lists_read=0

# Multiarch: lets the packages of another architecture (name:arch) be
# installed.
add_foreign_architecture() {
  if ! dpkg --print-foreign-architectures | grep -qx "$1"; then
    dpkg --add-architecture "$1"
    apt_lists_read=0
  fi
}

# Installs those of the packages that are not installed, without the ones
# they only recommend.
install_missing_packages() {
  local missing=() package
  for package in "$@"; do
    package_installed "$package" || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  echo "installing: ${missing[*]}"
  if ((!apt_lists_read)); then
    apt_get update -qq
    apt_lists_read=1
  fi
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
}
