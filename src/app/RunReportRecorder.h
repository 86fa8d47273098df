#pragma once

#include "engine/DatabaseStep.h"
#include "results/RunReport.h"

#include <QString>
#include <QStringList>

#include <functional>

class MainState;

// Follows a run of the main state and turns what it already keeps (the database list, the
// log, the script view, the version list, the error tables, the run's counters) into its
// report: per database as it starts and ends, the rest when the report is written.
class RunReportRecorder
{
public:
    explicit RunReportRecorder(MainState &state) : m_state(state) {}

    // Where an unattended run writes its report besides the log folder; empty for none.
    void setReportFile(const QString &path) { m_reportFile = path; }
    const QString &reportFile() const { return m_reportFile; }

    // The unattended sequence starts (before the catalogue is read).
    void begin();
    // The update run starts and ends (inside "Start").
    void runStarted();
    void runEnded();
    void databaseStep(const DatabaseStep &step);
    // A log file was written; the report of the run goes beside it.
    void logSaved(const QString &logFile) { if (!logFile.isEmpty()) m_logFile = logFile; }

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
    void fillStart(RunReport::Database &d, int row);
    void fillEnd(RunReport::Database &d);
    // Log rows from a row on that belong to the database: failures and other errors.
    void collectLogRows(RunReport::Database &d, int fromRow) const;

    MainState &m_state;
    QString m_reportFile;
    QString m_logFile;
    QDateTime m_started;
    bool m_runStarted = false;
    QString m_runId;
    QVector<RunReport::Script> m_scripts;
    QStringList m_checkedAtStart;
    QVector<RunReport::Database> m_databases;
    // Of the database under way.
    int m_currentIndex = -1;
    int m_logRowAtStart = 0;
    ErrorCounts m_executedAtStart;
};
