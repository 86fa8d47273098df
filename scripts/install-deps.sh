#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are missing.
# Runs apt-get update once, and only when something has to be installed.
#   --missing   only prints the names that would be installed, one a line
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The first word of each line that is not a comment.
mapfile -t wanted < <(awk '!/^[[:space:]]*(#|$)/ {print $1}' "$here/packages.txt")
missing=()
for p in "${wanted[@]}"; do
  # One line per installed architecture; "installed" whatever the wanted state (a held
  # package reads "hold ok installed", which is installed all the same).
  if ! dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -x 'installed' >/dev/null; then
    missing+=("$p")
  fi
done
if [ "${1:-}" = --missing ]; then
  [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
  exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
# The Firebird package must not start or configure a system-wide server for us.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
