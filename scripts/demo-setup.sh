#!/usr/bin/env bash
# Lays out the demo installation from scratch on the private Firebird server: the
# catalogue behind the alias VuvuraZOR, three company databases listed in it, each at the
# state its last change in the catalogue says, and a fresh copy of the external folder
# (demo/ext: the Config and Firma scripts, trigger and procedure sources) in .demo/ext,
# which the program works on. Existing demo databases and the copy are replaced.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/firebird.sh" start
eval "$(bash "$repo/scripts/firebird.sh" env)"
data=$TRELVO_FB_DATA
server=$TRELVO_FB_SERVER
export ISC_USER=SYSDBA ISC_PASSWORD=$TRELVO_FB_PASSWORD
src=$repo/demo/ext
ext=$repo/.demo/ext

# isql reads standard input as UTF-8 text; the server stores it in the databases' WIN1250.
isql() { /usr/bin/isql-fb -q -b -ch UTF8 "$@"; }
# A source file of the external folder as isql reads it (SET TERM and ^ included).
source_sql() { iconv -f CP1250 -t UTF-8 "$src/$1" | tr -d '\r'; }

create_db() { # file
  rm -f "$1"
  isql <<SQL
create database '$server:$1' page_size 4096 default character set WIN1250;
commit;
SQL
}

# The external folder the program reads; the operator may edit the copy (the failed
# trigger's source, for instance) without touching the repository.
rm -rf "$ext"
mkdir -p "$(dirname "$ext")"
cp -r "$src" "$ext"

# The catalogue, itself at Config version 3.0.0.1 (01.03.2011)
create_db "$data/vuvurazor.fdb"
isql "$server:VuvuraZOR" <<SQL
create table ALIAS (IME varchar(35) not null primary key, STAZA varchar(255), LAST_UPD timestamp, VERSION varchar(15));
create table MODUL (ID integer not null primary key, NAZIV varchar(40), VERZIJA varchar(15), LAST_UPD timestamp);
create table PARAMETRI (NAZIV varchar(40) not null primary key, VREDNOST varchar(255));
create table KORISNICI (ID integer not null primary key, IME varchar(30), AKTIVAN smallint default 1);
create generator GEN_KORISNICI_ID;
commit;
insert into MODUL (ID, NAZIV, VERZIJA, LAST_UPD) values (99, 'Config baza', '3.0.0.1', '2011-03-01 10:00:00');
insert into ALIAS (IME, STAZA, LAST_UPD, VERSION) values ('FIRMA_BEOGRAD', '$server:$data/firma_beograd.fdb', '2011-04-20 09:30:00', '3.0.1.0');
insert into ALIAS (IME, STAZA, LAST_UPD, VERSION) values ('FIRMA_NIS', '$server:$data/firma_nis.fdb', null, null);
insert into ALIAS (IME, STAZA, LAST_UPD, VERSION) values ('FIRMA_NOVI_SAD', '$server:$data/firma_novi_sad.fdb', '2012-09-10 12:00:00', '3.0.2.0');
insert into PARAMETRI (NAZIV, VREDNOST) values ('custid', 'DEMO');
commit;
SQL
source_sql "Trigeri/Produkcija/Config/KORISNICI_BI.txt" | isql "$server:VuvuraZOR"

# Every company database keeps its version in PARAMETRI, its own name in FIRMA (the
# checklist of the script messages prints the name of the first company of the catalogue)
# and its users' accounts in NALOZI, which the procedure OTVORINALOGENABAZI opens
# ("Otvori naloge na izabranim bazama"). On FIRMA_NOVI_SAD the procedure fails on purpose.
# FIRMA_NIS is new: it has nothing of the scripts yet and no recorded change, so the update
# gives it every version from the first.
company_db() { # file name procedure-body
  create_db "$data/$1.fdb"
  isql "$server:$data/$1.fdb" <<SQL
create table PARAMETRI (NAZIV varchar(40) not null primary key, VREDNOST varchar(255));
create table FIRMA (NAZIV varchar(50));
create table NALOZI (KORISNIK varchar(20) not null primary key, OTVOREN smallint default 0, OTVOREN_U timestamp);
create exception NALOZI_ZAKLJUCANI 'Demo: nalozi na ovoj bazi su namerno zaključani, otvaranje naloga ne uspeva';
commit;
insert into PARAMETRI (NAZIV, VREDNOST) values ('db_version', null);
insert into FIRMA (NAZIV) values ('$2');
insert into NALOZI (KORISNIK) values ('ana');
insert into NALOZI (KORISNIK) values ('marko');
commit;
set term ^ ;
create procedure OTVORINALOGENABAZI
as
begin
  update NALOZI set OTVOREN = 1, OTVOREN_U = current_timestamp;
$3
end
^
set term ; ^
commit;
SQL
}
company_db firma_beograd "Trgovina Beograd d.o.o." ""
company_db firma_nis "Trgovina Niš d.o.o." ""
company_db firma_novi_sad "Trgovina Novi Sad d.o.o." "  exception NALOZI_ZAKLJUCANI;"

# Beograd and Novi Sad hold what the Firma script's versions up to theirs create.
v3001() {
  cat <<'SQL'
create table ARTIKLI (ID integer not null primary key, SIFRA varchar(20), NAZIV varchar(60));
create table PARTNERI (ID integer not null primary key, NAZIV varchar(80), PIB varchar(13));
create generator GEN_ARTIKLI_ID;
commit;
insert into ARTIKLI (ID, SIFRA, NAZIV) values (1, 'A-001', ' Šraf M6');
insert into ARTIKLI (ID, SIFRA, NAZIV) values (2, 'A-002', 'Čekić');
insert into PARTNERI (ID, NAZIV, PIB) values (1, 'Đorđević d.o.o.', '100200300');
commit;
SQL
}
v3010() {
  cat <<'SQL'
alter table ARTIKLI add CENA numeric(15,2);
alter table ARTIKLI add JM varchar(5);
commit;
SQL
  source_sql "Izmene na bazi/jedinice_mere.inc"
  echo "commit;"
  source_sql "Trigeri/Produkcija/Firma/ARTIKLI_BI.txt"
}
v3020() {
  cat <<'SQL'
create table DOKUMENTI (ID integer not null primary key, BROJ varchar(20), DATUM date, PARTNER_ID integer, IZNOS numeric(15,2));
create generator GEN_DOKUMENTI_ID;
commit;
SQL
  source_sql "Procedure/Produkcija/PREBROJ_ARTIKLE.txt"
  source_sql "Procedure/Produkcija/STANJE_PARTNERA.txt"
  source_sql "Trigeri/Produkcija/Firma/DOKUMENTI_BI.txt"
}
{ v3001; v3010; } | isql "$server:$data/firma_beograd.fdb"
{ v3001; v3010; v3020; } | isql "$server:$data/firma_novi_sad.fdb"

echo "demo: catalogue $server:VuvuraZOR with 3 company databases in $data"
echo "demo: external folder $ext (a fresh copy of demo/ext)"
