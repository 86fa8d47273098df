#!/usr/bin/env bash
# A private Firebird 3 server for the tests, the demo and CI. It never touches the
# machine's own Firebird configuration: configuration, security database, lock files,
# guardian log and data live under its own root folder. (The server process itself, like
# every Firebird client, still appends its few log lines to Debian's compiled-in
# /var/log/firebird when it may write there.)
#
#   bash scripts/firebird.sh start    start the instance (nothing to do when it runs)
#   bash scripts/firebird.sh stop     stop guardian and server, wait until they are gone
#   bash scripts/firebird.sh status   exit 0 when the instance runs
#   bash scripts/firebird.sh env      export lines for eval: server, password, data folder, root
#
# Settings (environment):
#   TRELVO_FB_ROOT      root folder of the instance (default <repo>/.fbroot)
#   TRELVO_FB_PORT      TCP port on 127.0.0.1 (default 3057)
#   TRELVO_FB_PASSWORD  SYSDBA password; without it one is generated at the first start
#                       and kept in <root>/sysdba.password (mode 600)
#   TRELVO_FB_TIMEOUT   seconds to wait for start and stop (default 30)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
root=${TRELVO_FB_ROOT:-$repo/.fbroot}
port=${TRELVO_FB_PORT:-3057}
timeout=${TRELVO_FB_TIMEOUT:-30}

fblib=/usr/lib/x86_64-linux-gnu/firebird/3.0
fbguard=/usr/sbin/fbguard
fbserver=/usr/sbin/firebird
system_secdb=/var/lib/firebird/3.0/system/security3.fdb
isql=/usr/bin/isql-fb

instance_env() {
  env FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/tmp" "$@"
}

die() { echo "firebird.sh: $*" >&2; exit 1; }

case "$port" in ''|*[!0-9]*) die "TRELVO_FB_PORT must be a port number, not '$port'" ;; esac
case "$timeout" in ''|*[!0-9]*) die "TRELVO_FB_TIMEOUT must be a number of seconds" ;; esac

install_packages() {
  local wanted=(firebird3.0-server firebird3.0-utils firebird-dev) missing=() p sudo=""
  for p in "${wanted[@]}"; do
    # "installed" also for a held package, as scripts/install-deps.sh checks.
    dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -x 'installed' >/dev/null || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "firebird.sh: installing ${missing[*]}" >&2
  $sudo apt-get update -q >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# Absolute root, so that the links and firebird.conf stay valid from any working folder.
resolve_root() {
  mkdir -p "$root"
  root=$(cd "$root" && pwd)
}

# The password the instance is set up with; TRELVO_FB_PASSWORD wins over the stored one.
wanted_password() {
  if [ -n "${TRELVO_FB_PASSWORD:-}" ]; then
    printf '%s' "$TRELVO_FB_PASSWORD"
  elif [ -s "$root/sysdba.password" ]; then
    cat "$root/sysdba.password"
  else
    # 8 letters and digits (the program keeps passwords of up to 8 characters), generated once and kept for the next start
    local pw
    pw=$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 8 || true)
    [ ${#pw} -eq 8 ] || die "could not generate a password"
    printf '%s' "$pw"
  fi
}

store_password() {
  (umask 077; printf '%s' "$1" >"$root/sysdba.password.tmp")
  chmod 600 "$root/sysdba.password.tmp"
  mv -f "$root/sysdba.password.tmp" "$root/sysdba.password"
}

link() { ln -sfn "$1" "$2"; }

# copy_if_changed FILE... FOLDER: copies each file unless an identical one is there
copy_if_changed() {
  local dest=${!#} f
  for f in "${@:1:$#-1}"; do
    cmp -s "$f" "$dest/${f##*/}" && continue
    cp -f "$f" "$dest/${f##*/}.tmp"
    mv -f "$dest/${f##*/}.tmp" "$dest/${f##*/}"
  done
}

write_config() {
  mkdir -p "$root/lock" "$root/data" "$root/tmp" "$root/bin" "$root/intl"
  link "$fblib/plugins" "$root/plugins"
  link "$fblib/lib" "$root/lib"
  link "$fblib/UDF" "$root/UDF"
  link "$fblib/firebird.msg" "$root/firebird.msg"
  link "$fblib/plugins.conf" "$root/plugins.conf"
  link "$fbguard" "$root/bin/fbguard"
  # Debian's build fixes the guardian's lock file and log to the system's folders; with
  # FIREBIRD_BOOT_BUILD it keeps them in the root and starts bin/firebird from there. The
  # server must not inherit that mode (it takes every authenticated user for SYSDBA),
  # hence a wrapper instead of a link.
  rm -f "$root/bin/firebird"
  printf '#!/bin/sh\nexec env -u FIREBIRD_BOOT_BUILD %s "$@"\n' "$fbserver" >"$root/bin/firebird"
  chmod 755 "$root/bin/firebird"
  # The character sets: the loader resolves a link to the module and then no longer
  # finds it under the root, so every character set would be "not installed".
  copy_if_changed "$fblib/intl/libfbintl.so" "$root/intl"
  cp -f "$(readlink -f "$fblib/intl/fbintl.conf")" "$root/intl/fbintl.conf"

  cat >"$root/firebird.conf" <<EOF
# Private instance of scripts/firebird.sh; rewritten at every start.
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $port
SecurityDatabase = $root/security3.fdb
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
ServerMode = Super
TempDirectories = $root/tmp
UdfAccess = None
EOF
  cat >"$root/databases.conf" <<EOF
# Private instance of scripts/firebird.sh; rewritten at every start.
VuvuraZOR = $root/data/vuvurazor.fdb

security.db = $root/security3.fdb
{
	RemoteAccess = false
}
EOF
}

sql_quote() { local q="'" ; printf "'%s'" "${1//$q/$q$q}"; }

# Sets the SYSDBA password in the private security database through an embedded
# connection to the file; the server must not have it open.
set_password() {
  local pw=$1 sql="" out target
  target=("$root/security3.fdb")
  if [ ! -f "$root/security3.fdb" ]; then
    if [ -r "$system_secdb" ]; then
      cp "$system_secdb" "$root/security3.fdb"
    else
      # Not readable for this user: an empty database serves as well, the Srp user
      # manager creates its tables in it on the first "create user".
      sql="create database $(sql_quote "$root/security3.fdb");"$'\n'
      target=()
    fi
  fi
  sql+="create or alter user SYSDBA password $(sql_quote "$pw") using plugin Srp;"$'\n'"commit;"$'\n'
  if ! out=$(instance_env ISC_USER=SYSDBA ISC_PASSWORD= "$isql" -q -b "${target[@]}" <<<"$sql" 2>&1); then
    die "could not set the SYSDBA password in $root/security3.fdb: $out"
  fi
  chmod 600 "$root/security3.fdb"
  store_password "$pw"
}

guardian_pids() { instance_pids "$fbguard"; }
server_pids() { instance_pids "$fbserver"; }

instance_pids() {
  local d pid
  for d in /proc/[0-9]*; do
    pid=${d#/proc/}
    belongs_to_root "$pid" "$1" && echo "$pid"
  done
  return 0
}

# A process of this instance: the expected binary, started with FIREBIRD=<root>.
belongs_to_root() {
  local pid=$1 exe=$2 environ
  [ "$(readlink -f "/proc/$pid/exe" 2>/dev/null)" = "$exe" ] || return 1
  environ=$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null) || return 1
  grep -qxF "FIREBIRD=$root" <<<"$environ"
}

running() {
  [ -n "$(guardian_pids)$(server_pids)" ]
}

# A real attachment to the services manager, the way the tests attach; the server must
# name this root as its own, since another instance could hold the port.
answers() {
  local pw=$1 out
  out=$(ISC_USER=SYSDBA ISC_PASSWORD="$pw" /usr/bin/fbsvcmgr "localhost/$port:service_mgr" \
    info_get_env 2>/dev/null) || return 1
  [ "$out" = "Server root: $root/" ]
}

log_tail() {
  local log
  for log in "$root/firebird3.0.log" /var/log/firebird/firebird3.0.log; do
    [ -r "$log" ] && { echo "--- last lines of $log:"; tail -n 15 "$log"; } >&2
  done
  return 0
}

cmd_start() {
  install_packages
  resolve_root
  local pw
  pw=$(wanted_password)
  if running; then
    if answers "$pw"; then
      [ -s "$root/sysdba.password" ] || store_password "$pw"
      return 0
    fi
    die "the instance in $root runs but does not answer on localhost/$port with this password (another port or password?); run '$0 stop' first"
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    die "port $port on 127.0.0.1 is in use by another program; choose another with TRELVO_FB_PORT"
  fi
  write_config
  if [ ! -f "$root/security3.fdb" ] || [ ! -s "$root/sysdba.password" ] ||
     [ "$(cat "$root/sysdba.password")" != "$pw" ]; then
    set_password "$pw"
  fi
  rm -f "$root/fbguard.pid"
  if ! (cd "$root" && instance_env FIREBIRD_BOOT_BUILD=1 "$fbguard" -daemon -forever -pidfile "$root/fbguard.pid"); then
    log_tail
    cmd_stop >/dev/null 2>&1 || true
    die "the server did not start on localhost/$port (port in use?)"
  fi
  local waited=0
  until answers "$pw"; do
    if [ $waited -ge $((timeout * 4)) ]; then
      log_tail
      cmd_stop >/dev/null 2>&1 || true
      die "the server did not answer on localhost/$port within ${timeout}s (port in use?)"
    fi
    sleep 0.25
    waited=$((waited + 1))
  done
  echo "firebird.sh: private server runs on localhost/$port (root $root)" >&2
}

# A zombie counts as gone: its parent may be an init that does not reap.
alive_pid() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

wait_gone() {
  local pids=("$@") n=0 p alive
  while :; do
    alive=()
    for p in "${pids[@]}"; do alive_pid "$p" && alive+=("$p"); done
    [ ${#alive[@]} -eq 0 ] && return 0
    [ $n -ge $((timeout * 4)) ] && { echo "${alive[*]}"; return 1; }
    sleep 0.25
    n=$((n + 1))
  done
}

# end_processes WHAT PID...: TERM, wait, then KILL what is left
end_processes() {
  local what=$1 left
  shift
  [ $# -eq 0 ] && return 0
  kill -TERM "$@" 2>/dev/null || true
  left=$(wait_gone "$@") && return 0
  kill -KILL $left 2>/dev/null || true
  wait_gone $left >/dev/null || die "the $what ($left) does not end"
}

cmd_stop() {
  [ -d "$root" ] || return 0
  resolve_root
  # The guardian first, so that it does not start the server again; on TERM it also
  # stops the server it watches.
  end_processes guardian $(guardian_pids)
  end_processes server $(server_pids)
  rm -f "$root/fbguard.pid"
}

# The port the instance was set up with, so that status and env need no TRELVO_FB_PORT.
configured_port() {
  local p
  p=$(sed -n 's/^RemoteServicePort = \([0-9]*\)$/\1/p' "$root/firebird.conf" 2>/dev/null || true)
  echo "${p:-$port}"
}

cmd_status() {
  [ -d "$root" ] || { echo "stopped"; return 1; }
  resolve_root
  if running; then echo "running on localhost/$(configured_port) (root $root)"; return 0; fi
  echo "stopped"
  return 1
}

cmd_env() {
  resolve_root
  local pw
  if [ -n "${TRELVO_FB_PASSWORD:-}" ]; then pw=$TRELVO_FB_PASSWORD
  elif [ -s "$root/sysdba.password" ]; then pw=$(cat "$root/sysdba.password")
  else die "no password yet: run '$0 start' first"
  fi
  printf 'export TRELVO_FB_SERVER=%q\n' "localhost/$(configured_port)"
  printf 'export TRELVO_FB_PASSWORD=%q\n' "$pw"
  printf 'export TRELVO_FB_DATA=%q\n' "$root/data"
  printf 'export TRELVO_FB_ROOT=%q\n' "$root"
}

case "${1:-}" in
  start) cmd_start ;;
  stop) cmd_stop ;;
  status) cmd_status ;;
  env) cmd_env ;;
  *) echo "usage: $0 start|stop|status|env" >&2; exit 2 ;;
esac
