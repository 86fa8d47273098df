// The safety operations on a database of some 200 MB, against the tools an administrator
// would use instead, on the same file and the same private server:
//   the copy beside the file (chunks, progress, the copy on the disk before it counts)
//     against cp followed by sync of the copy, once without a previous copy and once over
//     the previous night's copy, as the night job finds it;
//   ValidateDatabase against gfix -v -full;
//   BackupDatabase against gbak -b -se (the server writes the backup, as the services
//     call does) and gbak -b (the backup sent through the client);
//   RestoreDatabase against gbak -c -se and gbak -c, with the database's page size.
// The repetitions are interleaved, the order rotating.
//
//   eval "$(bash scripts/firebird.sh env)"; build/bench/bench_safety [--mb N] [--reps R] [--copy-only]
//
// Goals: copy >= 0.95 of cp + sync (time of cp + sync / time of the copy) with a previous
// copy present (the copy's time is the server's: last night's copy is freed after the
// server is started again, and that is shown on its own, and counted with the copy in the
// figure of what the night waits for all told); validation <= 1.05 of gfix; backup and
// restore <= 1.05 of gbak -se.

#include "BenchUtil.h"
#include "EngineBench.h"

#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "engine/DatabaseBackup.h"
#include "engine/DatabaseRestore.h"
#include "engine/ExecutionLogReader.h"
#include "engine/DatabaseValidation.h"
#include "engine/Progress.h"
#include "engine/ServerGuard.h"
#include "engine/WorkConnection.h"
#include "platform/FileCopy.h"
#include "results/ExecutionLog.h"
#include "script/ThrottledPump.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace EngineBench;

namespace {

double timed(const std::function<bool()> &work)
{
    QElapsedTimer t;
    t.start();
    if (!work()) {
        std::fprintf(stderr, "a step failed\n");
        std::exit(1);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

bool tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed: %s\n", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                     p.readAllStandardOutput().constData());
        return false;
    }
    return true;
}

// ARTIKLI rows of some 160 bytes and an index, until the file holds about mb megabytes.
void fill(const QString &connection, const QString &password, int mb)
{
    FbAttachment a;
    a.attach(connection, password);
    {
        FbTransaction tr(a);
        FbStatement st(a);
        st.executeScript(tr, QStringLiteral("CREATE TABLE ARTIKLI (ID INTEGER NOT NULL PRIMARY KEY, SIFRA VARCHAR(20), "
                                            "NAZIV VARCHAR(100), OPIS VARCHAR(60), CENA NUMERIC(15,2))"));
        tr.commit();
    }
    const QString file = connection.mid(connection.indexOf(QLatin1Char(':')) + 1);
    int from = 0;
    const int batch = 50000;
    while (QFileInfo(file).size() < qint64(mb) * 1024 * 1024) {
        FbTransaction tr(a);
        FbStatement st(a);
        st.executeScript(tr, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I < %2) DO BEGIN "
                                            "INSERT INTO ARTIKLI VALUES (:I, 'A-' || :I, RPAD('Artikal ' || :I, 90, '.'), "
                                            "RPAD('opis', 50, '-'), :I / 7.0); I = I + 1; END END")
                                 .arg(from)
                                 .arg(from + batch));
        tr.commit();
        from += batch;
    }
    {
        FbTransaction tr(a);
        FbStatement st(a);
        st.executeScript(tr, QStringLiteral("CREATE INDEX ARTIKLI_SIFRA ON ARTIKLI (SIFRA)"));
        tr.commit();
    }
    a.detach();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int mb = 200, reps = 3;
    bool copyOnly = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--mb") && i + 1 < args.size()) mb = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--reps") && i + 1 < args.size()) reps = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--copy-only")) copyOnly = true;
    }
    const Server server = serverFromEnvironment();
    QTemporaryDir dir(QDir(server.data).filePath(QStringLiteral("safety-XXXXXX")));
    const QString file = dir.filePath(QStringLiteral("firma.fdb"));
    const QString connection = createDatabase(server, file);
    std::fprintf(stderr, "filling %s to %d MB ...\n", qPrintable(file), mb);
    fill(connection, server.password, mb);
    const qint64 size = QFileInfo(file).size();

    ExecutionLog log;
    ExecutionLogReader events(log);
    Progress progress;
    NullOperator op;
    const std::function<void()> eventPump = [] { QCoreApplication::processEvents(); };
    ServerGuard guard(nullptr, nullptr, events, progress, op, eventPump, server.name, server.password);
    DatabaseValidation validation(events, op, server.name, server.password, eventPump);
    DatabaseBackup backupOf(op, server.name, server.password, eventPump);
    DatabaseRestore restoreOf(guard, events, op, server.name, server.password, eventPump);
    printLoad("at the start");

    // The copy as CopyCheckedDatabases makes it: the progress of every chunk, events pumped,
    // last night's copy set aside. Timed is what the server waits for; freeing the copy set
    // aside comes once the server runs again, and is timed on its own.
    const QString copy = file + QStringLiteral("_updcopy");
    const QString cpTarget = dir.filePath(QStringLiteral("cp.fdb"));
    QList<double> freed;
    const auto oursOnce = [&] {
        progress.setCopyTotal(size);
        ThrottledPump pump(50);
        pump.setHook(eventPump);
        pump.start();
        QString replaced;
        const double ms = timed([&] {
            const FileCopy::Result r = FileCopy::copyKeepingReplaced(
                file, copy, ServerGuard::ReplacedCopyOf(copy), [&](qint64 s, qint64 c, FileCopy::Reason r) {
                    progress.CopyProgress(s, c, r == FileCopy::Reason::StreamStart ? CopyReason::StreamStart
                                                                                  : CopyReason::ChunkCopied);
                    pump.maybePump();
                });
            replaced = r.replaced;
            return r.ok;
        });
        if (!replaced.isEmpty())
            freed << timed([&] { return QFile::remove(replaced); });
        return ms;
    };
    const auto cpSyncOnce = [&] {
        return timed([&] {
            return tool(QStringLiteral("cp"), {file, cpTarget}) && tool(QStringLiteral("sync"), {cpTarget});
        });
    };
    QList<double> firstOurs, firstCp, nightOurs, nightCp;
    for (int rep = 0; rep < reps; ++rep) {
        // No copy yet: the first night.
        const auto firstOursOnce = [&] {
            QFile::remove(copy);
            tool(QStringLiteral("sync"), {});
            return oursOnce();
        };
        const auto firstCpOnce = [&] {
            QFile::remove(cpTarget);
            tool(QStringLiteral("sync"), {});
            return cpSyncOnce();
        };
        if (rep % 2) {
            firstCp << firstCpOnce();
            firstOurs << firstOursOnce();
            // Every night after: last night's copy is there.
            nightCp << cpSyncOnce();
            nightOurs << oursOnce();
        } else {
            firstOurs << firstOursOnce();
            firstCp << firstCpOnce();
            nightOurs << oursOnce();
            nightCp << cpSyncOnce();
        }
    }
    QFile::remove(cpTarget);
    const double mbytes = double(size) / (1024.0 * 1024.0);
    const auto printCopies = [&] {
        std::printf("copy, no previous copy:      %s; cp + sync %s; cp + sync / copy %s\n", spread(firstOurs, 0).constData(),
                    spread(firstCp, 0).constData(), spread(ratios(firstCp, firstOurs), 2).constData());
        std::printf("copy, previous copy present: %s; cp + sync %s; cp + sync / copy %s (goal >= 0.95)\n",
                    spread(nightOurs, 0).constData(), spread(nightCp, 0).constData(),
                    spread(ratios(nightCp, nightOurs), 2).constData());
        std::printf("freeing last night's copy, once the server runs again: %s\n", spread(freed, 0).constData());
        // What the night waits for all told: the copy and the freeing of last night's copy,
        // which cp pays within its own time when it writes over the old file.
        QList<double> nightWhole;
        for (int i = 0; i < nightOurs.size(); ++i)
            nightWhole << nightOurs.at(i) + freed.value(i);
        std::printf("copy and freeing, previous copy present: %s; cp + sync %s; cp + sync / (copy + freeing) %s\n",
                    spread(nightWhole, 0).constData(), spread(nightCp, 0).constData(),
                    spread(ratios(nightCp, nightWhole), 2).constData());
    };
    if (copyOnly) {
        std::printf("database: %.1f MB, reps: %d, interleaved; ms: median (min, max); ratios per rep\n", mbytes, reps);
        printCopies();
        printLoad("at the end");
        return 0;
    }

    const QString gbakFile = dir.filePath(QStringLiteral("gbak.fbk"));
    const QString gbakDb = dir.filePath(QStringLiteral("gbak.fdb"));
    const QString serviceManager = server.name + QStringLiteral(":service_mgr");
    const QString user = QStringLiteral("SYSDBA");
    const int pageSize = restoreOf.DatabasePageSize(QStringLiteral("FIRMA"), file);
    const QString pages = QString::number(pageSize > 0 ? pageSize : 4096);
    // The tools restore over a database as the run does.
    tool(QStringLiteral("cp"), {file, gbakDb});
    QList<double> validate, gfix, backup, gbakB, gbakBSe, restore, gbakC, gbakCSe;
    for (int rep = 0; rep < reps; ++rep) {
        const std::function<void()> validations[] = {
            [&] { validate << timed([&] { return validation.ValidateDatabase(QStringLiteral("FIRMA"), file) == 0; }); },
            [&] {
                gfix << timed([&] {
                    return tool(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                                                         user, QStringLiteral("-password"), server.password, connection});
                });
            },
        };
        const std::function<void()> backups[] = {
            [&] { backup << timed([&] { return backupOf.BackupDatabase(file); }); },
            [&] {
                QFile::remove(gbakFile);
                gbakBSe << timed([&] {
                    return tool(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-se"), serviceManager,
                                                         QStringLiteral("-user"), user, QStringLiteral("-password"),
                                                         server.password, file, gbakFile});
                });
            },
            [&] {
                QFile::remove(gbakFile);
                gbakB << timed([&] {
                    return tool(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), user,
                                                         QStringLiteral("-password"), server.password, connection, gbakFile});
                });
            },
        };
        const std::function<void()> restores[] = {
            [&] { restore << timed([&] { return restoreOf.RestoreDatabase(QStringLiteral("BENCH"), file, pageSize); }); },
            [&] {
                gbakCSe << timed([&] {
                    return tool(QStringLiteral("gbak"), {QStringLiteral("-rep"), QStringLiteral("-p"), pages,
                                                         QStringLiteral("-se"), serviceManager, QStringLiteral("-user"), user,
                                                         QStringLiteral("-password"), server.password, gbakFile, gbakDb});
                });
            },
            [&] {
                gbakC << timed([&] {
                    return tool(QStringLiteral("gbak"), {QStringLiteral("-rep"), QStringLiteral("-p"), pages,
                                                         QStringLiteral("-user"), user, QStringLiteral("-password"),
                                                         server.password, gbakFile, server.name + QLatin1Char(':') + gbakDb});
                });
            },
        };
        // Rotated, so that none always meets a warmer cache.
        for (int k = 0; k < 2; ++k)
            validations[(rep + k) % 2]();
        for (int k = 0; k < 3; ++k)
            backups[(rep + k) % 3]();
        for (int k = 0; k < 3; ++k)
            restores[(rep + k) % 3]();
        std::fprintf(stderr,
                     "rep %d: copy %.0f / cp + sync %.0f ms (previous copy present %.0f / %.0f), validation %.0f / %.0f, "
                     "backup %.0f / -se %.0f / client %.0f, restore %.0f / -se %.0f / client %.0f; load %s\n",
                     rep, firstOurs.value(rep), firstCp.value(rep), nightOurs.value(rep), nightCp.value(rep), validate.last(),
                     gfix.last(), backup.last(), gbakBSe.last(), gbakB.last(), restore.last(), gbakCSe.last(), gbakC.last(),
                     loadAverage().constData());
    }

    std::printf("database: %.1f MB, page size %d, reps: %d, interleaved; ms: median (min, max); ratios per rep\n", mbytes,
                pageSize, reps);
    printCopies();
    std::printf("validation: %s; gfix -v -full %s; ratio %s (goal <= 1.05)\n", spread(validate, 0).constData(),
                spread(gfix, 0).constData(), spread(ratios(validate, gfix), 3).constData());
    std::printf("backup:     %s; gbak -b -se %s, ratio %s (goal <= 1.05); gbak -b through the client %s, ratio %s\n",
                spread(backup, 0).constData(), spread(gbakBSe, 0).constData(), spread(ratios(backup, gbakBSe), 3).constData(),
                spread(gbakB, 0).constData(), spread(ratios(backup, gbakB), 3).constData());
    std::printf("restore:    %s; gbak -c -se %s, ratio %s (goal <= 1.05); gbak -c through the client %s, ratio %s\n",
                spread(restore, 0).constData(), spread(gbakCSe, 0).constData(), spread(ratios(restore, gbakCSe), 3).constData(),
                spread(gbakC, 0).constData(), spread(ratios(restore, gbakC), 3).constData());
    printLoad("at the end");
    return 0;
}
