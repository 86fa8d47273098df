#include "engine/DatabaseCopy.h"

#include "catalog/DatabaseList.h"
#include "catalog/FirebirdServerControl.h"
#include "catalog/ServerLocation.h"
#include "catalog/TIBAPI.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbInfo.h"
#include "catalog/fb/FbServices.h"
#include "engine/JournalSteps.h"
#include "engine/KeptCopies.h"
#include "engine/LocalServer.h"
#include "engine/RunJournal.h"
#include "engine/Progress.h"
#include "engine/WorkConnection.h"
#include "platform/FileCopy.h"
#include "platform/HeldFile.h"
#include "results/ExecutionLog.h"
#include "results/LogRow.h"
#include "results/OneLine.h"
#include "script/ThrottledPump.h"
#include "shared/Operator.h"
#include "shared/SingleQuoted.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <memory>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString kInfo = QStringLiteral("Info");
const QString kStopping = QStringLiteral("Zaustavljanje servera");
const QString kStarting = QStringLiteral("Startovanje servera");
const QString kNotStarted = QStringLiteral("Server nije startovan. Update baze prekinut!");

// Events between copied chunks and service lines: the window stays alive, the run's time
// is not spent in the event loop.
constexpr int PumpIntervalMs = 50;
// Validation errors logged one by one; a database damaged throughout reports thousands.
constexpr int LoggedValidationLines = 20;

// Opens a progress window unless one is open, and closes only what it opened.
class ProgressWindow
{
public:
    explicit ProgressWindow(Progress *progress) : m_progress(progress), m_opened(!progress->isOpen())
    {
        m_progress->open();
    }
    ~ProgressWindow()
    {
        if (m_opened)
            m_progress->close();
    }
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

private:
    Progress *m_progress;
    bool m_opened;
};

#ifndef Q_OS_WIN
// Gives a file the owner, group and mode of another (a link is never followed); true when
// it has them all.
bool takeAttributes(const QByteArray &file, const struct stat &from)
{
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // Owner first: changing it may clear the mode's set-id bits.
    if (::fchown(fd, from.st_uid, from.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), from.st_gid);
    (void)::fchmod(fd, from.st_mode & 0777);
    struct stat now {};
    const bool ok = ::fstat(fd, &now) == 0 && now.st_uid == from.st_uid && now.st_gid == from.st_gid
        && (now.st_mode & 0777) == (from.st_mode & 0777);
    ::close(fd);
    return ok;
}
#endif

// A file of this machine that a connection string names: an absolute path. Anything else
// (an alias such as VuvuraZOR) names no file here.
bool isLocalFile(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !IsNetworkPath(path) && QFileInfo(path).isFile();
}

} // namespace

DatabaseCopy::DatabaseCopy(const EngineContext &context, const QString &serverName)
    : m_ctx(context), m_serverName(serverName)
{
}

bool DatabaseCopy::BackupFinished(const QStringList &lines, qint64 *bytesWritten)
{
    static const QRegularExpression closing(
        QStringLiteral("closing file, committing, and finishing\\.?(?:\\s+(\\d+)\\s+bytes written)?"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QRegularExpressionMatch m = closing.match(*it);
        if (!m.hasMatch())
            continue;
        if (bytesWritten)
            *bytesWritten = m.captured(1).isEmpty() ? -1 : m.captured(1).toLongLong();
        return true;
    }
    return false;
}

bool DatabaseCopy::RestoreFinished(const QStringList &lines)
{
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (it->contains(QLatin1String("finishing, closing, and going home"), Qt::CaseInsensitive))
            return true;
    return false;
}

void DatabaseCopy::info(const QString &source, const QString &message)
{
    m_ctx.log->AddLogRow(source, message, QString(), QString(), LogInfo);
}

void DatabaseCopy::error(const QString &source, const QString &message)
{
    m_ctx.log->AddLogRow(source, message, QString(), QString(), LogError);
}

QString DatabaseCopy::servicesServer() const
{
    return LocalServer::ServicesServer(m_serverName);
}

std::function<void()> DatabaseCopy::servicesPump() const
{
    if (!m_ctx.pump)
        return {};
    auto pump = std::make_shared<ThrottledPump>(PumpIntervalMs);
    pump->setHook(m_ctx.pump);
    return [pump] { pump->maybePump(); };
}

bool DatabaseCopy::serverUp()
{
    m_ctx.progress->RefreshServerState();
    const ProgressState &s = m_ctx.progress->state();
    return s.ServerRunning || s.GuardianRunning;
}

bool DatabaseCopy::serverAnswers() const
{
    return FbServices::ServerAnswers(servicesServer(), m_ctx.Password);
}

DatabaseCopy::Stop DatabaseCopy::stopServer(int sleepMs)
{
    if (m_ctx.progress->RefreshServerState()) {
        m_ctx.progress->ShowStep(kStopping);
        info(kInfo, kStopping);
    }
    // Seen before the wait: the server stops without events being processed.
    m_ctx.pumpEvents();
    // Without a control nothing can be stopped: copying a file the server holds open
    // would copy a database in the middle of its work.
    if (!m_ctx.server)
        return Stop::StillRunning;
    m_ctx.server->StopFirebirdServer();
    QThread::msleep(sleepMs);
    // A server left running without its guardian holds the files as well; and a control
    // that looks for another instance sees nothing running while the server still answers.
    if (serverUp() || serverAnswers())
        return Stop::StillRunning;
    return Stop::Stopped;
}

bool DatabaseCopy::startServer(int sleepMs)
{
    m_ctx.progress->ShowStep(kStarting);
    info(kInfo, kStarting);
    m_ctx.pumpEvents();
    if (m_ctx.server)
        m_ctx.server->StartFirebirdServer();
    QThread::msleep(sleepMs);
    // A control that looks for another instance does not see a server that answers.
    if (serverUp() || serverAnswers())
        return true;
    m_ctx.op->warning(kNotStarted);
    error(kInfo, kNotStarted);
    return false;
}

qint64 DatabaseCopy::CheckedDatabasesSize() const
{
    qint64 total = 0;
    for (const DatabaseEntry &e : m_ctx.databases->entries()) {
        if (!e.Checked)
            continue;
        const QString path = LocalPathOf(e.Path);
        if (isLocalFile(path))
            total += QFileInfo(path).size();
    }
    return total;
}

bool DatabaseCopy::hasCopyOfThisRun(const QString &localPath) const
{
    return m_copied.contains(localPath) && QFileInfo(CopyFileOf(localPath)).isFile();
}

bool DatabaseCopy::copyRow(int row)
{
    DatabaseEntry &entry = (*m_ctx.databases)[row];
    const QString alias = entry.Alias;
    const QString path = LocalPathOf(entry.Path);
    m_ctx.progress->ShowDatabaseStep(alias, QStringLiteral("Kopiranje baze"));
    info(alias, QStringLiteral("Kopiranje baze: ") + alias);
    m_ctx.pumpEvents();

    FileCopy::Result result;
    const QJsonObject step{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), path},
                           {QStringLiteral("copy"), CopyFileOf(path)}};
    if (!isLocalFile(path)) {
        result.reason = QDir::toNativeSeparators(path) + QStringLiteral(": fajl ne postoji na ovom računaru");
    } else if (const KeptCopies::Entry *kept = KeptCopies::find(m_keptCopies, path)) {
        // Taken before an update that did not end: it is the state to go back to, and the
        // file as it is now must not replace it.
        info(alias, QStringLiteral("Kopija baze iz prekinutog update-a (%1) se čuva: %2; nova kopija nije napravljena")
                        .arg(kept->taken, QDir::toNativeSeparators(kept->copy)));
        entry.Status = StepState::Ok;
        m_copied.insert(path);
        return true;
    } else if (!JournalBefore(m_ctx, RunJournal::CopyStart, step)) {
        result.reason = QStringLiteral("dnevnik update-a nije upisan");
    } else {
        ThrottledPump pump(PumpIntervalMs);
        pump.setHook(m_ctx.pump);
        pump.start();
        Progress *progress = m_ctx.progress;
        result = FileCopy::copy(path, CopyFileOf(path), [progress, &pump](qint64 size, qint64 copied,
                                                                           FileCopy::Reason reason) {
            progress->CopyProgress(size, copied,
                                   reason == FileCopy::Reason::StreamStart ? CopyReason::StreamStart
                                                                           : CopyReason::ChunkCopied);
            pump.maybePump();
        });
    }
    if (isLocalFile(path) && m_ctx.journal && m_ctx.journal->isOpen()) {
        QJsonObject done = step;
        done.insert(QStringLiteral("ok"), result.ok);
        JournalAfter(m_ctx, RunJournal::CopyDone, done);
    }
    if (result.ok) {
        entry.Status = StepState::Ok;
        m_copied.insert(path);
        return true;
    }
    entry.Status = StepState::Failed;
    m_lastFailure = result.reason;
    error(alias, QStringLiteral("Nije uspelo kopiranje baze: ") + alias);
    error(alias, QStringLiteral("Kopija baze nije napravljena: ") + OneLine(result.reason));
    return false;
}

void DatabaseCopy::CopyCheckedDatabases()
{
    // The run's own attachment lets go of the file as well.
    m_ctx.db->close();
    ProgressWindow window(m_ctx.progress);
    m_copyServerFailed = true;

    if (stopServer(1000) == Stop::StillRunning) {
        m_ctx.op->warning(QStringLiteral("Server nije zaustavljen. Nije moguće uraditi kopiranje baze. Update baze prekinut!"));
        error(kInfo, QStringLiteral("Server nije zaustavljen. Kopiranje baze prekinuto!"));
        // No database got its copy: each says so, as a failed copy does.
        for (int i = 0; i < m_ctx.databases->count(); ++i) {
            DatabaseEntry &entry = (*m_ctx.databases)[i];
            if (!entry.Checked)
                continue;
            entry.Status = StepState::Failed;
            error(entry.Alias, QStringLiteral("Kopija baze nije napravljena: server nije zaustavljen"));
        }
        m_ctx.progress->ShowStep(kStarting);
        info(kInfo, kStarting);
        m_ctx.pumpEvents();
        if (m_ctx.server)
            m_ctx.server->StartFirebirdServer();
        return;
    }

    m_ctx.progress->setCopyTotal(CheckedDatabasesSize());
    try {
        for (int i = 0; i < m_ctx.databases->count(); ++i) {
            // A termination signal: the files copied so far stay, the server starts again.
            if (m_ctx.terminating())
                break;
            if (m_ctx.databases->at(i).Checked)
                copyRow(i);
        }
    } catch (...) {
        // The server comes back whatever ended the copy.
        m_ctx.progress->ShowStep(kStarting);
        info(kInfo, kStarting);
        if (m_ctx.server)
            m_ctx.server->StartFirebirdServer();
        throw;
    }
    m_copyServerFailed = !startServer(100);
}

void DatabaseCopy::ValidateBackupRestoreDatabases()
{
    CopyCheckedDatabases();
    // Each database is validated on its own: a failure passes over that database only.
    // A server that cannot be stopped or started again fails every database after it.
    bool serverFailed = m_copyServerFailed;
    for (int i = 0; i < m_ctx.databases->count(); ++i) {
        const DatabaseEntry &entry = m_ctx.databases->at(i);
        if (!entry.Checked || entry.Status != StepState::Ok)
            continue;
        if (serverFailed) {
            notValidated(i, QStringLiteral("Validacija baze nije urađena: server nije zaustavljen ili nije startovan"));
            continue;
        }
        if (m_ctx.terminating()) {
            notValidated(i, QStringLiteral("Validacija baze nije urađena: update prekinut"));
            continue;
        }
        bool validated = false;
        bool backedUp = false;
        bool restored = false;
        RowEnd end = RowEnd::Failed;
        try {
            ProgressWindow window(m_ctx.progress);
            end = validateRow(i, validated, backedUp, restored);
        } catch (...) {
            (*m_ctx.databases)[i].Status = StepState::Failed;
            throw;
        }
        (*m_ctx.databases)[i].Status = validated && backedUp && restored ? StepState::Ok : StepState::Failed;
        if (end == RowEnd::ServerFailed)
            serverFailed = true;
    }
}

void DatabaseCopy::notValidated(int row, const QString &why)
{
    DatabaseEntry &entry = (*m_ctx.databases)[row];
    // The "OK" of its copy must not let it through unvalidated.
    entry.Status = StepState::Failed;
    error(entry.Alias, why);
}

DatabaseCopy::RowEnd DatabaseCopy::validateRow(int row, bool &validated, bool &backedUp, bool &restored)
{
    const QString alias = m_ctx.databases->at(row).Alias;
    const QString path = LocalPathOf(m_ctx.databases->at(row).Path);
    const QString quoted = SingleQuoted(alias);

    m_ctx.progress->ShowDatabaseStep(alias, QStringLiteral("Validacija baze"));
    info(alias, QStringLiteral("Validacija baze"));
    m_ctx.pumpEvents();

    // Full validation needs the database to itself: other users are disconnected by
    // restarting the server. The count includes its own attachment.
    const int attachments =
        TIBAPI().CountAttachments(LocalServer::ConnectionOf(m_serverName, path), QStringLiteral("SYSDBA"),
                                  m_ctx.Password);
    if (attachments > 1) {
        m_ctx.op->info(QStringLiteral("Na bazi ") + quoted
                       + QStringLiteral(" ima prijavljenih korisnika. Korisnici će biti diskonektovani."));
        const bool stopped = stopServer(0) == Stop::Stopped;
        if (!stopped) {
            m_ctx.op->warning(
                QStringLiteral("Server nije zaustavljen. Nije moguće uraditi validaciju baze. Update baze prekinut!"));
            error(kInfo, QStringLiteral("Server nije zaustavljen. Validacija baze prekinuta!"));
        }
        QThread::msleep(100);
        m_ctx.progress->ShowStep(kStarting);
        info(kInfo, kStarting);
        m_ctx.pumpEvents();
        if (m_ctx.server)
            m_ctx.server->StartFirebirdServer();
        if (!stopped)
            return RowEnd::ServerFailed;
        QThread::msleep(100);
        if (!serverUp()) {
            m_ctx.op->warning(kNotStarted);
            error(kInfo, kNotStarted);
            return RowEnd::ServerFailed;
        }
    }

    if (ValidateDatabase(alias, path) != 0) {
        error(kInfo, QStringLiteral("Validacija baze ") + quoted + QStringLiteral(" nije uspela"));
        m_ctx.op->error(QStringLiteral("Validacija baze ") + quoted + QStringLiteral(" nije uspela!"));
        return RowEnd::Failed;
    }
    validated = true;

    // Restored with other pages, a database may lose its indices on long keys.
    const int pageSize = DatabasePageSize(alias, path);

    m_ctx.progress->ShowDatabaseStep(alias, QStringLiteral("Backup baze"));
    info(alias, QStringLiteral("Backup baze"));
    m_ctx.pumpEvents();
    if (!BackupDatabase(path)) {
        error(alias, OneLine(m_lastFailure));
        error(kInfo, QStringLiteral("Backup baze ") + quoted + QStringLiteral(" nije uspeo"));
        m_ctx.op->error(QStringLiteral("Backup baze ") + quoted + QStringLiteral(" nije uspeo!"));
        return RowEnd::Failed;
    }
    backedUp = true;

    m_ctx.progress->ShowStep(QStringLiteral("Restore baze"));
    info(alias, QStringLiteral("Restore baze"));
    m_ctx.pumpEvents();
    bool untouched = false;
    if (!RestoreDatabase(path, pageSize, &untouched)) {
        error(alias, OneLine(m_lastFailure));
        error(kInfo, QStringLiteral("Restore baze ") + quoted + QStringLiteral(" nije uspeo"));
        m_ctx.op->error(QStringLiteral("Restore baze ") + quoted + QStringLiteral(" nije uspeo!"));
        // Refused before it touched the file (a user attached meanwhile): the database
        // holds every row committed since the copy, which the copy would lose.
        if (untouched) {
            info(alias, QStringLiteral("Restore nije zamenio bazu: baza je ostala nepromenjena, kopija baze nije vraćena"));
            m_ctx.op->warning(QStringLiteral("Baza je ostala nepromenjena, kopija baze nije vraćena. Update baze prekinut."));
            return RowEnd::Failed;
        }
        const PutBack putBack = PutCopyBack(alias, path);
        if (!putBack.stopped) {
            m_ctx.op->warning(QStringLiteral("Server nije zaustavljen. Kopija baze nije vraćena, baza može biti "
                                             "nepotpuna. Update baze prekinut!"));
        } else if (putBack.returned) {
            m_ctx.op->warning(QStringLiteral("Vraćanje kopije baze uspelo. Update baze prekinut."));
        } else {
            m_ctx.op->error(QStringLiteral("Vraćanje kopije baze NIJE uspelo! Update baze prekinut."));
        }
        return putBack.stopped && putBack.started ? RowEnd::Failed : RowEnd::ServerFailed;
    }
    restored = true;
    if (m_afterRestore)
        m_afterRestore(row);
    return RowEnd::Done;
}

DatabaseCopy::PutBack DatabaseCopy::PutCopyBack(const QString &alias, const QString &localPath)
{
    PutBack result;
    // The run's own attachment lets go of the file as well.
    m_ctx.db->close();
    // Overwriting a file the server still holds would mix two databases in one.
    result.stopped = stopServer(100) == Stop::Stopped;
    if (!result.stopped) {
        error(alias, QStringLiteral("Server nije zaustavljen. Kopija baze nije vraćena!"));
    } else {
        const QString returning = QStringLiteral("Vracanje baze ") + alias;
        m_ctx.progress->ShowStep(returning);
        info(kInfo, returning);
        m_ctx.pumpEvents();
        const QJsonObject step{{QStringLiteral("alias"), alias}, {QStringLiteral("file"), localPath},
                               {QStringLiteral("copy"), CopyFileOf(localPath)}};
        if (!JournalBefore(m_ctx, RunJournal::PutBackStart, step)) {
            m_lastFailure = QStringLiteral("dnevnik update-a nije upisan");
        } else {
            try {
                result.returned = RestoreDatabaseCopy(localPath);
            } catch (...) {
                startServer(100);
                throw;
            }
            JournalAfter(m_ctx, RunJournal::PutBackDone, step);
        }
        if (result.returned)
            info(alias, QStringLiteral("Kopija baze vraćena: ") + QDir::toNativeSeparators(CopyFileOf(localPath)));
        else
            error(alias, QStringLiteral("Kopija baze nije vraćena: ") + OneLine(m_lastFailure));
    }
    result.started = startServer(100);
    return result;
}

int DatabaseCopy::ValidateDatabase(const QString &alias, const QString &path)
{
    QString local = path;
    if (!m_serverName.isEmpty() && local.contains(m_serverName))
        local = local.mid(local.indexOf(QLatin1Char(':')) + 1);
    const QString file = ToUncPath(local);
    if (!isLocalFile(file)) {
        m_ctx.op->error(QStringLiteral("Fajl :") + file + QStringLiteral(" ne postoji na lokalnom serveru!"));
        return -1;
    }

    BusyScope busy(m_ctx.op);
    FbServices services;
    try {
        services.attach(servicesServer(), m_ctx.Password);
    } catch (const FbError &) {
        m_ctx.op->error(QStringLiteral("Greska u pokusaju validacije baze!"));
        return -1;
    }
    services.setPump(servicesPump());
    QStringList lines;
    try {
        lines = services.validate(local);
    } catch (const FbError &e) {
        error(alias, OneLine(e.text()));
        return -1;
    }
    if (lines.isEmpty())
        return 0;
    // What the validation found, for whoever repairs the database.
    for (int i = 0; i < lines.size() && i < LoggedValidationLines; ++i)
        error(alias, OneLine(lines.at(i).trimmed()));
    if (lines.size() > LoggedValidationLines)
        error(alias, QStringLiteral("... još %1 redova izveštaja validacije").arg(lines.size() - LoggedValidationLines));
    return 1;
}

namespace {

// The backup file of a database takes the database's owner, group and mode, before the
// server writes it (a file the server creates is readable by everyone) and after.
class BackupFileAttributes
{
public:
    BackupFileAttributes(const QString &database, const QString &backupFile)
#ifndef Q_OS_WIN
        : m_name(QFile::encodeName(backupFile))
    {
        m_known = ::stat(QFile::encodeName(database).constData(), &m_database) == 0;
        if (!m_known)
            return;
        // Made by us, empty and closed to everybody until it has the database's owner,
        // then written into by the server. When it cannot get that owner, the server
        // might not be allowed to write into it: the server makes its own.
        const int fd = ::open(m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const bool created = fd >= 0;
        if (created)
            ::close(fd);
        if (!takeAttributes(m_name, m_database) && created)
            ::unlink(m_name.constData());
    }
    ~BackupFileAttributes()
    {
        if (m_known)
            (void)takeAttributes(m_name, m_database);
    }
#else
    {
        Q_UNUSED(database);
        Q_UNUSED(backupFile);
    }
#endif
    BackupFileAttributes(const BackupFileAttributes &) = delete;
    BackupFileAttributes &operator=(const BackupFileAttributes &) = delete;

#ifndef Q_OS_WIN
private:
    QByteArray m_name;
    struct stat m_database {};
    bool m_known = false;
#endif
};

} // namespace

bool DatabaseCopy::BackupDatabase(const QString &path)
{
    m_lastFailure.clear();
    BusyScope busy(m_ctx.op);
    const QString backupFile = BackupFileOf(ToUncPath(path));
    // Also a backup cut short holds rows of the database.
    BackupFileAttributes attributes(path, backupFile);
    try {
        FbServices services;
        services.attach(servicesServer(), m_ctx.Password);
        services.setPump(servicesPump());
        const QStringList lines = services.backup(path, backupFile, true);
        qint64 written = -1;
        if (!BackupFinished(lines, &written)) {
            m_lastFailure = QStringLiteral("Backup nije završen: ") + QDir::toNativeSeparators(backupFile);
            return false;
        }
        // What the server says it wrote must be what lies on the disk.
        const QFileInfo info(backupFile);
        if (written >= 0 && info.exists() && info.size() != written) {
            m_lastFailure = QStringLiteral("Backup fajl %1 ima %2 bajtova umesto %3")
                                .arg(QDir::toNativeSeparators(backupFile))
                                .arg(info.size())
                                .arg(written);
            return false;
        }
        services.detach();
    } catch (const FbError &e) {
        m_lastFailure = e.text();
        return false;
    }
    return true;
}

int DatabaseCopy::DatabasePageSize(const QString &alias, const QString &path)
{
    try {
        const int size = FbInfo::pageSize(LocalServer::ConnectionOf(m_serverName, path), QStringLiteral("SYSDBA"),
                                          m_ctx.Password);
        if (size > 0)
            return size;
        error(alias, QStringLiteral("Veličina stranice baze nije pročitana. Restore zadržava veličinu stranice iz "
                                    "backup-a."));
    } catch (const FbError &e) {
        error(alias, QStringLiteral("Veličina stranice baze nije pročitana: ") + OneLine(e.text())
                  + QStringLiteral(". Restore zadržava veličinu stranice iz backup-a."));
    }
    return 0;
}

bool DatabaseCopy::RestoreDatabase(const QString &path, int pageSize, bool *untouched)
{
    if (untouched)
        *untouched = false;
    m_lastFailure.clear();
    BusyScope busy(m_ctx.op);
#ifndef Q_OS_WIN
    // The restored file is new; it gets back the owner and mode of the one it replaces.
    struct stat before {};
    const bool known = ::stat(QFile::encodeName(path).constData(), &before) == 0;
#endif
    // Held through the restore, it tells afterwards whether the restore replaced the
    // database (the file held is then gone) or never touched it.
    HeldFile original(path);
    bool restored = false;
    const QJsonObject step{{QStringLiteral("file"), path}};
    if (!JournalBefore(m_ctx, RunJournal::RestoreStart, step)) {
        m_lastFailure = QStringLiteral("dnevnik update-a nije upisan; restore nije započet");
        if (untouched)
            *untouched = true;
        return false;
    }
    try {
        FbServices services;
        services.attach(servicesServer(), m_ctx.Password);
        services.setPump(servicesPump());
        const QStringList lines = services.restore(BackupFileOf(path), path, pageSize, true);
        // A backup file that ends too early is "restored" without an error as far as it
        // goes: only gbak's closing line tells a whole restore.
        if (RestoreFinished(lines)) {
            services.detach();
            restored = true;
        } else {
            m_lastFailure = QStringLiteral("Restore nije završen: backup fajl ") + QDir::toNativeSeparators(BackupFileOf(path))
                + QStringLiteral(" nije pročitan do kraja");
        }
    } catch (const FbError &e) {
        m_lastFailure = e.text();
    }
    // Ended, whichever way: what it left is for the steps that follow to judge.
    JournalAfter(m_ctx, RunJournal::RestoreDone, step);
    if (!restored) {
        if (untouched)
            *untouched = original.isAt(path);
        return false;
    }
#ifndef Q_OS_WIN
    if (known) {
        const QByteArray name = QFile::encodeName(path);
        if (::chown(name.constData(), before.st_uid, before.st_gid) != 0)
            (void)::chown(name.constData(), uid_t(-1), before.st_gid);
        (void)::chmod(name.constData(), before.st_mode & 07777);
    }
#endif
    return true;
}

bool DatabaseCopy::RestoreDatabaseCopy(const QString &path)
{
    m_lastFailure.clear();
    const QString copy = CopyFileOf(path);
    if (!QFileInfo(copy).isFile()) {
        m_lastFailure = QDir::toNativeSeparators(copy) + QStringLiteral(": fajl ne postoji");
        return false;
    }
    // The copy has the database's owner and mode; the file at the path may be a restore
    // gone wrong, made by the server with its own.
    const FileCopy::Result result = FileCopy::copy(copy, path);
    if (!result.ok)
        m_lastFailure = result.reason;
    return result.ok;
}
