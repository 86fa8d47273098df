#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include "catalog/FirebirdServerControl.h"
#include "platform/DependentServices.h"

#include <QByteArrayList>
#include <QList>
#include <QStringList>

#include <optional>

class ServiceControl;

// The Firebird server of this instance on Linux.
//
// The instance is the root folder FirebirdRootDir(). Its guardian and server are the
// fbguard and firebird processes started with FIREBIRD=<root> in their environment; a
// Firebird of another root (or one started without FIREBIRD) is never looked at, signalled
// or started. Such a process counts as a service when systemd runs the machine and the
// process lies in a unit of the system manager; otherwise it runs as an application,
// which is stopped with SIGTERM and started by launching the guardian.
class PosixFirebirdServerControl : public FirebirdServerControl
{
public:
    // Where Firebird's installation names the root of its default instance.
    static const QString InstancesKey;
    static const QString InstancesValue;

    // Finds the root, the guardian and the service manager once, as the program starts.
    PosixFirebirdServerControl(Registry &registry, Operator &op);
    ~PosixFirebirdServerControl() override;

    QString FirebirdRootDir() const override { return m_root; }
    QString GuardianExePath() const override { return m_guardianPath; }
    bool GuardianPresent() const override { return m_guardianPresent; }

    bool GuardWindowExists() override;
    bool ServerWindowExists() override;
    bool GuardianServiceRunning() override;
    bool ServerServiceRunning() override;

    void StopFirebirdServer() override;
    void StartFirebirdServer() override;

    // SIGTERM to the guardian, then to a server still running, each followed by a wait
    // of at most 10 seconds until it has gone; a server that is still there then gets
    // SIGKILL.
    void CloseServerWindows();
    // Stops the running units that depend on the server's unit; true when none is left.
    bool StopDependentServices();
    // Starts the dependents that the stops since the last start stopped.
    void StartDependentServices();

    // Whether the server of this instance accepts connections on its address and port.
    bool ServerAcceptsConnections() const;

    // The guardian and server processes of the instance with this root (tests end them
    // by these pids).
    struct InstanceProcesses {
        QList<qint64> guardians;
        QList<qint64> servers;
    };
    static InstanceProcesses FindInstanceProcesses(const QString &root);

    // The root: the registry's "DefaultInstance", else the FIREBIRD variable, else the
    // root of the loaded client library; without a trailing separator.
    static QString DetermineRootDir(const Registry &registry);
    // <root>/bin/fbguard when that file exists, otherwise <root>/fbguard; empty without a root.
    static QString GuardianPathIn(const QString &root);
    // Whether a FIREBIRD value names this root.
    static bool NamesRoot(const QByteArray &firebirdVariable, const QString &root);
    // Where the server listens, from the text of its firebird.conf: RemoteBindAddress
    // (loopback when empty or a wildcard) and RemoteServicePort (3050 when unset).
    struct Endpoint {
        QString host;
        quint16 port = 3050;
    };
    static Endpoint ServerEndpoint(const QByteArray &firebirdConf);

private:
    // How the guardian was started: what a start launches again.
    struct GuardianLaunch {
        QByteArray program;
        QByteArrayList arguments;
        QByteArrayList environment;
        QByteArray workingFolder;
    };
    struct Member {
        qint64 pid = 0;
        bool guardian = false;
        QString unit; // the systemd unit holding it; empty in application mode
    };

    static QList<Member> scan(const QString &root, bool withUnits);
    // The members of this instance; remembers how an application-mode guardian was started.
    QList<Member> members();
    QList<qint64> applicationPids(bool guardian);
    QStringList unitsOf(bool guardian);
    void remember(qint64 guardianPid);
    GuardianLaunch defaultLaunch() const;
    void launchGuardian();
    // Looks again every few milliseconds while condition holds, at most limitMs.
    template<typename Condition>
    static void waitWhile(Condition condition, int limitMs);

    Operator &m_op;
    std::unique_ptr<ServiceControl> m_services; // null when systemd does not run
    DependentServices m_dependents;
    QString m_root;
    QString m_guardianPath;
    bool m_guardianPresent = false;
    std::optional<GuardianLaunch> m_lastGuardian;
    QStringList m_stoppedUnits; // what a start starts again
};

#endif // Q_OS_WIN
