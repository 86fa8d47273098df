#!/usr/bin/env bash
# The demo installation builds on the private server, its scripts load without errors, and
# the unattended update of it fails exactly where the demo means it to: the statement on
# the missing table STARI_CENOVNIK and the trigger PARTNERI_BU, on each company database.
# The scripts carry messages, and the company databases what opening accounts needs.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cli=$1
program=${2:-}
bash "$repo/scripts/demo-setup.sh" >/dev/null
eval "$(bash "$repo/scripts/firebird.sh" env)"
export ISC_USER=SYSDBA ISC_PASSWORD=$TRELVO_FB_PASSWORD
isql() { /usr/bin/isql-fb -q -b "$@"; }
rows=$(printf 'select count(*) from ALIAS;\n' | isql "$TRELVO_FB_SERVER:VuvuraZOR" | tr -dc '0-9')
[ "$rows" = 3 ] || { echo "catalogue lists $rows databases, expected 3"; exit 1; }
ext=$repo/.demo/ext
cd "$repo"
checked=$("$cli" check --config "$ext/Izmene na bazi/UputstvoConfig_DEZ.txt" --firma "$ext/Izmene na bazi/UputstvoBaza_DEZ.txt" --ext "$ext")
echo "$checked"
# The scripts carry messages for the operator ("Učitaj script" shows them).
grep -qx 'MessageList: 6' <<<"$checked" || { echo "expected 6 messages in the demo scripts"; exit 1; }

# Every company database names its company and opens its accounts, except FIRMA_NOVI_SAD,
# whose procedure fails on purpose. Rolled back: the demo stays as it was laid out.
data=$TRELVO_FB_DATA
for db in firma_beograd firma_nis firma_novi_sad; do
  name=$(printf 'set heading off;\nselect NAZIV from FIRMA;\n' | isql -ch UTF8 "$TRELVO_FB_SERVER:$data/$db.fdb" | grep -v '^\s*$' | head -n1)
  case "$name" in *Trgovina*) ;; *) echo "$db: no company name in FIRMA"; exit 1 ;; esac
  status=0
  printf 'execute procedure OTVORINALOGENABAZI;\nrollback;\n' | isql "$TRELVO_FB_SERVER:$data/$db.fdb" >/dev/null 2>&1 || status=$?
  if [ "$db" = firma_novi_sad ]; then
    [ "$status" != 0 ] || { echo "$db: OTVORINALOGENABAZI should fail"; exit 1; }
  else
    [ "$status" = 0 ] || { echo "$db: OTVORINALOGENABAZI failed"; exit 1; }
  fi
done

[ -n "$program" ] || exit 0
# The program runs from a copy, so that its settings file and folder Log stay out of the build.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/trelvo"
export TRELVO_REGISTRY_MACHINE_DIR=$work/registry/machine TRELVO_REGISTRY_USER_DIR=$work/registry/user
"$cli" server --name "$TRELVO_FB_SERVER" >/dev/null 2>&1
printf '%s\n' "$TRELVO_FB_PASSWORD" | "$cli" server --password-stdin >/dev/null
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TMPDIR="$work" "$work/trelvo" -A -D "$ext" >"$work/out" 2>&1 || status=$?
[ "$status" = 1 ] || { cat "$work/out"; echo "unattended demo run ended with $status, expected 1"; exit 1; }

log=$(ls "$work"/Log/*_log.txt)
# Failure rows of a statement ("(n) - " after the time), one line each.
failures=$(iconv -f CP1250 -t UTF-8 "$log" | tr -d '\r' | grep -cE '^2,[0-9]+,[0-9.]+ [0-9:]+: \([0-9]+\) - ' || true)
text=$(iconv -f CP1250 -t UTF-8 "$log")
count() { grep -o "$1" <<<"$text" | wc -l; }
[ "$failures" = 6 ] || { echo "$text"; echo "$failures failure rows, expected 6"; exit 1; }
[ "$(count 'Table STARI_CENOVNIK does not exist')" = 3 ] || { echo "$text"; exit 1; }
[ "$(count 'Column unknown NEW.MATICNI_BR')" = 6 ] || { echo "$text"; exit 1; }
versions=$(printf 'select count(*) from ALIAS where VERSION = '"'"'3.0.3.0'"'"';\n' | isql "$TRELVO_FB_SERVER:VuvuraZOR" | tr -dc '0-9')
[ "$versions" = 3 ] || { echo "$versions company databases at 3.0.3.0, expected 3"; exit 1; }
echo "demo: unattended run as expected"
