// The whole unattended program on an installation like a customer's, against its floor.
//
// The program: "trelvo -A -D folder" as a process, as the night job starts it, on a machine
// without a display: start, catalogue, scripts, the copy with the server stopped, blocking,
// every database, re-execution of what failed, stamping, the log file. The installation: a
// catalogue behind the alias VuvuraZOR and company databases of some 34 MB each (200,000
// rows in ARTIKLI), each given 143 statements: DDL, three indexes on the large table, an
// UPDATE of all its rows, procedures, triggers, procedure calls and three failures (two DDL
// statements and a trigger, which is executed again and fails again).
//
// The floor: what a person with the Firebird tools would do for the same result:
//   the server stopped (the processes gone), every database (the catalogue too) copied
//   beside itself with cp and the copies synced, the server started (polled until it answers), then ONE isql-fb
//   process fed the same statements in the same pass order, each with a COMMIT of its own,
//   one CONNECT per database, the failed trigger executed again at the end of its
//   database's pass, then the same stamping statements (one CONNECT to the catalogue, one
//   to each company database).
// The floor leaves out what the program does beyond that: reading the catalogue before the
// run, blocking and unblocking access, the statement record, the journal, the log file.
//
// The phases are told apart by the program's lines on standard error (a database started,
// finished) and by lines of the floor's isql input that print the clock (SHELL date, some
// 2 ms each, eight of them).
//
// Pairs (program, floor) are interleaved and alternate which goes first; each gets fresh
// copies of the same databases (and, unless --first-run, a previous night's copy beside
// each, as the night job finds them).
//
//   eval "$(bash scripts/firebird.sh env)"
//   build/bench/bench_fleet [--reps N] [--databases N] [--rows N] [--first-run] [--keep]
//
// Goal: program / floor <= 1.05 (median of the pairs' ratios).

#include "BenchUtil.h"

#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbServices.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "platform/Cp1250.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>

#ifndef TRELVO_PROGRAM_PATH
#define TRELVO_PROGRAM_PATH ""
#endif
#ifndef TRELVO_CLI_PATH
#define TRELVO_CLI_PATH ""
#endif

namespace {

// The work folder, removed when a check fails (it holds some hundred MB of databases).
QString g_workToRemove;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_fleet: %s\n", qPrintable(what));
    if (!g_workToRemove.isEmpty())
        QDir(g_workToRemove).removeRecursively();
    std::exit(1);
}

struct Server {
    QString name;     // localhost/3065
    QString password;
    QString data;     // a folder the server may create databases in
    QString root;     // the private instance's root: its processes carry FIREBIRD=<root>
    QString connection(const QString &file) const { return name + QLatin1Char(':') + file; }
};

Server serverFromEnvironment()
{
    Server s{qEnvironmentVariable("TRELVO_FB_SERVER"), qEnvironmentVariable("TRELVO_FB_PASSWORD"),
             qEnvironmentVariable("TRELVO_FB_DATA"), qEnvironmentVariable("TRELVO_FB_ROOT")};
    if (s.name.isEmpty() || s.data.isEmpty() || s.root.isEmpty()) {
        std::fprintf(stderr, "start the private server first: eval \"$(bash scripts/firebird.sh env)\"\n");
        std::exit(2);
    }
    return s;
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU seconds of the children waited for so far (the program, isql, cp, ...), in ms.
double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// ---------------------------------------------------------------------------------------
// The installation's scripts: one list of statements per version, from which both the
// script files and the floor's isql input are written.

struct SourceObject {
    QString name;
    QString text;     // the source file as it lies in the external folder (SET TERM, ^)
    bool fails = false;
};

struct Version {
    QString date;     // dd.MM.yyyy
    QString title;
    QString number;
    QStringList ddl;  // one statement a line, each ending in ';'
    QStringList procedures, triggers, calls;
};

struct Script {
    QString heading;
    QList<Version> versions;
    QList<SourceObject> procedures, triggers;
    QString folderKind;  // Config or Firma: the folder of its triggers

    int statementCount() const
    {
        int n = 0;
        for (const Version &v : versions)
            n += int(v.ddl.size() + v.procedures.size() + v.triggers.size() + v.calls.size());
        return n;
    }
    const SourceObject *source(const QString &name, bool trigger) const
    {
        for (const SourceObject &s : trigger ? triggers : procedures)
            if (s.name == name)
                return &s;
        return nullptr;
    }
    QString lastVersion() const { return versions.last().number; }
    QString lastDate() const { return versions.last().date; }
};

QString psql(const QString &body)
{
    return QStringLiteral("SET TERM ^ ;\n") + body + QStringLiteral("\n^\nSET TERM ; ^\n");
}

Script configScript()
{
    Script s;
    s.heading = QStringLiteral("Config");
    s.folderKind = QStringLiteral("Config");
    Version v1{QStringLiteral("01.02.2011"), QStringLiteral("Korisnici"), QStringLiteral("3.0.0.2"), {}, {}, {}, {}};
    v1.ddl << QStringLiteral("CREATE TABLE KORISNICI (ID INTEGER NOT NULL PRIMARY KEY, IME VARCHAR(30), AKTIVAN SMALLINT DEFAULT 1);")
           << QStringLiteral("CREATE SEQUENCE GEN_KORISNICI_ID;");
    const QStringList names{QStringLiteral("ana"), QStringLiteral("marko"), QStringLiteral("đorđe"),
                            QStringLiteral("šime"), QStringLiteral("čedomir")};
    for (int i = 0; i < names.size(); ++i)
        v1.ddl << QStringLiteral("INSERT INTO KORISNICI (ID, IME) VALUES (%1, '%2');").arg(i + 1).arg(names[i]);
    v1.ddl << QStringLiteral("ALTER TABLE PARAMETRI ADD OPIS VARCHAR(80);");
    v1.triggers << QStringLiteral("KORISNICI_BI");
    s.versions << v1;
    s.triggers << SourceObject{QStringLiteral("KORISNICI_BI"),
                               psql(QStringLiteral("CREATE OR ALTER TRIGGER KORISNICI_BI FOR KORISNICI ACTIVE BEFORE INSERT POSITION 0\n"
                                                   "AS\nBEGIN\n  IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR GEN_KORISNICI_ID;\nEND")),
                               false};
    return s;
}

Script firmaScript()
{
    Script s;
    s.heading = QStringLiteral("Firma");
    s.folderKind = QStringLiteral("Firma");
    const QStringList towns{QStringLiteral("Beograd"), QStringLiteral("Niš"), QStringLiteral("Čačak"),
                            QStringLiteral("Šabac"), QStringLiteral("Požarevac"), QStringLiteral("Užice")};

    Version v1{QStringLiteral("01.02.2011"), QStringLiteral("Dokumenti i partneri"), QStringLiteral("3.0.1.0"), {}, {}, {}, {}};
    v1.ddl << QStringLiteral("CREATE TABLE PARTNERI (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(80), PIB VARCHAR(13), MESTO VARCHAR(40));")
           << QStringLiteral("CREATE TABLE DOKUMENTI (ID INTEGER NOT NULL PRIMARY KEY, BROJ VARCHAR(20), DATUM DATE, "
                             "PARTNER_ID INTEGER REFERENCES PARTNERI (ID), IZNOS NUMERIC(15,2));")
           << QStringLiteral("CREATE TABLE STAVKE (ID INTEGER NOT NULL PRIMARY KEY, DOKUMENT_ID INTEGER NOT NULL REFERENCES "
                             "DOKUMENTI (ID), ARTIKAL_ID INTEGER NOT NULL REFERENCES ARTIKLI (ID), KOLICINA NUMERIC(15,3), "
                             "CENA NUMERIC(15,2));")
           << QStringLiteral("CREATE SEQUENCE GEN_DOKUMENTI_ID;")
           << QStringLiteral("CREATE SEQUENCE GEN_STAVKE_ID;")
           << QStringLiteral("ALTER TABLE ARTIKLI ADD JM VARCHAR(5);")
           << QStringLiteral("ALTER TABLE ARTIKLI ADD AKTIVAN SMALLINT DEFAULT 1;")
           << QStringLiteral("CREATE INDEX ARTIKLI_NAZIV ON ARTIKLI (NAZIV);")
           << QStringLiteral("CREATE INDEX ARTIKLI_CENA ON ARTIKLI (CENA);");
    for (int i = 1; i <= 51; ++i)
        v1.ddl << QStringLiteral("INSERT INTO PARTNERI (ID, NAZIV, PIB, MESTO) VALUES (%1, 'Partner %1 d.o.o.', '%2', '%3');")
                      .arg(i)
                      .arg(100000000 + i * 7919)
                      .arg(towns[i % towns.size()]);
    // Fails: the table does not exist in any company database.
    v1.ddl << QStringLiteral("ALTER TABLE NEPOSTOJECA ADD X INTEGER;");
    v1.procedures << QStringLiteral("P_PREBROJ_ARTIKLE") << QStringLiteral("P_STANJE_PARTNERA");
    v1.triggers << QStringLiteral("DOKUMENTI_BI") << QStringLiteral("STAVKE_BI");
    s.versions << v1;

    Version v2{QStringLiteral("01.03.2011"), QStringLiteral("Šifarnici"), QStringLiteral("3.0.2.0"), {}, {}, {}, {}};
    v2.ddl << QStringLiteral("CREATE TABLE JEDINICE_MERE (SIFRA VARCHAR(5) NOT NULL PRIMARY KEY, NAZIV VARCHAR(40));")
           << QStringLiteral("INSERT INTO JEDINICE_MERE (SIFRA, NAZIV) VALUES ('kom', 'komad');");
    for (int i = 1; i < 30; ++i)
        v2.ddl << QStringLiteral("INSERT INTO JEDINICE_MERE (SIFRA, NAZIV) VALUES ('j%1', 'jedinica mere %1');").arg(i);
    // Fails: the key is there already.
    v2.ddl << QStringLiteral("INSERT INTO JEDINICE_MERE (SIFRA, NAZIV) VALUES ('kom', 'još jedan komad');");
    v2.ddl << QStringLiteral("CREATE TABLE KURSNA_LISTA (DATUM DATE NOT NULL, VALUTA VARCHAR(3) NOT NULL, KURS NUMERIC(15,4), "
                             "CONSTRAINT PK_KURSNA_LISTA PRIMARY KEY (DATUM, VALUTA));");
    for (int i = 0; i < 30; ++i)
        v2.ddl << QStringLiteral("INSERT INTO KURSNA_LISTA (DATUM, VALUTA, KURS) VALUES ('%1', '%2', %3);")
                      .arg(QDate(2011, 2, 1).addDays(i / 3).toString(QStringLiteral("yyyy-MM-dd")))
                      .arg(QStringList{QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("CHF")}[i % 3])
                      .arg(100 + i * 0.25, 0, 'f', 4);
    v2.ddl << QStringLiteral("CREATE INDEX DOKUMENTI_DATUM ON DOKUMENTI (DATUM);")
           << QStringLiteral("ALTER TABLE ARTIKLI ADD CONSTRAINT FK_ARTIKLI_JM FOREIGN KEY (JM) REFERENCES JEDINICE_MERE (SIFRA);");
    v2.procedures << QStringLiteral("P_NOVI_DOKUMENT");
    v2.triggers << QStringLiteral("ARTIKLI_BU") << QStringLiteral("LOS_BI");
    v2.calls << QStringLiteral("P_PREBROJ_ARTIKLE");
    s.versions << v2;

    Version v3{QStringLiteral("01.04.2011"), QStringLiteral("Cenovnici"), QStringLiteral("3.0.3.0"), {}, {}, {}, {}};
    v3.ddl << QStringLiteral("ALTER TABLE ARTIKLI ADD CENA_VP NUMERIC(15,2);")
           << QStringLiteral("CREATE TABLE CENOVNICI (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), VAZI_OD DATE);");
    for (int i = 1; i <= 3; ++i)
        v3.ddl << QStringLiteral("INSERT INTO CENOVNICI (ID, NAZIV, VAZI_OD) VALUES (%1, 'Cenovnik %1', '2011-04-0%1');").arg(i);
    v3.ddl << QStringLiteral("CREATE VIEW V_ARTIKLI_AKTIVNI AS SELECT ID, SIFRA, NAZIV, CENA FROM ARTIKLI WHERE AKTIVAN = 1;")
           << QStringLiteral("GRANT SELECT ON V_ARTIKLI_AKTIVNI TO PUBLIC;")
           // After the indexes: nothing of the run reads the whole table again, so that the
           // old versions it leaves are collected in the background in both runs alike,
           // never in the middle of one run's statement by chance of timing.
           << QStringLiteral("UPDATE ARTIKLI SET CENA = CENA * 1.2, JM = 'kom', AKTIVAN = 1;");
    v3.calls << QStringLiteral("P_STANJE_PARTNERA");
    s.versions << v3;

    s.procedures
        << SourceObject{QStringLiteral("P_PREBROJ_ARTIKLE"),
                        psql(QStringLiteral("CREATE OR ALTER PROCEDURE P_PREBROJ_ARTIKLE RETURNS (N INTEGER)\nAS\nBEGIN\n"
                                            "  SELECT COUNT(*) FROM ARTIKLI WHERE ID BETWEEN 1 AND 1000 INTO :N;\nEND")),
                        false}
        << SourceObject{QStringLiteral("P_STANJE_PARTNERA"),
                        psql(QStringLiteral("CREATE OR ALTER PROCEDURE P_STANJE_PARTNERA RETURNS (N INTEGER, IZNOS NUMERIC(15,2))\n"
                                            "AS\nBEGIN\n  SELECT COUNT(*), SUM(IZNOS) FROM DOKUMENTI INTO :N, :IZNOS;\nEND")),
                        false}
        << SourceObject{QStringLiteral("P_NOVI_DOKUMENT"),
                        psql(QStringLiteral("CREATE OR ALTER PROCEDURE P_NOVI_DOKUMENT (PARTNER INTEGER, BROJ VARCHAR(20))\n"
                                            "RETURNS (ID INTEGER)\nAS\nBEGIN\n  ID = NEXT VALUE FOR GEN_DOKUMENTI_ID;\n"
                                            "  INSERT INTO DOKUMENTI (ID, BROJ, DATUM, PARTNER_ID, IZNOS)\n"
                                            "    VALUES (:ID, :BROJ, CURRENT_DATE, :PARTNER, 0);\nEND")),
                        false};
    s.triggers
        << SourceObject{QStringLiteral("DOKUMENTI_BI"),
                        psql(QStringLiteral("CREATE OR ALTER TRIGGER DOKUMENTI_BI FOR DOKUMENTI ACTIVE BEFORE INSERT POSITION 0\n"
                                            "AS\nBEGIN\n  IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR GEN_DOKUMENTI_ID;\nEND")),
                        false}
        << SourceObject{QStringLiteral("STAVKE_BI"),
                        psql(QStringLiteral("CREATE OR ALTER TRIGGER STAVKE_BI FOR STAVKE ACTIVE BEFORE INSERT POSITION 0\n"
                                            "AS\nBEGIN\n  IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR GEN_STAVKE_ID;\n"
                                            "  IF (NEW.CENA IS NULL) THEN\n"
                                            "    SELECT CENA FROM ARTIKLI WHERE ID = NEW.ARTIKAL_ID INTO NEW.CENA;\nEND")),
                        false}
        << SourceObject{QStringLiteral("ARTIKLI_BU"),
                        psql(QStringLiteral("CREATE OR ALTER TRIGGER ARTIKLI_BU FOR ARTIKLI ACTIVE BEFORE UPDATE POSITION 0\n"
                                            "AS\nBEGIN\n  IF (NEW.CENA_VP IS NULL) THEN NEW.CENA_VP = NEW.CENA;\nEND")),
                        false}
        // Fails on every database: the table is not there, not even when executed again.
        << SourceObject{QStringLiteral("LOS_BI"),
                        psql(QStringLiteral("CREATE OR ALTER TRIGGER LOS_BI FOR NEMA_TABELE ACTIVE BEFORE INSERT POSITION 0\n"
                                            "AS\nBEGIN\nEND")),
                        true};
    return s;
}

int failingStatements(const Script &s)
{
    int n = 0;
    for (const Version &v : s.versions)
        for (const QString &d : v.ddl)
            n += d.contains(QLatin1String("NEPOSTOJECA")) || d.contains(QStringLiteral("još jedan")) ? 1 : 0;
    for (const SourceObject &o : s.procedures + s.triggers)
        n += o.fails ? 1 : 0;
    return n;
}

// Windows-1250 text; with CR LF line ends as the installation's files have them, with LF
// for isql.
void writeFile(const QString &path, const QString &text, bool crlf = true)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("cannot write ") + path);
    QString out = text;
    if (crlf)
        out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    f.write(Cp1250::encode(out));
}

// The script file and the sources of its objects, as the external folder holds them.
void writeScript(const QString &ext, const QString &file, const Script &s)
{
    QString text = s.heading + QLatin1Char('\n');
    for (const Version &v : s.versions) {
        text += QStringLiteral("/**%1 - %2*/\n/*Verz:%3\n").arg(v.date, v.title, v.number);
        text += QStringLiteral("//begin\n") + v.ddl.join(QLatin1Char('\n')) + QStringLiteral("\n//end\n");
        if (!v.procedures.isEmpty())
            text += QStringLiteral("/*Proc:") + v.procedures.join(QStringLiteral(", ")) + QStringLiteral(";\n");
        if (!v.triggers.isEmpty())
            text += QStringLiteral("/*Trig:") + v.triggers.join(QStringLiteral(", ")) + QStringLiteral(";\n");
        if (!v.calls.isEmpty())
            text += QStringLiteral("/*ExProc:") + v.calls.join(QStringLiteral(", ")) + QStringLiteral(";\n");
        text += QStringLiteral("/**end\n");
    }
    writeFile(ext + QStringLiteral("/Izmene na bazi/") + file, text);
    for (const SourceObject &o : s.procedures)
        writeFile(ext + QStringLiteral("/Procedure/Produkcija/") + o.name + QStringLiteral(".txt"), o.text);
    for (const SourceObject &o : s.triggers)
        writeFile(ext + QStringLiteral("/Trigeri/Produkcija/") + s.folderKind + QLatin1Char('/') + o.name
                      + QStringLiteral(".txt"),
                  o.text);
}

// The statements of one database for isql: the passes in the program's order, each
// statement committed on its own, then the objects that failed executed once more.
QString floorStatements(const Script &s)
{
    QString out;
    for (const Version &v : s.versions)
        for (const QString &d : v.ddl)
            out += d + QStringLiteral("\nCOMMIT;\n");
    for (const Version &v : s.versions)
        for (const QString &p : v.procedures)
            out += s.source(p, false)->text + QStringLiteral("COMMIT;\n");
    for (const Version &v : s.versions)
        for (const QString &t : v.triggers)
            out += s.source(t, true)->text + QStringLiteral("COMMIT;\n");
    for (const Version &v : s.versions)
        for (const QString &c : v.calls)
            out += QStringLiteral("EXECUTE PROCEDURE ") + c + QStringLiteral(";\nCOMMIT;\n");
    for (const SourceObject &o : s.procedures + s.triggers)
        if (o.fails)
            out += o.text + QStringLiteral("COMMIT;\n");
    return out;
}

QString sqlText(const QString &v)
{
    QString t = v;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// ---------------------------------------------------------------------------------------
// Databases

void exec(const QString &connection, const QString &password, const QStringList &statements)
{
    FbAttachment a;
    a.attach(connection, password);
    for (const QString &sql : statements) {
        FbTransaction tr(a);
        FbStatement st(a);
        st.executeScript(tr, sql);
        tr.commit();
    }
    a.detach();
}

QStringList column(const QString &connection, const QString &password, const QString &sql)
{
    FbAttachment a;
    a.attach(connection, password);
    QStringList out;
    {
        FbTransaction tr(a);
        FbStatement q(a);
        q.open(tr, sql);
        while (q.next())
            out << q.value(0).toString().trimmed();
        q.close();
        tr.commit();
    }
    a.detach();
    return out;
}

void createDatabase(const Server &server, const QString &connection)
{
    FbAttachment a;
    a.createDatabase(connection, server.password);
    a.detach();
}

// A company database as installations keep it: its version in PARAMETRI, its name in
// FIRMA, and a large ARTIKLI.
void createTemplate(const Server &server, const QString &file, int rows)
{
    const QString c = server.connection(file);
    QFile::remove(file);
    createDatabase(server, c);
    exec(c, server.password,
         {QStringLiteral("CREATE TABLE PARAMETRI (NAZIV VARCHAR(40) NOT NULL PRIMARY KEY, VREDNOST VARCHAR(255))"),
          QStringLiteral("CREATE TABLE FIRMA (NAZIV VARCHAR(50))"),
          QStringLiteral("CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY, SIFRA VARCHAR(20), NAZIV VARCHAR(100), "
                         "OPIS VARCHAR(60), CENA NUMERIC(15,2))"),
          QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('db_version', '3.0.0.0')"),
          QStringLiteral("INSERT INTO FIRMA (NAZIV) VALUES ('Trgovina d.o.o.')")});
    QStringList fills;
    for (int from = 0; from < rows; from += 50000)
        fills << QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I < %2) DO BEGIN "
                                "INSERT INTO ARTIKLI VALUES (:I, 'A-' || LPAD(CAST(:I AS VARCHAR(10)), 7, '0'), "
                                "'Artikal ' || :I || ' ' || UUID_TO_CHAR(GEN_UUID()) || ' ' || MOD(CAST(:I AS BIGINT) * 7919, 100003), "
                                "'opis ' || LEFT(UUID_TO_CHAR(GEN_UUID()), 8), MOD(:I * 31, 10007) / 7.0); I = I + 1; END END")
                     .arg(from)
                     .arg(qMin(rows, from + 50000));
    exec(c, server.password, fills);
}

// A catalogue: ALIAS, MODUL (row 99, the catalogue's own last change) and PARAMETRI.
void createCatalogue(const Server &server, const QString &connection, const QStringList &aliases,
                     const QStringList &companies)
{
    createDatabase(server, connection);
    exec(connection, server.password,
         {QStringLiteral("CREATE TABLE ALIAS (IME VARCHAR(35) NOT NULL PRIMARY KEY, STAZA VARCHAR(255), "
                         "LAST_UPD TIMESTAMP, VERSION VARCHAR(15))"),
          QStringLiteral("CREATE TABLE MODUL (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), VERZIJA VARCHAR(15), "
                         "LAST_UPD TIMESTAMP)"),
          QStringLiteral("CREATE TABLE PARAMETRI (NAZIV VARCHAR(40) NOT NULL PRIMARY KEY, VREDNOST VARCHAR(255))")});
    QStringList rows{QStringLiteral("INSERT INTO MODUL (ID, NAZIV, VERZIJA, LAST_UPD) VALUES (99, 'Config baza', "
                                    "'3.0.0.1', '2011-01-01 10:00:00')"),
                     QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('custid', 'BENCH')")};
    for (int i = 0; i < aliases.size(); ++i)
        rows << QStringLiteral("INSERT INTO ALIAS (IME, STAZA, LAST_UPD, VERSION) VALUES (%1, %2, '2011-01-01 09:00:00', "
                               "'3.0.0.0')")
                    .arg(sqlText(aliases[i]), sqlText(companies[i]));
    exec(connection, server.password, rows);
}

void dropIfThere(const Server &server, const QString &connection, const QString &file)
{
    try {
        FbAttachment old;
        old.attach(connection, server.password);
        old.dropDatabase();
    } catch (const FbError &) {
        // Not there.
    }
    QFile::remove(file);
}

// What a run leaves in a company database and in the catalogue, to compare the program's
// result with the floor's: both must have done the same work.
QStringList snapshot(const Server &server, const QString &catalogue, const QString &company)
{
    QStringList out;
    const auto add = [&](const QString &what, const QString &db, const QString &sql) {
        for (const QString &v : column(db, server.password, sql))
            out << what + QLatin1Char(' ') + v;
    };
    add(QStringLiteral("relation"), company,
        QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 and "
                       "RDB$RELATION_NAME not starting with 'TRELVO_' order by 1"));
    add(QStringLiteral("field"), company,
        QStringLiteral("select trim(RDB$RELATION_NAME) || '.' || trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS "
                       "where RDB$SYSTEM_FLAG = 0 and RDB$RELATION_NAME not starting with 'TRELVO_' order by 1"));
    add(QStringLiteral("index"), company,
        QStringLiteral("select trim(RDB$INDEX_NAME) from RDB$INDICES where RDB$SYSTEM_FLAG = 0 and "
                       "RDB$RELATION_NAME not starting with 'TRELVO_' and RDB$INDEX_NAME not starting with 'RDB$' order by 1"));
    add(QStringLiteral("trigger"), company,
        QStringLiteral("select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS where RDB$SYSTEM_FLAG = 0 order by 1"));
    add(QStringLiteral("procedure"), company,
        QStringLiteral("select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES order by 1"));
    add(QStringLiteral("ARTIKLI"), company,
        QStringLiteral("select count(*) || ' ' || sum(CENA) || ' ' || sum(iif(JM = 'kom', 1, 0)) from ARTIKLI"));
    add(QStringLiteral("rows"), company,
        QStringLiteral("select (select count(*) from PARTNERI) || ' ' || (select count(*) from JEDINICE_MERE) || ' ' || "
                       "(select count(*) from KURSNA_LISTA) || ' ' || (select count(*) from CENOVNICI) from RDB$DATABASE"));
    add(QStringLiteral("db_version"), company,
        QStringLiteral("select VREDNOST from PARAMETRI where NAZIV = 'db_version'"));
    add(QStringLiteral("ALIAS"), catalogue,
        QStringLiteral("select trim(IME) || ' ' || coalesce(VERSION, '-') || ' ' || coalesce(cast(LAST_UPD as varchar(30)), '-') from ALIAS order by 1"));
    add(QStringLiteral("MODUL"), catalogue,
        QStringLiteral("select VERZIJA || ' ' || LAST_UPD from MODUL where ID = 99"));
    add(QStringLiteral("KORISNICI"), catalogue, QStringLiteral("select count(*) from KORISNICI"));
    return out;
}

// ---------------------------------------------------------------------------------------
// Processes

struct Finished {
    int exitCode = -1;
    bool normal = false;
    QByteArray out, err;
};

Finished runTool(const QString &program, const QStringList &args, const QProcessEnvironment &env = {},
                 const QString &workingDir = QString(), const QByteArray &input = QByteArray())
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(program, args);
    if (!p.waitForStarted(-1))
        fail(program + QStringLiteral(" does not start"));
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    return {p.exitCode(), p.exitStatus() == QProcess::NormalExit, p.readAllStandardOutput(), p.readAllStandardError()};
}

void mustRun(const QString &program, const QStringList &args)
{
    const Finished f = runTool(program, args);
    if (!f.normal || f.exitCode != 0)
        fail(program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(" failed: ") + QString::fromLocal8Bit(f.err));
}

// The processes of the private instance: the guardian and the server, known by their binary
// and FIREBIRD=<root> in their environment, as scripts/firebird.sh knows them.
QList<pid_t> instanceProcesses(const QString &root)
{
    QList<pid_t> pids;
    const QByteArray wanted = "FIREBIRD=" + QFile::encodeName(root);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const pid_t pid = pid_t(entry.toInt(&ok));
        if (!ok)
            continue;
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (exe != QLatin1String("/usr/sbin/fbguard") && exe != QLatin1String("/usr/sbin/firebird"))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray s = stat.readAll();
            const qsizetype close = s.lastIndexOf(')');
            if (close > 0 && s.mid(close + 2, 1) == "Z")
                continue; // a zombie holds nothing
        }
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        if (environ.readAll().split('\0').contains(wanted))
            pids << pid;
    }
    return pids;
}

bool isGuardian(pid_t pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == QLatin1String("/usr/sbin/fbguard");
}

// The floor's server stop: the guardian is told to end (it stops its server), then the
// processes are polled until gone.
void stopServer(const Server &server)
{
    const QList<pid_t> pids = instanceProcesses(server.root);
    for (pid_t pid : pids)
        if (isGuardian(pid))
            ::kill(pid, SIGTERM);
    QElapsedTimer t;
    t.start();
    while (!instanceProcesses(server.root).isEmpty()) {
        if (t.elapsed() > 30000)
            fail(QStringLiteral("the server does not stop"));
        QThread::msleep(2);
    }
}

// The floor's server start, as scripts/firebird.sh starts it; polled until it answers.
void startServer(const Server &server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), server.root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), server.root + QStringLiteral("/lock"));
    env.insert(QStringLiteral("FIREBIRD_TMP"), server.root + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("FIREBIRD_BOOT_BUILD"), QStringLiteral("1"));
    QFile::remove(server.root + QStringLiteral("/fbguard.pid"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(server.root);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("/usr/sbin/fbguard"),
            {QStringLiteral("-daemon"), QStringLiteral("-forever"), QStringLiteral("-pidfile"),
             server.root + QStringLiteral("/fbguard.pid")});
    p.waitForFinished(-1);
    QElapsedTimer t;
    t.start();
    while (!FbServices::ServerAnswers(server.name, server.password)) {
        if (t.elapsed() > 30000)
            fail(QStringLiteral("the server does not start"));
        QThread::msleep(5);
    }
}

// ---------------------------------------------------------------------------------------
// One installation on the server: the catalogue and the company databases.

struct Installation {
    QString folder;
    QString catalogueFile;       // the file behind the catalogue's connection
    QString catalogue;           // its connection string
    QStringList aliases, files;  // company databases
    QStringList companies;       // their connection strings
};

// Fresh copies of the template; with previous copies, a last night's copy beside each.
Installation makeInstallation(const Server &server, const QString &folder, const QString &template_, int databases,
                              bool previousCopies, const QString &catalogueFile, const QString &catalogue)
{
    Installation in;
    in.folder = folder;
    in.catalogueFile = catalogueFile;
    in.catalogue = catalogue;
    QDir().mkpath(folder);
    for (int i = 1; i <= databases; ++i) {
        in.aliases << QStringLiteral("FIRMA_%1").arg(i);
        in.files << QDir(folder).filePath(QStringLiteral("firma_%1.fdb").arg(i));
        in.companies << server.connection(in.files.last());
        mustRun(QStringLiteral("cp"), {template_, in.files.last()});
        if (previousCopies)
            mustRun(QStringLiteral("cp"), {template_, in.files.last() + QStringLiteral("_updcopy")});
    }
    dropIfThere(server, catalogue, catalogueFile);
    createCatalogue(server, catalogue, in.aliases, in.companies);
    return in;
}

void removeInstallation(const Installation &in)
{
    QDir(in.folder).removeRecursively();
}

// A line of the floor's isql input that prints the wall clock when isql reaches it, so
// that the floor's phases can be told apart (a shell and date, some 2 ms each).
QString marker(int n)
{
    return QStringLiteral("SHELL date '+@@%1 %s.%N';\n").arg(n);
}

// The floor's isql input for one installation: markers 0 (before the first CONNECT), 1
// (after the catalogue's own statements), 2.. (after each company database) and the last
// one after the stamping.
QString floorInput(const Server &server, const Installation &in, const Script &config, const Script &firma)
{
    const QString connect = QStringLiteral("CONNECT %1 USER 'SYSDBA' PASSWORD %2;\n");
    const QString pw = sqlText(server.password);
    QString sql = QStringLiteral("SET AUTODDL OFF;\n") + marker(0);
    sql += connect.arg(sqlText(in.catalogue), pw) + floorStatements(config) + marker(1);
    const QString statements = floorStatements(firma);
    int n = 2;
    for (const QString &c : in.companies)
        sql += connect.arg(sqlText(c), pw) + statements + marker(n++);
    // Stamping: the versions into the catalogue, each database's row committed on its own,
    // the list read again, and the version copied into every company database.
    sql += connect.arg(sqlText(in.catalogue), pw);
    sql += QStringLiteral("UPDATE MODUL SET VERZIJA = %1 WHERE ID=99;\nUPDATE MODUL SET LAST_UPD = %2 WHERE ID=99;\nCOMMIT;\n")
               .arg(sqlText(config.lastVersion()), sqlText(config.lastDate()));
    for (const QString &alias : in.aliases)
        sql += QStringLiteral("UPDATE ALIAS SET VERSION = %1 WHERE IME = %3;\nUPDATE ALIAS SET LAST_UPD = %2 WHERE IME = %3;\nCOMMIT;\n")
                   .arg(sqlText(firma.lastVersion()), sqlText(firma.lastDate()), sqlText(alias));
    sql += QStringLiteral("SELECT STAZA, VERSION FROM ALIAS WHERE VERSION IS NOT NULL;\nCOMMIT;\n");
    for (const QString &c : in.companies)
        sql += connect.arg(sqlText(c), pw)
            + QStringLiteral("UPDATE PARAMETRI SET VREDNOST = %1 WHERE NAZIV = 'db_version';\nCOMMIT;\n")
                  .arg(sqlText(firma.lastVersion()));
    return sql + marker(n);
}

QProcessEnvironment isqlEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    return env;
}

struct FloorRun {
    double ms = 0, stopMs = 0, copyMs = 0, startMs = 0, isqlMs = 0, cpuMs = 0;
    int failed = 0;
    // From the start of the floor to each marker isql passed.
    QList<double> markers;
};

qint64 wallNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

FloorRun runFloor(const Server &server, const Installation &in, const QString &input)
{
    FloorRun r;
    const double cpu = childrenCpuMs();
    QElapsedTimer total, step;
    const qint64 wallAtStart = wallNs();
    total.start();
    step.start();
    stopServer(server);
    r.stopMs = msSince(step);
    step.start();
    // Every database, the catalogue too: the program copies the file behind its alias.
    QStringList copies;
    for (const QString &f : QStringList{in.catalogueFile} + in.files) {
        copies << f + QStringLiteral("_updcopy");
        mustRun(QStringLiteral("cp"), {f, copies.last()});
    }
    mustRun(QStringLiteral("sync"), copies);
    r.copyMs = msSince(step);
    step.start();
    startServer(server);
    r.startMs = msSince(step);
    step.start();
    const Finished f = runTool(QStringLiteral("/usr/bin/isql-fb"),
                               {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1250"), QStringLiteral("-i"), input},
                               isqlEnvironment());
    r.isqlMs = msSince(step);
    r.ms = msSince(total);
    r.cpuMs = childrenCpuMs() - cpu;
    r.failed = int(f.err.count("Statement failed"));
    if (!f.normal)
        fail(QStringLiteral("isql ended abnormally: ") + QString::fromLocal8Bit(f.err));
    for (const QByteArray &line : f.out.split('\n')) {
        if (!line.startsWith("@@"))
            continue;
        const QList<QByteArray> parts = line.mid(2).split(' ');
        const int n = parts.value(0).toInt();
        const QList<QByteArray> secNs = parts.value(1).split('.');
        const qint64 at = secNs.value(0).toLongLong() * 1000000000 + secNs.value(1).toLongLong();
        if (n == r.markers.size())
            r.markers << double(at - wallAtStart) / 1e6;
    }
    return r;
}

// ---------------------------------------------------------------------------------------
// The program

struct ProgramRun {
    double ms = 0, cpuMs = 0;
    int exitCode = -1;
    QString err;
    // Milliseconds from the start to the standard-error lines that mark the run's steps:
    // its first line, each database started and finished (the catalogue first).
    double firstLine = -1;
    QList<double> started, finished;
};

struct Program {
    QString binary;    // the copy under <work>/bin: its log folder lies beside it
    QString work;
    QString ext;
    QString report;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A machine without a display, as the night job runs it.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("TRELVO_REGISTRY_MACHINE_DIR"), work + QStringLiteral("/registry/machine"));
        env.insert(QStringLiteral("TRELVO_REGISTRY_USER_DIR"), work + QStringLiteral("/registry/user"));
        env.insert(QStringLiteral("TMPDIR"), work + QStringLiteral("/tmp"));
        return env;
    }

    ProgramRun run() const
    {
        ProgramRun r;
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setWorkingDirectory(work);
        QElapsedTimer t;
        QByteArray pending;
        const auto onLine = [&](const QString &line, double at) {
            r.err += line + QLatin1Char('\n');
            if (r.firstLine < 0)
                r.firstLine = at;
            if (line.contains(QStringLiteral(" script, započet update")))
                r.started << at;
            else if (line.contains(QStringLiteral(" script, update završen")))
                r.finished << at;
        };
        QObject::connect(&p, &QProcess::readyReadStandardError, [&] {
            const double at = msSince(t);
            pending += p.readAllStandardError();
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                onLine(QString::fromUtf8(pending.left(nl)), at);
                pending.remove(0, nl + 1);
            }
        });
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        const double cpu = childrenCpuMs();
        t.start();
        p.start(binary, {QStringLiteral("-A"), QStringLiteral("-D"), ext, QStringLiteral("--report"), report});
        if (!p.waitForStarted(-1))
            fail(QStringLiteral("the program does not start"));
        if (p.state() != QProcess::NotRunning)
            loop.exec();
        r.ms = msSince(t);
        r.cpuMs = childrenCpuMs() - cpu;
        pending += p.readAllStandardError();
        if (!pending.isEmpty())
            onLine(QString::fromUtf8(pending), r.ms);
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }
};

// The program's report must show the run the floor is compared with: every database
// updated and stamped, the statements executed and failed as the scripts hold them.
void checkReport(const QString &file, const Script &firma, int databases)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no report ") + file);
    const QJsonObject r = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonArray dbs = r.value(QStringLiteral("databases")).toArray();
    if (dbs.size() != databases + 1)
        fail(QStringLiteral("the report lists %1 databases").arg(dbs.size()));
    for (const QJsonValue &v : dbs) {
        const QJsonObject d = v.toObject();
        const QString alias = d.value(QStringLiteral("alias")).toString();
        if (d.value(QStringLiteral("outcome")).toString() != QLatin1String("updated") || !d.value(QStringLiteral("stamped")).toBool())
            fail(alias + QStringLiteral(" was not updated and stamped"));
        if (alias == QLatin1String("VuvuraZOR"))
            continue;
        const QJsonObject st = d.value(QStringLiteral("statements")).toObject();
        int executed = 0, failed = 0;
        for (const QString &kind : {QStringLiteral("ddl"), QStringLiteral("procedure"), QStringLiteral("trigger"),
                                    QStringLiteral("execProcedure")}) {
            executed += st.value(QStringLiteral("executed")).toObject().value(kind).toInt();
            failed += st.value(QStringLiteral("failed")).toObject().value(kind).toInt();
        }
        if (executed + failed != firma.statementCount() || failed != failingStatements(firma))
            fail(QStringLiteral("%1: %2 statements executed and %3 failed, the script holds %4 of which %5 fail")
                     .arg(alias)
                     .arg(executed)
                     .arg(failed)
                     .arg(firma.statementCount())
                     .arg(failingStatements(firma)));
    }
}

// ---------------------------------------------------------------------------------------

// The isql process itself: its start alone, its start with the first attachment, and each
// further CONNECT within one process.
struct IsqlCosts {
    QList<double> bare, firstAttach, furtherConnect;
};

IsqlCosts measureIsql(const Server &server, const QString &work, const QString &connection, int reps)
{
    const QString pw = sqlText(server.password);
    const QString quit = work + QStringLiteral("/quit.sql");
    const QString one = work + QStringLiteral("/connect1.sql");
    const QString eleven = work + QStringLiteral("/connect11.sql");
    writeFile(quit, QStringLiteral("QUIT;\n"), false);
    const QString connect = QStringLiteral("CONNECT %1 USER 'SYSDBA' PASSWORD %2;\n").arg(sqlText(connection), pw);
    writeFile(one, connect + QStringLiteral("QUIT;\n"), false);
    writeFile(eleven, connect.repeated(11) + QStringLiteral("QUIT;\n"), false);
    IsqlCosts c;
    const auto timed = [&](const QString &input) {
        QElapsedTimer t;
        t.start();
        const Finished f = runTool(QStringLiteral("/usr/bin/isql-fb"),
                                   {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("WIN1250"), QStringLiteral("-i"), input},
                                   isqlEnvironment());
        if (!f.normal || f.exitCode != 0)
            fail(QStringLiteral("isql failed: ") + QString::fromLocal8Bit(f.err));
        return msSince(t);
    };
    for (int i = 0; i < reps; ++i) {
        c.bare << timed(quit);
        const double first = timed(one);
        c.firstAttach << first;
        c.furtherConnect << (timed(eleven) - first) / 10;
    }
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int reps = 5, databases = 5, rows = 200000;
    bool previousCopies = true, keep = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--reps") && hasValue) reps = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--databases") && hasValue) databases = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--rows") && hasValue) rows = qMax(1000, args[++i].toInt());
        else if (args[i] == QLatin1String("--first-run")) previousCopies = false;
        else if (args[i] == QLatin1String("--keep")) keep = true;
        else {
            std::fprintf(stderr, "usage: bench_fleet [--reps N] [--databases N] [--rows N] [--first-run] [--keep]\n");
            return 2;
        }
    }
    if (!QFileInfo(QStringLiteral(TRELVO_PROGRAM_PATH)).isExecutable() || !QFileInfo(QStringLiteral(TRELVO_CLI_PATH)).isExecutable()) {
        std::fprintf(stderr, "the program is not built (TRELVO_BUILD_UI is off?)\n");
        return 2;
    }
    const Server server = serverFromEnvironment();
    printLoad("at the start");

    QTemporaryDir dir(QDir(server.data).filePath(QStringLiteral("fleet-XXXXXX")));
    const QString work = dir.path();
    // For a look afterwards: the last pair's installations, logs and the floor's input.
    dir.setAutoRemove(!keep);
    if (!keep)
        g_workToRemove = work;
    const Script config = configScript();
    const Script firma = firmaScript();

    // The program as an installation keeps it: its own copy (its log folder beside it),
    // the server's name, password and root stored as an administrator stores them.
    Program program;
    program.work = work;
    program.ext = work + QStringLiteral("/ext/");
    program.report = work + QStringLiteral("/report.json");
    program.binary = work + QStringLiteral("/bin/trelvo");
    QDir().mkpath(work + QStringLiteral("/bin"));
    QDir().mkpath(work + QStringLiteral("/tmp"));
    if (!QFile::copy(QStringLiteral(TRELVO_PROGRAM_PATH), program.binary))
        fail(QStringLiteral("cannot copy the program"));
    QFile(program.binary).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeScript(program.ext, QStringLiteral("UputstvoConfig_DEZ.txt"), config);
    writeScript(program.ext, QStringLiteral("UputstvoBaza_DEZ.txt"), firma);
    {
        QProcessEnvironment env = program.environment();
        const Finished f = runTool(QStringLiteral(TRELVO_CLI_PATH),
                                   {QStringLiteral("server"), QStringLiteral("--name"), server.name,
                                    QStringLiteral("--firebird-root"), server.root, QStringLiteral("--password-stdin")},
                                   env, work, server.password.toUtf8() + '\n');
        if (f.exitCode != 0)
            fail(QStringLiteral("trelvo-cli server: ") + QString::fromLocal8Bit(f.err));
    }

    std::fprintf(stderr, "making the company database (%d rows) ...\n", rows);
    const QString templateFile = work + QStringLiteral("/template.fdb");
    createTemplate(server, templateFile, rows);
    const qint64 databaseBytes = QFileInfo(templateFile).size();
    const IsqlCosts isql = measureIsql(server, work, server.connection(templateFile), 7);

    const QString programCatalogueFile = server.data + QStringLiteral("/vuvurazor.fdb");
    const QString programCatalogue = server.name + QStringLiteral(":VuvuraZOR");
    const QString floorSql = work + QStringLiteral("/floor.sql");

    QList<double> programMs, floorMs, pairRatios, programCpu, floorCpu;
    // The phases side by side: up to the first database, the catalogue's own statements, each
    // company database, after the last one.
    QList<double> startup, pBefore, pCatalogue, pCompany, pAfter, fBefore, fCatalogue, fCompany, fAfter;
    QList<double> stopMs, copyMs, startMs, isqlMs;
    for (int rep = 0; rep < reps; ++rep) {
        const Installation p = makeInstallation(server, work + QStringLiteral("/p"), templateFile, databases,
                                                previousCopies, programCatalogueFile, programCatalogue);
        const QString floorCatalogueFile = work + QStringLiteral("/f/catalogue.fdb");
        QDir().mkpath(work + QStringLiteral("/f"));
        const Installation f = makeInstallation(server, work + QStringLiteral("/f"), templateFile, databases,
                                                previousCopies, floorCatalogueFile, server.connection(floorCatalogueFile));
        writeFile(floorSql, floorInput(server, f, config, firma), false);
        // Nothing of the set-up may still be on its way to the disk when the clock starts.
        mustRun(QStringLiteral("sync"), {});

        ProgramRun pr;
        FloorRun fr;
        const bool programFirst = rep % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == programFirst)
                pr = program.run();
            else
                fr = runFloor(server, f, floorSql);
        }
        if (pr.exitCode != 1)
            fail(QStringLiteral("the program ended with status %1 (1 expected: failures remain)\n%2").arg(pr.exitCode).arg(pr.err));
        if (!pr.err.contains(QStringLiteral("upis verzija: upisano %1, nije uspelo 0").arg(databases + 1)))
            fail(QStringLiteral("not every version was stamped:\n") + pr.err);
        checkReport(program.report, firma, databases);
        const int expectedFailures = databases * (failingStatements(firma) + 1);
        if (fr.failed != expectedFailures)
            fail(QStringLiteral("isql: %1 statements failed, %2 expected").arg(fr.failed).arg(expectedFailures));
        const QStringList ours = snapshot(server, p.catalogue, p.companies.first());
        const QStringList floors = snapshot(server, f.catalogue, f.companies.first());
        if (ours.filter(QStringLiteral("ALIAS")).size() != databases || ours != floors) {
            QStringList diff;
            for (const QString &l : ours)
                if (!floors.contains(l))
                    diff << QStringLiteral("program only: ") + l;
            for (const QString &l : floors)
                if (!ours.contains(l))
                    diff << QStringLiteral("floor only: ") + l;
            fail(QStringLiteral("the program and the floor left different databases:\n") + diff.join(QLatin1Char('\n')));
        }

        programMs << pr.ms;
        floorMs << fr.ms;
        pairRatios << pr.ms / fr.ms;
        programCpu << pr.cpuMs;
        floorCpu << fr.cpuMs;
        if (pr.started.size() != databases + 1 || pr.finished.size() != databases + 1)
            fail(QStringLiteral("the program's lines do not name every database:\n") + pr.err);
        if (fr.markers.size() != databases + 3)
            fail(QStringLiteral("isql passed %1 of its %2 markers").arg(fr.markers.size()).arg(databases + 3));
        startup << pr.firstLine;
        pBefore << pr.started.first();
        pCatalogue << pr.finished.first() - pr.started.first();
        for (int d = 1; d <= databases; ++d)
            pCompany << pr.finished[d] - pr.started[d];
        pAfter << pr.ms - pr.finished.last();
        fBefore << fr.markers.first();
        fCatalogue << fr.markers[1] - fr.markers[0];
        for (int d = 1; d <= databases; ++d)
            fCompany << fr.markers[d + 1] - fr.markers[d];
        fAfter << fr.ms - fr.markers[databases + 1];
        stopMs << fr.stopMs;
        copyMs << fr.copyMs;
        startMs << fr.startMs;
        isqlMs << fr.isqlMs;
        std::fprintf(stderr,
                     "pair %d (%s first): program %.0f ms, floor %.0f ms (stop %.0f, cp + sync %.0f, start %.0f, isql %.0f): "
                     "%.3f; load %s\n",
                     rep + 1, programFirst ? "program" : "floor", pr.ms, fr.ms, fr.stopMs, fr.copyMs, fr.startMs, fr.isqlMs,
                     pr.ms / fr.ms, loadAverage().constData());
        if (keep && rep + 1 == reps) {
            std::fprintf(stderr, "kept in %s\n", qPrintable(work));
            continue;
        }
        removeInstallation(p);
        removeInstallation(f);
        QFile::remove(programCatalogueFile);
    }

    std::printf("installation: a catalogue and %d company databases of %.1f MB (%d rows in ARTIKLI); %d statements "
                "per company database, %d of them failing (the failed trigger is executed again), %d on the catalogue; %s\n",
                databases, databaseBytes / 1e6, rows, firma.statementCount(), failingStatements(firma),
                config.statementCount(), previousCopies ? "a previous copy beside each database" : "no previous copies");
    std::printf("pairs: %d, interleaved, alternating which goes first; times in ms: median (min, max)\n", reps);
    const auto row = [](const char *what, const QList<double> &program, const QList<double> &floor) {
        std::printf("  %-32s %-30s %s\n", what, spread(program, 0).constData(), spread(floor, 0).constData());
    };
    std::printf("  %-32s %-30s %s\n", "", "program, trelvo -A -D", "floor, isql-fb and cp + sync");
    row("whole run", programMs, floorMs);
    row("to the first database (a)", pBefore, fBefore);
    row("the catalogue's own statements", pCatalogue, fCatalogue);
    row("each company database (b)", pCompany, fCompany);
    row("after the last database (c)", pAfter, fAfter);
    row("CPU of the processes", programCpu, floorCpu);
    std::printf("  (a) program: its start (%.0f to its first line), the catalogue, the scripts, the copy with the\n"
                "      server stopped, blocking; floor: server stop %.0f, cp + sync %.0f, server start %.0f, isql's start\n",
                median(startup), median(stopMs), median(copyMs), median(startMs));
    std::printf("  (b) its CONNECT and its passes; the floor executes the failed trigger again there, the program\n"
                "      after the last database\n");
    std::printf("  (c) program: unblocking, re-execution, stamping, the log file and the report, its exit;\n"
                "      floor: stamping, isql's exit\n");
    std::printf("isql process: start alone %s ms, start with the first attachment %s ms, each further CONNECT %s ms;\n"
                "  the floor is one isql process: its start and first attachment counted once, %d further CONNECTs\n",
                spread(isql.bare).constData(), spread(isql.firstAttach).constData(), spread(isql.furtherConnect).constData(),
                2 * databases + 1);
    std::printf("ratio program / floor: %s (median of the pairs' ratios; goal <= 1.05); of the medians %.3f\n",
                spread(pairRatios, 3).constData(), median(programMs) / median(floorMs));
    printLoad("at the end");
    return 0;
}
