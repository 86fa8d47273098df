#pragma once

#include "results/ErrorCounts.h"
#include "results/VersionList.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The machine-readable account of one run: what every database had, got and lost, and how
// the run ended. Written as UTF-8 JSON beside the log file (and where -A --report names);
// schema/run-report.schema.json describes it. It never holds a password.
struct RunReport {
    // One failed statement, as its log row tells it.
    struct Failure {
        int kind = -1;        // BlockKind; -1 when the row no longer says
        QString statement;    // the statement, object file, call or program
        QString message;      // the server's text, one line
        QString version;      // "date/version" of its block
        int logLine = 0;
    };

    struct Database {
        enum class Outcome { Updated, Stopped, ConnectionLost, LockConflict, PutBack, NotOpened, PassedOver, NotStarted };
        QString alias;
        int scriptKind = 1;    // skConfig or skFirma
        QString connection;
        Outcome outcome = Outcome::NotStarted;
        QString reason;        // passed over or not opened: why, as logged
        QDateTime started;     // invalid when it never started
        QDateTime ended;
        QString versionBefore; // the catalogue's, when the run began; empty for none
        QString lastChangeBefore;
        QString versionReached;     // the last version whose blocks ran; empty for none
        QString versionReachedDate;
        QString versionAfter;       // the catalogue's when the report was made
        VersionStatus versionStatus = VersionStatus::None; // the version row's status
        bool hasVersionRow = false;
        bool narrowed = false;
        ErrorCounts executed;
        ErrorCounts failed;
        ErrorCounts remaining;      // left after failed objects were executed again
        QVector<Failure> failures;
        QStringList errors;         // other error rows of the database
        bool singleUser = false;
        bool copied = false;
        bool validated = false;
        bool safetyFailed = false;
        bool blocked = false;
        bool putBack = false;
    };

    struct Script {
        QString kind;   // "config" or "firma"
        QString path;
        QString sha256; // empty when the file could not be read
        qint64 bytes = -1;
    };

    QString program = QStringLiteral("trelvo");
    QString version;
    QString host;
    QString runId;
    bool unattended = false;
    QDateTime started;
    QDateTime ended;
    std::optional<int> exitStatus;
    QString catalogue;
    QString logFile;
    QVector<Script> scripts;
    QStringList scriptErrors;
    QVector<Database> databases;

    QJsonObject toJson() const;

    static QString outcomeName(Database::Outcome outcome);
    static QString kindName(int blockKind);
    // ISO 8601 with milliseconds and the offset from UTC; null when invalid.
    static QJsonValue timeValue(const QDateTime &time);
    // The fingerprint of a script file as it is on the disk now.
    static Script fingerprint(const QString &kind, const QString &path);
    // "<time>_log.txt" -> "<time>_report.json" in the same folder.
    static QString pathBesideLog(const QString &logFile);
    // Writes the report whole or not at all; false with the reason.
    static bool write(const QJsonObject &report, const QString &path, QString *error);
};
