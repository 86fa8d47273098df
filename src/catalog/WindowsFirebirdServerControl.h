#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include "catalog/FirebirdServerControl.h"
#include "platform/DependentServices.h"
#include "platform/WindowsServiceControl.h"

// The Firebird server on Windows: the services "FirebirdServerDefaultInstance" and
// "FirebirdGuardianDefaultInstance", or the applications with the windows "FB_Server" and
// "FB_Guard".
class WindowsFirebirdServerControl : public FirebirdServerControl
{
public:
    static const QString ServerServiceName;
    static const QString GuardianServiceName;
    static const QString ServerWindowClass;
    static const QString GuardWindowClass;
    static const QString InstancesKey;
    static const QString InstancesValue;

    WindowsFirebirdServerControl(Registry &registry, Operator &op);

    QString FirebirdRootDir() const override { return m_root; }
    QString GuardianExePath() const override { return m_guardianPath; }
    bool GuardianPresent() const override { return m_guardianPresent; }

    bool GuardWindowExists() override;
    bool ServerWindowExists() override;
    bool GuardianServiceRunning() override;
    bool ServerServiceRunning() override;

    void StopFirebirdServer() override;
    void StartFirebirdServer() override;

    void CloseServerWindows();
    bool StopDependentServices();
    void StartDependentServices();

    // Every Windows this program runs on (Qt 6 needs Windows 10) is of the NT family.
    static bool IsWindowsNT() { return true; }

private:
    template<typename Condition>
    static void waitWhile(Condition condition, unsigned limitMs);

    Operator &m_op;
    WindowsServiceControl m_services;
    DependentServices m_dependents{&m_services};
    QString m_root;
    QString m_guardianPath;
    bool m_guardianPresent = false;
};

#endif // Q_OS_WIN
