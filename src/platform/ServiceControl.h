#pragma once

#include "platform/TServiceList.h"

#include <QString>

#include <memory>

// The services of the operating system: the Windows service control manager, or systemd's
// units elsewhere. States keep the Windows numbers: 1 stopped, 4 running, 8 for a state
// that cannot be read (2 and 3 while starting and stopping).
class ServiceControl
{
public:
    enum State { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4, Unknown = 8 };

    struct Info {
        QString DisplayName;
        bool CanStart = false;            // automatic or on-demand start
        bool StartsAutomatically = false;
        bool Running = false;
    };

    virtual ~ServiceControl() = default;

    // The current state; 8 when it cannot be read.
    virtual int ServiceStatus(const QString &name) = 0;
    // Starts a stopped service and waits up to 10 seconds for it to run. Returns the
    // last state read: unchanged when it was not stopped, 1 when the service cannot be
    // opened, 8 when the start was refused.
    int ServiceStart(const QString &name);
    // Stops a running service and waits up to 10 seconds for it to stop. Returns the last
    // state read: unchanged when it was not running, 4 when the service cannot be opened,
    // 8 when the stop was refused.
    int ServiceStop(const QString &name);
    // Display name, start type and state; empty when the service cannot be opened. A query
    // that fails once the service is open throws std::runtime_error with the system's text.
    virtual Info ServiceInfo(const QString &name) = 0;
    // Adds the services that depend on this one, the running ones (active) or the others,
    // to list. False without a list or when the service cannot be opened.
    virtual bool ServiceDependents(const QString &name, bool active, TServiceList *list) = 0;

    // The service manager of this system; null where there is none (no systemd running).
    static std::unique_ptr<ServiceControl> createNative();

protected:
    enum class Request { Accepted, Refused, CannotOpen };
    virtual Request requestStart(const QString &name) = 0;
    virtual Request requestStop(const QString &name) = 0;
    // The pause between two polls (a few milliseconds; the polls together last at least
    // ten seconds).
    virtual void pause();

private:
    // Asks a service in state from to go to state to, and polls until it has.
    int changeState(const QString &name, int from, int to, Request (ServiceControl::*request)(const QString &));
};
