/*
 * One seeded random generator drives everything here: generateScripts first writes a pool of
 * trigger and procedure sources and three small programs, then both scripts, which name objects
 * drawn from those pools. Text passes through Writer, which encodes it to Cp1250 and counts lines
 * and bytes, and the expected totals in GeneratedScripts grow as the matching script lines are
 * written. The order of the random draws is therefore part of the output: a draw added, removed or
 * moved changes what follows it for the same seed.
 */
#pragma once

// Writes a large, realistic Config/Firma script pair for benchmarks: dated, numbered versions
// with messages, DDL segments (some with include files), trigger and procedure lists whose
// source files exist under an external folder, procedure calls and programs. Deterministic
// for a seed. Header-only so that every benchmark can include it.

#include "platform/Cp1250.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// The counters below must stay in step with the lines written in generateScripts, since a
// benchmark can compare them with what a parse finds.
struct GeneratedScripts {
    QString configPath;     // <dir>/config.sql
    QString firmaPath;      // <dir>/firma.sql
    QString extFolder;      // <dir>/ext: Trigeri/Produkcija/{Config,Firma}, Procedure/Produkcija
    QStringList includeFiles;
    QDate firstDate;        // date of the first version of either script
    // The later of the two scripts' last dates, as each script advances its own date.
    QDate lastDate;
    int configVersions = 0;
    int firmaVersions = 0;
    qint64 scriptBytes = 0;  // both scripts
    qint64 includeBytes = 0; // every include file (each is included once)
    // Counts calls of Writer::line, blank lines included.
    qint64 scriptLines = 0;  // lines of both scripts
    qint64 includeLines = 0;
    // What a parse from firstDate must find (the scripts are free of syntax errors).
    qint64 messages = 0, ddl = 0, triggers = 0, procedures = 0, execProcedures = 0, execPrograms = 0;
};

namespace ScriptGeneratorDetail {

// Mixes plain ASCII words with words holding letters such as š, đ and č, so the generated text
// also exercises the part of Cp1250 above ASCII. Adding or reordering entries changes the output
// of a given seed.
inline const QStringList &words()
{
    static const QStringList w{
        QStringLiteral("obračun"), QStringLiteral("plata"), QStringLiteral("šifarnik"), QStringLiteral("artikala"),
        QStringLiteral("magacin"), QStringLiteral("poreza"), QStringLiteral("izveštaj"), QStringLiteral("knjiženje"),
        QStringLiteral("ručni"), QStringLiteral("unos"), QStringLiteral("faktura"), QStringLiteral("ispravka"),
        QStringLiteral("kalkulacija"), QStringLiteral("nivelacija"), QStringLiteral("đubrivo"), QStringLiteral("čekovi"),
        QStringLiteral("žiro"), QStringLiteral("račun"), QStringLiteral("kupci"), QStringLiteral("dobavljači"),
        QStringLiteral("nova"), QStringLiteral("polja"), QStringLiteral("brzina"), QStringLiteral("PDV"),
    };
    return w;
}

inline const QStringList &tables()
{
    static const QStringList t{
        QStringLiteral("ARTIKLI"), QStringLiteral("KOMITENTI"), QStringLiteral("DOKUMENTI"), QStringLiteral("STAVKE"),
        QStringLiteral("MAGACINI"), QStringLiteral("KONTA"), QStringLiteral("NALOZI"), QStringLiteral("RADNICI"),
        QStringLiteral("OBRACUNI"), QStringLiteral("KASE"), QStringLiteral("CENOVNICI"), QStringLiteral("PARAMETRI"),
    };
    return t;
}

// Collects text in memory and encodes it in large pieces. A file is complete only after flush,
// bytes or the destructor; the destructor body runs before m_file is destroyed, so the last piece
// still finds the file open.
class Writer
{
public:
    explicit Writer(const QString &path) : m_file(path)
    {
        // QFile does not create missing folders, so the parents are made before the open.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
    }
    ~Writer() { flush(); }
    void line(const QString &text)
    {
        m_buffer += text;
        m_buffer += QLatin1String("\r\n");
        ++m_lines;
        // The size is in UTF-16 units, about a million of them. The check comes after a whole line
        // was added, so a flush never splits a line.
        if (m_buffer.size() > (1 << 20))
            flush();
    }
    void flush()
    {
        const QByteArray bytes = Cp1250::encode(m_buffer);
        m_file.write(bytes);
        // Counted after encoding, because the number of characters in the buffer is not the number
        // of bytes in the file in every encoding.
        m_bytes += bytes.size();
        m_buffer.clear();
    }
    qint64 lines() const { return m_lines; }
    // Flushes first, since text still in the buffer has no byte count yet; that is why this one is
    // not const while lines() is.
    qint64 bytes() { flush(); return m_bytes; }

private:
    QFile m_file;
    QString m_buffer;
    qint64 m_lines = 0;
    qint64 m_bytes = 0;
};

// The list must not be empty: bounded() excludes its upper limit, so the index runs from 0 to size
// - 1.
inline QString pick(QRandomGenerator &r, const QStringList &list) { return list.at(int(r.bounded(quint32(list.size())))); }

// Needs minWords of at least 1, because the first character of the joined text is overwritten, and
// maxWords no smaller than minWords.
inline QString sentence(QRandomGenerator &r, int minWords, int maxWords)
{
    // Both limits are included: for 2 and 5 the draw is from 0 to 3, giving 2 to 5 words.
    const int n = minWords + int(r.bounded(quint32(maxWords - minWords + 1)));
    QStringList s;
    for (int i = 0; i < n; ++i)
        s << pick(r, words());
    QString text = s.join(QLatin1Char(' '));
    text[0] = text[0].toUpper();
    return text;
}

// The kind selects the header: a trigger gets a table and a position, anything else one ID
// parameter. The body has the same form for both.
inline void writeSource(const QString &path, const QString &kind, const QString &name, QRandomGenerator &r)
{
    Writer w(path);
    // The terminator becomes ^ for the body, so that the semicolons inside it do not end the
    // CREATE statement; the last line restores it.
    w.line(QStringLiteral("SET TERM ^ ;"));
    w.line(QStringLiteral("CREATE OR ALTER %1 %2").arg(kind, name)
           + (kind == QLatin1String("TRIGGER") ? QStringLiteral(" FOR %1 ACTIVE BEFORE INSERT POSITION 0").arg(pick(r, tables()))
                                               : QStringLiteral(" (ID INTEGER)")));
    w.line(QStringLiteral("AS"));
    w.line(QStringLiteral("BEGIN"));
    // Between 3 and 12 UPDATE lines.
    const int body = 3 + int(r.bounded(10u));
    for (int i = 0; i < body; ++i)
        w.line(QStringLiteral("  UPDATE %1 SET STATUS = %2 WHERE ID = :ID; -- %3").arg(pick(r, tables())).arg(i).arg(sentence(r, 1, 3)));
    w.line(QStringLiteral("END"));
    w.line(QStringLiteral("^"));
    w.line(QStringLiteral("SET TERM ; ^"));
}

// Writes whole statements until at least count lines are out, so the last one may overshoot. With
// count 6 and 5 lines written, a table of 7 columns adds 10 and ends at 15.
inline void writeSqlLines(Writer &w, QRandomGenerator &r, int count)
{
    int written = 0;
    while (written < count) {
        const QString table = pick(r, tables());
        // Six equally likely forms; the default branch takes the value 5.
        switch (r.bounded(6u)) {
        case 0: {
            w.line(QStringLiteral("CREATE TABLE %1_%2 (").arg(table).arg(r.bounded(1000u)));
            // From 2 to 7 columns, so KOLONA_0, which the primary key names, is there in every
            // table.
            const int cols = 2 + int(r.bounded(6u));
            for (int c = 0; c < cols; ++c)
                w.line(QStringLiteral("  KOLONA_%1 VARCHAR(%2),").arg(c).arg(10 + r.bounded(90u)));
            w.line(QStringLiteral("  CONSTRAINT PK_%1 PRIMARY KEY (KOLONA_0)").arg(r.bounded(100000u)));
            w.line(QStringLiteral(");"));
            // The three extra lines are the header, the constraint and the closing bracket.
            written += cols + 3;
            break;
        }
        case 1:
            w.line(QStringLiteral("ALTER TABLE %1 ADD POLJE_%2 NUMERIC(15,2) DEFAULT 0;").arg(table).arg(r.bounded(500u)));
            ++written;
            break;
        case 2:
            w.line(QStringLiteral("UPDATE %1 SET NAPOMENA = '%2'").arg(table, sentence(r, 2, 5)));
            w.line(QStringLiteral("  WHERE NAPOMENA IS NULL;"));
            written += 2;
            break;
        // A comment line counts towards the total like a statement, so a segment can hold fewer
        // statements than lines.
        case 3:
            w.line(QStringLiteral("-- %1").arg(sentence(r, 3, 8)));
            ++written;
            break;
        case 4:
            w.line(QStringLiteral("CREATE INDEX IX_%1_%2 ON %1 (POLJE_%2);").arg(table).arg(r.bounded(500u)));
            ++written;
            break;
        default:
            w.line(QString());
            w.line(QStringLiteral("GRANT SELECT, UPDATE ON %1 TO PUBLIC;").arg(table));
            written += 2;
            break;
        }
    }
}

} // namespace ScriptGeneratorDetail

// versions: the total over both scripts (a tenth go to the Config script).
inline GeneratedScripts generateScripts(const QString &dir, int versions, quint32 seed)
{
    using namespace ScriptGeneratorDetail;
    QRandomGenerator r(seed);
    GeneratedScripts g;
    const QChar sep = QDir::separator();
    g.configPath = dir + sep + QStringLiteral("config.sql");
    g.firmaPath = dir + sep + QStringLiteral("firma.sql");
    g.extFolder = dir + sep + QStringLiteral("ext");
    // For 250 versions this gives 25 and 225. Each script gets at least one, so asking for 1
    // produces 2 in total.
    g.configVersions = qMax(1, versions / 10);
    g.firmaVersions = qMax(1, versions - g.configVersions);

    // Sources: the scripts name objects from a pool, as real scripts change the same objects again.
    const int poolSize = 400;
    // Triggers have a pool for each script, matching their separate folders; the procedures are
    // shared by both.
    QStringList triggers[2], procedures;
    for (int kind = 0; kind < 2; ++kind) {
        const QString folder = g.extFolder + QStringLiteral("/Trigeri/Produkcija/") + (kind == 0 ? QStringLiteral("Config") : QStringLiteral("Firma"));
        for (int i = 0; i < poolSize; ++i) {
            // The index at the end keeps names unique within a pool even when the same table is
            // drawn again, so no source file overwrites another.
            const QString name = QStringLiteral("%1_B%2_%3").arg(pick(r, tables())).arg(QLatin1Char(i % 2 ? 'I' : 'U')).arg(i);
            triggers[kind] << name;
            writeSource(folder + QLatin1Char('/') + name + QStringLiteral(".txt"), QStringLiteral("TRIGGER"), name, r);
        }
    }
    for (int i = 0; i < poolSize; ++i) {
        const QString name = QStringLiteral("P_%1_%2").arg(pick(r, words()).toUpper()).arg(i);
        procedures << name;
        writeSource(g.extFolder + QStringLiteral("/Procedure/Produkcija/") + name + QStringLiteral(".txt"), QStringLiteral("PROCEDURE"), name, r);
    }
    QStringList programs;
    for (int i = 0; i < 3; ++i) {
        const QString path = dir + QStringLiteral("/bin/alat%1.sh").arg(i);
        Writer w(path);
        w.line(QStringLiteral("#!/bin/sh"));
        programs << QFileInfo(path).absoluteFilePath();
    }

    // Runs on across both scripts, so an include name is never used twice.
    int includeNo = 0;
    g.firstDate = QDate(2009, 1, 1);
    g.lastDate = g.firstDate;
    for (int kind = 0; kind < 2; ++kind) {
        Writer w(kind == 0 ? g.configPath : g.firmaPath);
        const int count = kind == 0 ? g.configVersions : g.firmaVersions;
        // Each script starts again from the first date, so the two cover overlapping periods.
        QDate date = g.firstDate;
        w.line(kind == 0 ? QStringLiteral("-- Config script") : QStringLiteral("-- Firma script"));
        w.line(QString());
        for (int v = 1; v <= count; ++v) {
            // The first version keeps the start date; each later one moves on a day about half the
            // time. Dates never go back, and several versions can share one.
            if (v > 1 && r.bounded(2u))
                date = date.addDays(1);
            w.line(QStringLiteral("/**%1 - %2*/").arg(date.toString(QStringLiteral("dd.MM.yyyy")), sentence(r, 2, 6)));
            // The counter is split into three parts so that numbers rise with v: version 12345 of
            // the Firma script becomes 4.1.23.45.
            w.line(QStringLiteral("/*Verz:%1.%2.%3.%4").arg(kind + 3).arg(v / 10000).arg((v / 100) % 100).arg(v % 100));
            if (r.bounded(100u) < 20) {
                w.line(QStringLiteral("/*Msg: %1, %2;").arg(sentence(r, 4, 12), sentence(r, 2, 6)));
                ++g.messages;
            }
            // About 30% of versions have no segment, 49% one and 21% two. The second draw is made
            // only when the first did not already give zero.
            const int segments = r.bounded(100u) < 30 ? 0 : (r.bounded(100u) < 70 ? 1 : 2);
            for (int s = 0; s < segments; ++s) {
                w.line(QStringLiteral("//begin"));
                writeSqlLines(w, r, 6 + int(r.bounded(26u)));
                if (r.bounded(100u) < 2) {
                    // Padded to five digits: the first is dodatak_00000.
                    const QString name = QStringLiteral("dodatak_%1").arg(includeNo++, 5, 10, QLatin1Char('0'));
                    const QString path = dir + sep + name + QStringLiteral(".inc");
                    Writer inc(path);
                    inc.line(QStringLiteral("-- %1").arg(sentence(r, 3, 6)));
                    const int rows = 20 + int(r.bounded(40u));
                    for (int i = 0; i < rows; ++i)
                        inc.line(QStringLiteral("INSERT INTO SIFARNIK (ID, NAZIV) VALUES (%1, '%2');").arg(i).arg(sentence(r, 1, 3)));
                    // One more than rows, for the comment at the top of the include.
                    g.includeLines += inc.lines();
                    g.includeBytes += inc.bytes();
                    g.includeFiles << path;
                    w.line(QStringLiteral("/*Include: %1;").arg(name));
                    // More SQL follows the include, so a parser has to return to the segment after
                    // reading the other file.
                    writeSqlLines(w, r, 1 + int(r.bounded(4u)));
                }
                w.line(QStringLiteral("//end"));
                ++g.ddl;
            }
            if (r.bounded(100u) < 25) {
                const int n = 1 + int(r.bounded(3u));
                QStringList names;
                for (int i = 0; i < n; ++i)
                    names << pick(r, triggers[kind]);
                w.line(QStringLiteral("/*Trig: %1;").arg(names.join(QStringLiteral(", "))));
                // Counts names, not distinct triggers: the same one may be drawn twice in a list
                // and counts twice.
                g.triggers += n;
            }
            if (r.bounded(100u) < 20) {
                const int n = 1 + int(r.bounded(2u));
                QStringList names;
                for (int i = 0; i < n; ++i)
                    names << pick(r, procedures);
                w.line(QStringLiteral("/*Proc: %1;").arg(names.join(QStringLiteral(", "))));
                g.procedures += n;
            }
            if (r.bounded(100u) < 5) {
                w.line(QStringLiteral("/*ExProc: %1('%2, %3');").arg(pick(r, procedures)).arg(r.bounded(100u)).arg(r.bounded(100u)));
                ++g.execProcedures;
            }
            // Drawn from 1000 rather than 100, as the chance is half a percent.
            if (r.bounded(1000u) < 5) {
                w.line(QStringLiteral("/*ExProg: %1;").arg(pick(r, programs)));
                ++g.execPrograms;
            }
            w.line(QStringLiteral("/**end"));
            w.line(QString());
        }
        g.lastDate = qMax(g.lastDate, date);
        g.scriptLines += w.lines();
        g.scriptBytes += w.bytes();
    }
    return g;
}
