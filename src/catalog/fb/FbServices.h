#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The server's services manager: validation, backup, restore, shutdown and bring-online.
// Each operation starts the service, reads its output to the end and returns the lines;
// between lines it calls the pump (to keep the window alive) and hands every line to the
// line handler. Move-only; the destructor detaches and never throws.
class FbServices
{
public:
    // Shutdown modes. Multi lets SYSDBA and the owner in (as many attachments as they
    // like) and keeps every other user out; Single allows one attachment of SYSDBA or the
    // owner; Full allows none over the network.
    enum class ShutdownMode { Multi, Single, Full };

    using Pump = std::function<void()>;
    using LineHandler = std::function<void(const QString &)>;

    FbServices();
    ~FbServices();
    FbServices(FbServices &&other) noexcept;
    FbServices &operator=(FbServices &&other) noexcept;
    FbServices(const FbServices &) = delete;
    FbServices &operator=(const FbServices &) = delete;

    // "service_mgr" for an empty server name, else the server name + ":service_mgr".
    static QString managerName(const QString &server);

    // Attaches to managerName(server). On a POSIX client a bare "service_mgr" reaches an
    // engine inside this process, not the running server: pass "localhost/<port>" there.
    void attach(const QString &server, const QString &password, const QString &user = QStringLiteral("SYSDBA"));
    void detach();
    bool isAttached() const;

    // Whether a server answers on the services manager of server: it lets the credentials
    // in, or refuses them for any reason but an unreachable network. Tells a stopped
    // server from one that only looks stopped.
    static bool ServerAnswers(const QString &server, const QString &password);

    void setPump(Pump pump);
    void setLineHandler(LineHandler handler);

    // The database arguments are the names the server knows: a path on the server or an
    // alias. The returned lines are the service's output; a failing service throws FbError.

    // Repair action with validate-database and full validation; no lines when the
    // database is clean.
    QStringList validate(const QString &database);
    // One backup file, no options. Verbose output names every step, among them the
    // closing line that tells a finished backup from one cut short.
    QStringList backup(const QString &database, const QString &backupFile, bool verbose = false);
    // Replaces the database (creating it when missing) from the backup file, with pages of
    // pageSize bytes; 0 keeps the page size the backup holds. Verbose output ends with
    // gbak's closing line only when the whole backup was read: the service reports no
    // error for a backup file that ends too early.
    QStringList restore(const QString &backupFile, const QString &database, int pageSize = 0,
                        bool verbose = false);
    // Forced shutdown: other attachments are ended after waitSeconds.
    QStringList shutdown(const QString &database, ShutdownMode mode = ShutdownMode::Multi, int waitSeconds = 0);
    QStringList bringOnline(const QString &database);

    // The database files the server has open (attachments and services alike), as the
    // server names them. Throws FbError when the list cannot be read whole.
    QStringList databasesInUse();

private:
    QStringList run(const QByteArray &request);
    void release() noexcept;

    quint32 m_handle = 0;
    Pump m_pump;
    LineHandler m_lineHandler;
};
