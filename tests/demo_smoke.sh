#!/usr/bin/env bash
# The demo installation builds on the private server and its scripts load without errors.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cli=$1
bash "$repo/scripts/demo-setup.sh" >/dev/null
eval "$(bash "$repo/scripts/firebird.sh" env)"
rows=$(printf 'select count(*) from ALIAS;\n' |
  ISC_USER=SYSDBA ISC_PASSWORD=$TRELVO_FB_PASSWORD /usr/bin/isql-fb -q -b "$TRELVO_FB_SERVER:VuvuraZOR" | tr -dc '0-9')
[ "$rows" = 3 ] || { echo "catalogue lists $rows databases, expected 3"; exit 1; }
ext=$repo/demo/ext
cd "$repo"
"$cli" check --config "$ext/Izmene na bazi/UputstvoConfig_DEZ.txt" --firma "$ext/Izmene na bazi/UputstvoBaza_DEZ.txt" --ext "$ext"
