#!/usr/bin/env bash
# Every name in scripts/packages.txt is a real Debian package (not a name another package
# only provides, which dpkg never reports installed, so that every start installed it
# again), and the installer's check finds each one installed that dpkg has installed.
# Exit 77 (skipped) when apt has no package lists to ask.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
list=$root/scripts/packages.txt
mapfile -t names < <(awk '!/^[[:space:]]*(#|$)/ {print $1}' "$list")
[ ${#names[@]} -gt 0 ] || { echo "no package names in $list"; exit 1; }
if ! command -v apt-cache >/dev/null || ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
  echo "SKIP: apt has no package lists here (run apt-get update): the names cannot be looked up"
  exit 77
fi

failed=0
missing=$(bash "$root/scripts/install-deps.sh" --missing)
for name in "${names[@]}"; do
  if ! apt-cache show --no-all-versions "$name" 2>/dev/null | grep -x "Package: $name" >/dev/null; then
    providers=$(apt-cache showpkg "$name" 2>/dev/null | sed -n '/^Reverse Provides:/,$p' | sed 1d | awk '{print $1}' | sort -u | tr '\n' ' ')
    echo "FAIL: '$name' is not a Debian package${providers:+ (it is provided by: $providers)}"
    failed=1
    continue
  fi
  installed=$(apt-cache policy "$name" | sed -n 's/^ *Installed: *//p' | head -n1)
  if [ -n "$installed" ] && [ "$installed" != "(none)" ] && grep -qx "$name" <<<"$missing"; then
    echo "FAIL: '$name' $installed is installed, but scripts/install-deps.sh would install it again"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "all ${#names[@]} names of scripts/packages.txt are real packages"
exit $failed
