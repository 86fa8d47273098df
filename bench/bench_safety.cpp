// The safety operations on a database of some 200 MB, against the tools an administrator
// would use instead, on the same file and the same private server:
//   the copy beside the file (chunks, progress, the copy on the disk before it counts)
//     against cp, and against cp followed by sync of the copy;
//   ValidateDatabase against gfix -v -full;
//   BackupDatabase against gbak -b (and gbak -b -se, through the services manager);
//   RestoreDatabase against gbak -c (-rep -p 4096, into a second file).
//
//   eval "$(bash scripts/firebird.sh env)"; build/bench/bench_safety [--mb N] [--reps R]
//
// Goals: copy throughput >= 0.9 of cp; validation, backup and restore <= 1.05 of the tool.

#include "BenchUtil.h"
#include "EngineBench.h"

#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "engine/DatabaseBackup.h"
#include "engine/DatabaseRestore.h"
#include "engine/DatabaseValidation.h"
#include "engine/Progress.h"
#include "engine/ServerGuard.h"
#include "platform/FileCopy.h"
#include "results/ExecutionLog.h"
#include "script/ThrottledPump.h"

#include <QCoreApplication>
#include <QDir>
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
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--mb")) mb = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--reps")) reps = qMax(1, args[i + 1].toInt());
    }
    const Server server = serverFromEnvironment();
    QTemporaryDir dir(QDir(server.data).filePath(QStringLiteral("safety-XXXXXX")));
    const QString file = dir.filePath(QStringLiteral("firma.fdb"));
    const QString connection = createDatabase(server, file);
    std::fprintf(stderr, "filling %s to %d MB ...\n", qPrintable(file), mb);
    fill(connection, server.password, mb);
    const qint64 size = QFileInfo(file).size();

    ExecutionLog log;
    Progress progress;
    NullOperator op;
    const std::function<void()> eventPump = [] { QCoreApplication::processEvents(); };
    ServerGuard guard(nullptr, nullptr, log, progress, op, eventPump, server.name, server.password);
    DatabaseValidation validation(log, op, server.name, server.password, eventPump);
    DatabaseBackup backups(op, server.name, server.password, eventPump);
    DatabaseRestore restores(guard, log, op, server.name, server.password, eventPump);

    // The copy as CopyCheckedDatabases makes it: the progress of every chunk, events pumped.
    const QString copy = file + QStringLiteral("_updcopy");
    const QString cpTarget = dir.filePath(QStringLiteral("cp.fdb"));
    QList<double> ours, cp, cpSync;
    for (int rep = 0; rep < reps; ++rep) {
        const auto oursOnce = [&] {
            progress.setCopyTotal(size);
            ThrottledPump pump(50);
            pump.setHook(eventPump);
            pump.start();
            return timed([&] {
                return FileCopy::copy(file, copy, [&](qint64 s, qint64 c, FileCopy::Reason r) {
                           progress.CopyProgress(s, c, r == FileCopy::Reason::StreamStart ? CopyReason::StreamStart
                                                                                         : CopyReason::ChunkCopied);
                           pump.maybePump();
                       }).ok;
            });
        };
        const auto cpOnce = [&] {
            QFile::remove(cpTarget);
            return timed([&] { return tool(QStringLiteral("cp"), {file, cpTarget}); });
        };
        const auto cpSyncOnce = [&] {
            QFile::remove(cpTarget);
            return timed([&] {
                return tool(QStringLiteral("cp"), {file, cpTarget}) && tool(QStringLiteral("sync"), {cpTarget});
            });
        };
        if (rep % 2) {
            cp << cpOnce();
            cpSync << cpSyncOnce();
            ours << oursOnce();
        } else {
            ours << oursOnce();
            cp << cpOnce();
            cpSync << cpSyncOnce();
        }
    }
    QFile::remove(cpTarget);

    const QString gbakFile = dir.filePath(QStringLiteral("gbak.fbk"));
    const QString gbakDb = dir.filePath(QStringLiteral("gbak.fdb"));
    const QString user = QStringLiteral("SYSDBA");
    QList<double> validate, gfix, backup, gbakB, gbakSe, restore, gbakC;
    for (int rep = 0; rep < reps; ++rep) {
        const auto oursValidate = [&] { return timed([&] { return validation.ValidateDatabase(QStringLiteral("FIRMA"), file) == 0; }); };
        const auto toolValidate = [&] {
            return timed([&] {
                return tool(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                                                     user, QStringLiteral("-password"), server.password, connection});
            });
        };
        const auto oursBackup = [&] { return timed([&] { return backups.BackupDatabase(file); }); };
        const auto toolBackup = [&] {
            QFile::remove(gbakFile);
            return timed([&] {
                return tool(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), user,
                                                     QStringLiteral("-password"), server.password, connection, gbakFile});
            });
        };
        const auto toolBackupSe = [&] {
            QFile::remove(gbakFile);
            return timed([&] {
                return tool(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-se"),
                                                     server.name + QStringLiteral(":service_mgr"), QStringLiteral("-user"), user,
                                                     QStringLiteral("-password"), server.password, file, gbakFile});
            });
        };
        const auto oursRestore = [&] { return timed([&] { return restores.RestoreDatabase(file); }); };
        const auto toolRestore = [&] {
            return timed([&] {
                return tool(QStringLiteral("gbak"), {QStringLiteral("-rep"), QStringLiteral("-p"), QStringLiteral("4096"),
                                                     QStringLiteral("-user"), user, QStringLiteral("-password"),
                                                     server.password, gbakFile,
                                                     server.name + QLatin1Char(':') + gbakDb});
            });
        };
        if (rep % 2) {
            gfix << toolValidate();
            validate << oursValidate();
            gbakSe << toolBackupSe();
            gbakB << toolBackup();
            backup << oursBackup();
            gbakC << toolRestore();
            restore << oursRestore();
        } else {
            validate << oursValidate();
            gfix << toolValidate();
            backup << oursBackup();
            gbakB << toolBackup();
            gbakSe << toolBackupSe();
            restore << oursRestore();
            gbakC << toolRestore();
        }
        std::fprintf(stderr, "rep %d: copy %.0f / cp %.0f ms, validation %.0f / %.0f, backup %.0f / %.0f, restore %.0f / %.0f\n",
                     rep, ours.value(rep), cp.value(rep), validate.last(), gfix.last(), backup.last(), gbakB.last(),
                     restore.last(), gbakC.last());
    }

    const double mbytes = double(size) / (1024.0 * 1024.0);
    std::printf("database: %.1f MB, reps: %d (medians)\n", mbytes, reps);
    std::printf("copy:       %.0f ms (%.0f MB/s); cp %.0f ms (%.0f MB/s); cp + sync %.0f ms\n", median(ours),
                mbytes / median(ours) * 1000, median(cp), mbytes / median(cp) * 1000, median(cpSync));
    std::printf("  throughput ratio copy / cp: %.2f (goal >= 0.9); copy / (cp + sync): %.2f\n", median(cp) / median(ours),
                median(cpSync) / median(ours));
    std::printf("validation: %.0f ms; gfix -v -full %.0f ms; ratio %.3f (goal <= 1.05)\n", median(validate), median(gfix),
                median(validate) / median(gfix));
    std::printf("backup:     %.0f ms; gbak -b %.0f ms; ratio %.3f (goal <= 1.05); gbak -b -se %.0f ms, ratio %.3f\n",
                median(backup), median(gbakB), median(backup) / median(gbakB), median(gbakSe),
                median(backup) / median(gbakSe));
    std::printf("restore:    %.0f ms; gbak -c %.0f ms; ratio %.3f (goal <= 1.05)\n", median(restore), median(gbakC),
                median(restore) / median(gbakC));
    return 0;
}
