# The project's Debian packages, from scripts/lib/packages.list.

# suite_packages STEP...: the packages of those steps of the list, on one line.
suite_packages() {
  local list step
  list="$(dirname "${BASH_SOURCE[0]}")/packages.list"
  for step in "$@"; do
    grep -q "^$step:" "$list" || { echo "no step $step in $list" >&2; return 1; }
    sed -n "s/^$step: *//p" "$list"
  done | tr '\n' ' ' | sed 's/ *$//'
}

# ensure_packages PKG...: installs the Debian packages that are missing, as root or with sudo
# without a password; otherwise prints the whole apt-get line to run as root, and exits.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  if [ "$(id -u)" = 0 ]; then
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo apt-get update && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    echo "These Debian packages are missing: ${missing[*]}"
    echo "Install them as root (or with sudo in front of each apt-get), then run this again:"
    echo "  apt-get update && apt-get install -y ${missing[*]}"
    exit 1
  fi
}
