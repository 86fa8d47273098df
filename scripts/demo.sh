#!/usr/bin/env bash
# The main job in one command. Installs what is missing, builds, starts the private
# Firebird server and recreates the demo installation from scratch (scripts/demo-setup.sh),
# so that every run starts from the same state. Then:
#
#   bash scripts/demo.sh            updates every database unattended, as the companion
#                                   program does (trelvo -A -D <folder>), and prints the
#                                   versions before and after, the failures and the log file
#   bash scripts/demo.sh --window   opens the program on the same installation instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TRELVO_BUILD_DIR:-$root/build}
mode=auto
case "${1:-}" in
  "") ;;
  --window) mode=window; shift ;;
  *) echo "usage: bash scripts/demo.sh [--window]" >&2; exit 2 ;;
esac

bash "$root/scripts/build.sh"
bash "$root/scripts/demo-setup.sh"
eval "$(bash "$root/scripts/firebird.sh" env)"
export ISC_USER=SYSDBA ISC_PASSWORD=$TRELVO_FB_PASSWORD

# The demo keeps its registry values apart from the machine's and the user's own.
export TRELVO_REGISTRY_MACHINE_DIR=$root/.demo/registry/machine
export TRELVO_REGISTRY_USER_DIR=$root/.demo/registry/user
mkdir -p "$TRELVO_REGISTRY_MACHINE_DIR" "$TRELVO_REGISTRY_USER_DIR"
cli=$build/src/trelvo-cli
program=$build/src/trelvo
"$cli" server --name "$TRELVO_FB_SERVER" >/dev/null 2>&1
printf '%s
' "$TRELVO_FB_PASSWORD" | "$cli" server --password-stdin >/dev/null
# The instance whose server the copy and the validation stop and start.
"$cli" server --firebird-root "$TRELVO_FB_ROOT" >/dev/null

ext=$root/.demo/ext
scripts="$ext/Izmene na bazi"
# A fresh settings file too: the paths of the tab "Baza" and the default start date.
printf '[Paths]\r\nExtProcTrigPath=%s/\r\nConfigScriptPath=%s\r\nFirmaScriptPath=%s\r\n' \
  "$ext" "$scripts/UputstvoConfig_DEZ.txt" "$scripts/UputstvoBaza_DEZ.txt" >"$build/src/trelvo.INI"

isql() { /usr/bin/isql-fb -q -ch UTF8 "$@"; }
# One value of a query, trimmed; "-" when there is none.
value() { # database sql
  local v
  v=$(printf 'set heading off;\n%s\n' "$2" | isql "$1" 2>/dev/null | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' | grep -v '^$' | head -n1 || true)
  case "$v" in ''|'<null>') echo "-" ;; *) echo "$v" ;; esac
}
versions() { # title
  local catalogue="$TRELVO_FB_SERVER:VuvuraZOR" name path
  echo
  echo "$1"
  printf '  %-16s %-18s %-20s %s\n' "baza" "verzija (katalog)" "poslednja izmena" "db_version (u bazi)"
  printf '  %-16s %-18s %-20s %s\n' "VuvuraZOR" \
    "$(value "$catalogue" "select VERZIJA from MODUL where ID = 99;")" \
    "$(value "$catalogue" "select cast(LAST_UPD as date) from MODUL where ID = 99;")" "-"
  while IFS='|' read -r name path; do
    [ -n "$name" ] || continue
    printf '  %-16s %-18s %-20s %s\n' "$name" \
      "$(value "$catalogue" "select VERSION from ALIAS where IME = '$name';")" \
      "$(value "$catalogue" "select cast(LAST_UPD as date) from ALIAS where IME = '$name';")" \
      "$(value "$path" "select VREDNOST from PARAMETRI where NAZIV = 'db_version';")"
  done < <(printf 'set heading off;\nselect trim(IME) || %s || trim(STAZA) from ALIAS order by IME;\n' "'|'" |
             isql "$catalogue" | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' | grep -v '^$')
}

if [ "$mode" = window ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "demo: no display; on one, start the program with:"
    echo "  cd '$root' && TRELVO_REGISTRY_MACHINE_DIR='$TRELVO_REGISTRY_MACHINE_DIR' TRELVO_REGISTRY_USER_DIR='$TRELVO_REGISTRY_USER_DIR' '$program'"
    exit 0
  fi
  echo "demo: starting Trelvo: press 'Konektuj', then 'Učitaj script' (read its messages, 'OK'), then 'Start'"
  # Program paths in the demo scripts are relative to the repository.
  cd "$root"
  exec "$program" "$@"
fi

versions "demo: versions before the update"
echo
echo "demo: trelvo -A -D .demo/ext (unattended, as the companion program starts it)"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
set +e
(cd "$root" && "$program" -A -D "$ext") 2>&1 | tee "$out"
status=${PIPESTATUS[0]}
set -e
versions "demo: versions after the update"

log=$(sed -n 's/^trelvo: log: //p' "$out" | tail -n1)
report=$(sed -n 's/^trelvo: izveštaj: //p' "$out" | tail -n1)
echo
if [ -n "$report" ] && [ -f "$report" ]; then
  echo "demo: failures (from the run's report; the statement or the trigger file in brackets):"
  # The report tells failures from the log's progress rows; the text log cannot.
  python3 - "$report" <<'PY'
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
kinds = ("ddl", "procedure", "trigger", "execProcedure", "execProgram")
n = 0
for d in report.get("databases", []):
    alias = d.get("alias", "?")
    lines = []
    for f in d.get("failures", []):
        statement = " ".join((f.get("statement") or "").split())
        if len(statement) > 70:
            statement = statement[:67] + "..."
        lines.append("%s: %s%s" % (f.get("kind", "?"), f.get("message", ""), " [%s]" % statement if statement else ""))
    lines += ["error: " + e for e in d.get("errors", [])]
    if d.get("safety", {}).get("safetyFailed"):
        lines.append("its safety copy or validation failed (see the log)")
    if d.get("outcome") not in (None, "updated"):
        lines.append("update ended: %s%s" % (d["outcome"], " (%s)" % d["reason"] if d.get("reason") else ""))
    failed = d.get("statements", {}).get("failed", {})
    left = d.get("statements", {}).get("remaining", {})
    again = [k for k in ("procedure", "trigger", "execProcedure") if failed.get(k, 0)]
    if again:
        lines.append("left after the failed objects were executed again: " +
                     ", ".join("%s %d of %d" % (k, left.get(k, 0), failed.get(k, 0)) for k in again))
    for line in lines:
        print("  %s: %s" % (alias, line))
        n += 1
if n == 0:
    print("  none")
PY
fi
if [ -n "$log" ] && [ -f "$log" ]; then
  echo
  echo "demo: the log file: $log"
fi
case "$status" in
  0) echo "demo: trelvo ended with status 0: every database updated, versions written, no failure left" ;;
  1) echo "demo: trelvo ended with status 1: the update ran and the versions were written, but failures remain (the demo's intended ones; see README)" ;;
  2) echo "demo: trelvo ended with status 2: nothing was updated" ;;
  *) echo "demo: trelvo did not end by itself (status $status: killed or crashed). Start it again on the same"
     echo "demo: installation; it undoes what the run left behind and applies the rest, nothing twice:"
     echo "demo:   cd '$root' && TRELVO_REGISTRY_MACHINE_DIR='$TRELVO_REGISTRY_MACHINE_DIR' TRELVO_REGISTRY_USER_DIR='$TRELVO_REGISTRY_USER_DIR' '$program' -A -D '$ext'" ;;
esac
echo "demo: 'bash scripts/demo.sh --window' opens the program on the same installation"
