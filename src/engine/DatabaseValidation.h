#pragma once

#include <QString>

#include <functional>

class RunObserver;
class Operator;

// Full validation of a database through the services manager of the local server; what it
// finds is logged, for whoever repairs the database.
class DatabaseValidation
{
public:
    DatabaseValidation(RunObserver &events, Operator &op, const QString &serverName, const QString &password,
                       std::function<void()> pump);

    // 0 no errors found, 1 errors found, -1 not validated.
    int ValidateDatabase(const QString &alias, const QString &path);

private:
    void error(const QString &source, const QString &message);

    RunObserver &m_events;
    Operator &m_op;
    QString m_serverName;
    QString m_password;
    std::function<void()> m_pump;
};
