#pragma once

#include <QString>
#include <QStringList>

class ServiceControl;

// The services that depend on the server's service: stopped before the server, and after
// it started again only those that ran before the stop. A dependent the administrator
// keeps stopped stays stopped.
class DependentServices
{
public:
    // services may be null (no service manager): there are then no dependents.
    explicit DependentServices(ServiceControl *services) : m_services(services) {}

    // Stops the running dependents of service and remembers them until start(); true when
    // none of them runs any more.
    bool stop(const QString &service);
    // Starts the dependents the stops since the last start stopped, and forgets them.
    void start();
    // The dependents stop() has stopped and start() has yet to start.
    const QStringList &stopped() const { return m_stopped; }

private:
    ServiceControl *m_services;
    QStringList m_stopped;
};
