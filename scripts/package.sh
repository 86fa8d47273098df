#!/usr/bin/env bash
# The Debian packages. Builds trelvo-cli_<version>_amd64.deb (the tool, the unattended
# update and the night job) and trelvo_<version>_amd64.deb (the program with windows) from
# the build folder (cpack), checks each with lintian and checks that each one's
# dependencies bring what it loads, trelvo-cli's without any window system; with --try also
# installs both on this machine, runs the installed trelvo -A and trelvo-cli update on the
# demo installation, removes them, runs the Ansible playbook of deploy/ansible against
# localhost with trelvo-cli alone, checks every report against
# schema/run-report.schema.json and removes the package again.
#
#   bash scripts/package.sh                 build (scripts/build.sh), then the packages into build/
#   bash scripts/package.sh --try           the same, then try them (root; about a minute)
#   bash scripts/package.sh --no-build ...  use the build folder as it is (the test suite)
#
# --try exits 77 (skipped) when it cannot install here: not root, or a trelvo package that
# this script did not install is already there (or its configuration is).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVO_BUILD_DIR:-$root/build}
try=no
do_build=yes
for a in "$@"; do
  case "$a" in
    --try) try=yes ;;
    --no-build) do_build=no ;;
    *) echo "usage: bash scripts/package.sh [--no-build] [--try]" >&2; exit 2 ;;
  esac
done
say() { echo "package: $*"; }
die() { echo "package: $*" >&2; exit 1; }

[ "$do_build" = yes ] && bash "$root/scripts/build.sh"
[ -f "$build/CPackConfig.cmake" ] || die "no CPackConfig.cmake in $build: configure and build first"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || die "no package version in $build/CPackConfig.cmake"

work=$(mktemp -d)
installed_here=no
cleanup() {
  if [ "$installed_here" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 trelvo trelvo-cli >/dev/null 2>&1 ||
      dpkg -P trelvo trelvo-cli >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Made in a folder of its own, so that two builds at once do not share a staging folder.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; die "cpack failed"; }
arch=$(dpkg --print-architecture)
cli_deb=$work/pkg/trelvo-cli_${version}_$arch.deb
deb=$work/pkg/trelvo_${version}_$arch.deb
for d in "$cli_deb" "$deb"; do
  [ -f "$d" ] || { ls "$work/pkg"; die "cpack made no $(basename "$d")"; }
  lint=0
  lintian --fail-on error "$d" >"$work/lintian.out" 2>&1 || lint=$?
  grep -v 'running with root privileges' "$work/lintian.out" || true
  [ "$lint" = 0 ] || die "lintian found errors in $(basename "$d")"
  say "$(basename "$d") built, lintian reports no error"
done
[ "$(dpkg-deb -f "$deb" Depends | grep -o "trelvo-cli (= $version)")" ] || die "trelvo does not depend on trelvo-cli (= $version)"

# A server without a desktop gets from apt whatever the unattended update loads: every
# library of a package's programs and of the plugins Qt loads at run time (the TLS backend
# of the web notice and the libssl it opens; the window's platform) lies in a package that
# its dependencies bring, directly or through theirs.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
qtplugins=/usr/lib/$multiarch/qt6/plugins
dpkg-deb -x "$cli_deb" "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
owner() { dpkg -S "$1" 2>/dev/null | head -n1 | cut -d: -f1 || true; }
needed_by() { # FILE...: the packages that hold the files and the libraries they load
  local f lib
  for f in "$@"; do
    case "$f" in "$work/unpacked"/*) ;; *) owner "$f" ;; esac
    ldd "$f" | awk '/=> \// { print $3 }' | while read -r lib; do
      o=$(owner "$lib"); [ -n "$o" ] || o=$(owner "$(readlink -f "$lib")")
      echo "${o:-?$lib}"
    done
  done | sort -u
}
closure() { # PACKAGE...: those and everything they depend on
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances "$@" 2>/dev/null | grep -v '^ ' | grep -v '^<' | sed 's/:.*//' | sort -u
}
depends_of() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/[(|].*//; s/ //g' | grep -v '^$'; }
xlibs() { grep -E '^(libx11|libxcb|libxkbcommon-x11|libgl1|libegl1|libglx|libwayland|libdrm|libqt6gui|libqt6widgets)' || true; }
# trelvo-cli: the tool, the TLS backend and its libssl; not one window-system library.
# shellcheck disable=SC2046
cli_provided=$(closure $(depends_of "$cli_deb"))
missing=$(comm -23 <(needed_by "$work/unpacked/usr/bin/trelvo-cli" "$qtplugins/tls/libqopensslbackend.so" \
                               "/usr/lib/$multiarch/libssl.so.3") <(echo "$cli_provided"))
[ -z "$missing" ] || die "trelvo-cli loads what no dependency brings: $(echo $missing)"
x=$(echo "$cli_provided" | xlibs)
[ -z "$x" ] || die "trelvo-cli's dependencies bring window-system libraries: $(echo $x)"
# trelvo: the window on X (the xcb platform) and whatever trelvo-cli's package needs.
# trelvo-cli is not in the archive: its own dependencies stand for it.
# shellcheck disable=SC2046
provided=$(closure $(depends_of "$deb" | grep -vx trelvo-cli) $(depends_of "$cli_deb"))
missing=$(comm -23 <(needed_by "$work/unpacked/usr/bin/trelvo" "$qtplugins/platforms/libqxcb.so") <(echo "$provided"))
[ -z "$missing" ] || die "trelvo loads what no dependency brings: $(echo $missing)"
say "dependencies: trelvo-cli $(echo "$cli_provided" | wc -l) packages, none of them X, GL or Wayland libraries;" \
    "trelvo (with trelvo-cli) $(echo "$provided" | wc -l) packages, $(echo "$provided" | xlibs | wc -l) of them"
if [ "$try" = no ]; then
  cp "$cli_deb" "$deb" "$build/"
  say "$build/$(basename "$cli_deb")"
  say "$build/$(basename "$deb")"
  exit 0
fi

[ "$(id -u)" -eq 0 ] || { say "skipped: installing needs root"; exit 77; }
# One trial at a time on this machine: the package is one for everybody here.
exec 9>/var/lock/trelvo-package-try.lock
flock -w 900 9 || die "another trial of the package does not end"
# Installed, or removed with its configuration kept: the machine's own, not replaced.
if [ -n "$(dpkg-query -W -f='${db:Status-Status}\n' trelvo trelvo-cli 2>/dev/null | grep -v '^not-installed$')" ]; then
  say "skipped: a trelvo package is on this machine already (installed or its configuration kept); not replacing it"
  exit 77
fi

install_package() { # DEB...
  installed_here=yes
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "$@" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; die "apt-get install $* failed"; }
}
remove_package() {
  # Purged: nothing of the trial stays, its /etc/default/trelvo-update included.
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=300 trelvo trelvo-cli >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; die "apt-get purge trelvo trelvo-cli failed"; }
  installed_here=no
}

install_package "$cli_deb" "$deb"
[ "$(trelvo --version)" = "trelvo $version" ] || die "trelvo --version says '$(trelvo --version)'"
[ "$(trelvo-cli --version)" = "trelvo-cli $version" ] || die "trelvo-cli --version says '$(trelvo-cli --version)'"
for f in /usr/share/applications/trelvo.desktop /usr/share/icons/hicolor/scalable/apps/trelvo.svg \
         /usr/share/doc/trelvo-cli/README.md /usr/share/doc/trelvo-cli/docs/NIGHT-JOB.md \
         /usr/share/doc/trelvo-cli/copyright /usr/share/doc/trelvo/copyright /etc/default/trelvo-update; do
  [ -f "$f" ] || die "the packages installed no $f"
done
# The night job is shipped, valid and not enabled.
units=(/lib/systemd/system/trelvo-update.service /lib/systemd/system/trelvo-update.timer)
if ! out=$(systemd-analyze verify "${units[@]}" 2>&1) || [ -n "$out" ]; then
  echo "$out"
  die "systemd-analyze verify does not pass the units"
fi
[ -z "$(ls /etc/systemd/system/timers.target.wants/trelvo-update.timer 2>/dev/null)" ] || die "the timer is enabled"
say "installed: both programs, menu entry, icon, README and its documents, service and timer (verified, disabled)"

# The demo installation, reached as an installed program reaches it: its own registry,
# a person's XDG folders (here: folders of this trial).
bash "$root/scripts/demo-setup.sh" >/dev/null
eval "$(bash "$root/scripts/firebird.sh" env)"
export TRELVO_REGISTRY_MACHINE_DIR=$work/registry/machine TRELVO_REGISTRY_USER_DIR=$work/registry/user
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
trelvo-cli server --name "$TRELVO_FB_SERVER" >/dev/null 2>&1
printf '%s\n' "$TRELVO_FB_PASSWORD" | trelvo-cli server --password-stdin >/dev/null
trelvo-cli server --firebird-root "$TRELVO_FB_ROOT" >/dev/null
ext=$root/.demo/ext
schema=$root/schema/run-report.schema.json
validate() { /usr/bin/python3 "$root/tests/validate_report.py" "$schema" "$@" || die "a report does not match the schema"; }
# "<status> <company databases at 3.0.3.0> <versions written>" of a report
summary() {
  /usr/bin/python3 -c '
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
firms = [d for d in r["databases"] if d["script"] == "firma"]
print(r["exitStatus"], sum(d["versionAfter"] == "3.0.3.0" for d in firms), sum(d["stamped"] for d in r["databases"]))' "$1"
}

# "trelvo -A" or "trelvo-cli update": the demo installation anew, updated by the installed
# program; its standard error (times put aside) in $work/<name>.lines.
update_demo() { # NAME PROGRAM ARG...
  local name=$1
  shift
  bash "$root/scripts/demo-setup.sh" >/dev/null
  rm -rf "$work/state/trelvo/Log" "$work/report.json"
  status=0
  # Program paths in the demo scripts are relative to the repository.
  (cd "$root" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TMPDIR="$work" \
    "$@" -D "$ext" --report "$work/report.json") >"$work/$name.out" 2>&1 || status=$?
  # The demo fails where it means to (see the README): status 1, every version written.
  [ "$status" = 1 ] || { cat "$work/$name.out"; die "the installed $* ended with $status, expected 1"; }
  validate "$work/report.json" "$work"/state/trelvo/Log/*_report.json
  ls "$work"/state/trelvo/Log/*_log.txt >/dev/null || die "no log file in \$XDG_STATE_HOME/trelvo/Log"
  [ "$(summary "$work/report.json")" = "1 3 4" ] || { cat "$work/report.json"; die "the report says $(summary "$work/report.json")"; }
  [ ! -e /usr/bin/Log ] && [ ! -e /usr/bin/trelvo.INI ] || die "the installed program wrote beside itself"
  sed -E 's/[0-9]{2}\.[0-9]{2}\.20[2-9][0-9] [0-9]{2}[.:][0-9]{2}[.:][0-9]{2}/<t>/g' "$work/$name.out" >"$work/$name.lines"
  say "the installed $* updated the demo installation (status 1, as meant); report valid"
}
update_demo program trelvo -A
update_demo cli trelvo-cli update
diff "$work/program.lines" "$work/cli.lines" || die "trelvo-cli update said other lines than trelvo -A"
say "trelvo-cli update said on standard error what trelvo -A said"

# The same through Ansible on a server: the playbook installs trelvo-cli alone and runs
# trelvo-cli update.
remove_package
bash "$root/scripts/demo-setup.sh" >/dev/null
env_json=$(printf '{"TRELVO_REGISTRY_MACHINE_DIR": "%s", "TRELVO_REGISTRY_USER_DIR": "%s", "XDG_CONFIG_HOME": "%s", "XDG_STATE_HOME": "%s", "TMPDIR": "%s"}' \
  "$TRELVO_REGISTRY_MACHINE_DIR" "$TRELVO_REGISTRY_USER_DIR" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$work")
installed_here=yes
status=0
ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP=$work/ansible-tmp ANSIBLE_REMOTE_TEMP=$work/ansible-tmp \
  ansible-playbook -i localhost, -c local "$root/deploy/ansible/site.yml" -e trelvo_canary=localhost \
  -e ansible_python_interpreter=/usr/bin/python3 -e trelvo_deb="$cli_deb" -e trelvo_folder="$ext" \
  -e trelvo_location=user -e trelvo_workdir="$root" -e trelvo_report_dir="$work/reports" -e "{\"trelvo_environment\": $env_json}" \
  >"$work/ansible.out" 2>&1 || status=$?
# The host's status 1 is a failure the summary names, so the playbook fails; the fleet page
# lies beside the report.
grep -q 'localhost: FAILED, status 1 (failures remain)' "$work/ansible.out" && [ "$status" != 0 ] ||
  { cat "$work/ansible.out"; die "the playbook ended with $status and no summary naming localhost"; }
grep -q 'data-kind="report"' "$work/reports/fleet.html" || die "no fleet page beside the report"
validate "$work/reports/localhost.json"
[ "$(summary "$work/reports/localhost.json")" = "1 3 4" ] || die "the fetched report says $(summary "$work/reports/localhost.json")"
grep -q 'trelvo: kraj, izlazni status 1' "$work/reports/localhost.stderr.txt" || die "no standard error fetched"
sed -n '/TASK \[trelvo : Summary\]/,/^$/p' "$work/ansible.out" | sed -n '/"msg"/,/]/p'
[ ! -e /usr/bin/trelvo ] || die "the playbook installed the program with windows too"
say "the playbook installed trelvo-cli alone, updated the demo installation and fetched its report"
remove_package
say "removed again"
