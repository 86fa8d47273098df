#pragma once

// Shared by the engine benchmarks: statements, scripts, databases on the private server and
// the isql run they are compared with. The server comes from scripts/firebird.sh env.

#include "catalog/fb/FbAttachment.h"
#include "engine/BlockExecutor.h"
#include "engine/ExecutionLogReader.h"
#include "engine/RunReaders.h"
#include "engine/RunSignals.h"
#include "engine/Progress.h"
#include "engine/RunState.h"
#include "engine/WorkConnection.h"
#include "platform/Cp1250.h"
#include "platform/ProgramRunner.h"
#include "results/ErrorResults.h"
#include "results/ExecutionLog.h"
#include "results/VersionList.h"
#include "script/ScriptParser.h"
#include "script/ScriptView.h"
#include "shared/Operator.h"

#include <QCoreApplication>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace EngineBench {

struct Server {
    QString name;     // localhost/3057
    QString password;
    QString data;     // a folder the server may create databases in
};

inline Server serverFromEnvironment()
{
    Server s{qEnvironmentVariable("TRELVO_FB_SERVER"), qEnvironmentVariable("TRELVO_FB_PASSWORD"),
             qEnvironmentVariable("TRELVO_FB_DATA")};
    if (s.name.isEmpty() || s.data.isEmpty()) {
        std::fprintf(stderr, "start the private server first: eval \"$(bash scripts/firebird.sh env)\"\n");
        std::exit(2);
    }
    return s;
}

// Answers every box with its default and says so: a benchmark must never wait.
class NullOperator : public Operator
{
public:
    int boxes = 0;
    Button showBox(Icon, const QString &text, int, Button defaultButton) override
    {
        ++boxes;
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
        return defaultButton;
    }
    bool askText(const QString &, const QString &, QString &) override { return false; }
    QString chooseFolder(const QString &, const QString &) override { return QString(); }
    QString chooseOpenFile(const QString &, const QStringList &, const QString &) override { return QString(); }
};

// Parses a generated Firma script as a run would, from 01.01.2011; false when it has errors.
inline bool parseFirma(const QString &script, const QString &extFolder, CommandLists &lists)
{
    ScriptErrorList errors;
    ParserSettings settings;
    settings.StartDate = QDate(2011, 1, 1);
    settings.ExtFolder = extFolder;
    ParseScript(script, skFirma, settings, lists, errors);
    return errors.isEmpty();
}

// The parts of a run without a window. The pump measures the longest gap between two event
// pumps, less the time the server spent in that gap.
struct RunParts {
    RunParts(const CommandLists &lists, const QString &password) : view(&lists), password(password)
    {
        progress.setKindTotals(&view.kindTotals());
        events.add(&logReader);
        events.add(&progressReader);
        run.Signals = RunSignals{[this] { pump(); }, {}};
        options.NastPosleGres = false;
        pump = [this] {
            const qint64 server = db.serverNanoseconds();
            if (sincePump.isValid())
                longestGapMs = qMax(longestGapMs, double(sincePump.nsecsElapsed() - (server - serverAtPump)) / 1e6);
            QCoreApplication::processEvents();
            serverAtPump = db.serverNanoseconds();
            sincePump.start();
        };
    }
    RunParts(const RunParts &) = delete; // the pump points into this object
    RunSignals runSignals() const { return RunSignals{pump, {}}; }
    BlockExecutor executor()
    {
        return BlockExecutor(view, db, events, op, programs, run, options);
    }
    RunParts &operator=(const RunParts &) = delete;

    void startGapClock()
    {
        sincePump.start();
        serverAtPump = db.serverNanoseconds();
    }

    ScriptView view;
    QString password;
    ExecutionLog log;
    ExecutionLogReader logReader{log};
    ErrorResults results;
    Progress progress;
    ProgressReader progressReader{progress};
    RunEvents events;
    VersionList versions;
    RunState run;
    NullOperator op;
    WorkConnection db;
    ProgramRunner programs;
    BlockExecutor::Options options;
    std::function<void()> pump;
    double longestGapMs = 0;

private:
    QElapsedTimer sincePump;
    qint64 serverAtPump = 0;
};

// n statements: every fifth creates a table, the others insert into the newest table.
struct Statement {
    QString text;
    bool ddl;
};
inline QList<Statement> makeStatements(const QString &prefix, int n)
{
    QList<Statement> out;
    int table = -1;
    for (int i = 0; i < n; ++i) {
        if (i % 5 == 0) {
            ++table;
            out.append({QStringLiteral("CREATE TABLE %1_%2 (ID INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40), "
                                       "IZNOS NUMERIC(15,2));")
                            .arg(prefix)
                            .arg(table),
                        true});
        } else {
            out.append({QStringLiteral("INSERT INTO %1_%2 (ID, NAZIV, IZNOS) VALUES (%3, 'Stavka %3', %3.5);")
                            .arg(prefix)
                            .arg(table)
                            .arg(i),
                        false});
        }
    }
    return out;
}

// A Firma script with one version whose DDL segment holds the statements.
inline QString writeScript(const QString &path, const QList<Statement> &statements)
{
    QString text = QStringLiteral("Bench\r\n/**01.02.2011 - Bench*/\r\n/*Verz:1.0.0.1\r\n//begin\r\n");
    for (const Statement &s : statements)
        text += s.text + QStringLiteral("\r\n");
    text += QStringLiteral("//end\r\n/**end\r\n");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::exit(3);
    f.write(Cp1250::encode(text));
    return path;
}

// The same statements for isql: DDL committed by AUTODDL, a COMMIT after each DML.
inline QString writeIsqlInput(const QString &path, const QList<Statement> &statements)
{
    QString text = QStringLiteral("SET AUTODDL ON;\n");
    for (const Statement &s : statements) {
        text += s.text + QLatin1Char('\n');
        if (!s.ddl)
            text += QStringLiteral("COMMIT;\n");
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::exit(3);
    f.write(text.toUtf8());
    return path;
}

inline QString createDatabase(const Server &server, const QString &file)
{
    QFile::remove(file);
    const QString connection = server.name + QLatin1Char(':') + file;
    FbAttachment a;
    a.createDatabase(connection, server.password);
    a.detach();
    return connection;
}

// Milliseconds of one isql run of the input on the database; exits on a failure.
inline double runIsql(const Server &server, const QString &input, const QString &connection)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    env.insert(QStringLiteral("ISC_PASSWORD"), server.password);
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("/usr/bin/isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"),
                                                 QStringLiteral("UTF8"), QStringLiteral("-i"), input, connection});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "isql failed: %s\n", p.readAllStandardError().constData());
        std::exit(4);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace EngineBench
