#pragma once

#include <QStringList>

// Each subcommand takes the arguments after its name and returns the exit code.
int runCheckCommand(const QStringList &args);
int runQueueCommand(const QStringList &args);
int runServerCommand(const QStringList &args);
int runPreflightCommand(const QStringList &args);
int runRecoverCommand(const QStringList &args);
int runUnlockCommand(const QStringList &args);
int runUnattendedOptionsCommand(const QStringList &args);
int runReportCommand(const QStringList &args);
int runUpdateCommand(const QStringList &args);
