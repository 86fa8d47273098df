#pragma once

#include "engine/RunObserver.h"
#include "results/RunReport.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DatabaseList;
class ErrorResults;
class ScriptErrorList;
class VersionList;

// The run's report as a reader of its events: per database as it starts and ends, with its
// failures and other errors as they are told; when the report is written, what the
// re-execution and the stamping left in the error counts, the version list and the list.
class RunReportRecorder : public RunObserver
{
public:
    // What the report names besides the run: read when the run starts and when the
    // report is made.
    struct Context {
        bool unattended = false;
        QString catalogue;
        QString configScript;
        QString firmaScript;
        QString logFolder;
        // Validation, backup and restore are part of the safety steps.
        bool validates = false;
    };

    RunReportRecorder(const DatabaseList &databases, const VersionList &versions, const ErrorResults &results,
                      const ScriptErrorList &scriptErrors, std::function<Context()> context)
        : m_list(databases), m_versions(versions), m_results(results), m_scriptErrors(scriptErrors),
          m_context(std::move(context))
    {
    }

    // Where an unattended run writes its report besides the log folder; empty for none.
    void setReportFile(const QString &path) { m_reportFile = path; }
    const QString &reportFile() const { return m_reportFile; }

    // The unattended sequence starts (before the catalogue is read).
    void begin();
    // A log file was written; the report of the run goes beside it.
    void logSaved(const QString &logFile) { if (!logFile.isEmpty()) m_logFile = logFile; }

    int message(const LogMessage &message) override;
    int statementFailed(const StatementFailure &failure) override;
    void runStarted(const RunStart &start) override;
    void databaseStarted(const DatabaseStart &start) override;
    void databaseEnded(const DatabaseOutcome &outcome) override;
    void runEnded(const RunOutcome &outcome) override;
    void safetyStep(const SafetyStep &step) override;

    // The report as it stands now; exitStatus only for an unattended run.
    RunReport report(std::optional<int> exitStatus = std::nullopt) const;
    // After a run from the window: beside its log file (or in the log folder, named after
    // the time, when no log file was written). Returns the file, or empty with the reason.
    QString writeAfterWindowRun(QString *error);
    // At the end of the unattended sequence: beside the log file and to the report file.
    // Every failure is told through line; false when a report could not be written.
    bool writeUnattended(int exitStatus, const std::function<void(const QString &)> &line);

private:
    RunReport::Database *current();
    void fillStart(RunReport::Database &d, int row) const;
    void fillEnd(RunReport::Database &d, const DatabaseOutcome &outcome);
    Context context() const { return m_context ? m_context() : Context(); }

    const DatabaseList &m_list;
    const VersionList &m_versions;
    const ErrorResults &m_results;
    const ScriptErrorList &m_scriptErrors;
    std::function<Context()> m_context;
    QString m_reportFile;
    QString m_logFile;
    QDateTime m_started;
    bool m_runStarted = false;
    QString m_runId;
    QVector<RunReport::Script> m_scripts;
    QStringList m_checkedAtStart;
    QVector<RunReport::Database> m_databases;
    // Databases whose access this run blocked.
    QSet<QString> m_blocked;
    // Of the database under way.
    int m_currentIndex = -1;
};
