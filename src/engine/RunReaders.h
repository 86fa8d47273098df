#pragma once

#include "engine/RunObserver.h"

class ErrorResults;
class Progress;
class VersionList;

// The version list of the tab "Upis verzije" as a reader of the run: emptied when a run
// starts, a row for every database that reached a version (held back with the reason its
// database did not get every statement).
class VersionListReader : public RunObserver
{
public:
    explicit VersionListReader(VersionList &versions) : m_versions(versions) {}
    void runStarted(const RunStart &start) override;
    void databaseEnded(const DatabaseOutcome &outcome) override;

private:
    VersionList &m_versions;
};

// The two in-memory tables and the summary list as a reader of the run: a record and a
// summary line for every database whose passes ran, with its records of objects.
class ErrorResultsReader : public RunObserver
{
public:
    explicit ErrorResultsReader(ErrorResults &results) : m_results(results) {}
    void runStarted(const RunStart &start) override;
    void databasesBegin() override;
    void databaseEnded(const DatabaseOutcome &outcome) override;

private:
    ErrorResults &m_results;
};

// The progress window as a reader of the run: open while its databases are updated,
// showing the database, the pass, the statement and how far the run has come.
class ProgressReader : public RunObserver
{
public:
    explicit ProgressReader(Progress &progress) : m_progress(progress) {}
    void databasesBegin() override;
    void databaseStarted(const DatabaseStart &start) override;
    void passStarted(int blockKind) override;
    void statementStarted(int blockKind, int n, const QString &text) override;
    void databaseReturning(const QString &alias) override;
    void serverStateChanged() override;
    void runEnded(const RunOutcome &outcome) override;
    void operationStarted() override;
    void operationDatabase(const QString &alias) override;
    void operationEnded() override;

    // The step line of a pass of that block kind.
    static QString PassStep(int blockKind);

private:
    Progress &m_progress;
};
