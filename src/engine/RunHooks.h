#pragma once

#include <QString>

// The fixed points of an update run at which the safety actions chosen in the settings
// take place, and the returning of a database after an error. The defaults do nothing;
// the safety actions fill them in.
class RunHooks
{
public:
    virtual ~RunHooks() = default;

    // Before the version list is emptied (the run-start notice).
    virtual void pointA() {}
    // After "Update start" is logged, before the progress window opens.
    virtual void pointB() {}
    // Per checked database: true passes the database over.
    virtual bool pointC(int databaseRow) { Q_UNUSED(databaseRow); return false; }
    // Closing step 1, however the run ends.
    virtual void pointD() {}

    // Whether this run blocked the database's access in the catalogue.
    virtual bool accessBlocked(const QString &alias) { Q_UNUSED(alias); return false; }
    // Whether this run made a copy of the database it could put back.
    virtual bool hasCopyOfThisRun(const QString &alias, const QString &path)
    { Q_UNUSED(alias); Q_UNUSED(path); return false; }
    // Puts this run's copy back in place of the database, stopping the server for it and
    // starting it again; false when that failed, with the failure already logged.
    virtual bool returnDatabase(const QString &alias, const QString &path)
    { Q_UNUSED(alias); Q_UNUSED(path); return false; }
};
