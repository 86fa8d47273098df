#pragma once

#include "results/JsonSchema.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVector>

// One HTML page for the run reports of many servers: a table of servers by databases with
// the versions before and after and the outcome as a coloured cell, the failures of every
// database, and the totals. Self-contained (its style and its sorting script are inline,
// and its policy forbids loading anything else), readable printed. Every report is checked
// against the schema first; one that does not pass is named on the page with the reasons,
// never left out. Every text that comes from a report is escaped.
class FleetPage
{
public:
    explicit FleetPage(const JsonSchema &schema) : m_schema(schema) {}

    void setTitle(const QString &title) { m_title = title; }

    // A report file's bytes; file names it on the page.
    void addReport(const QString &file, const QByteArray &bytes);
    // A report file that could not be read.
    void addUnreadable(const QString &file, const QString &why);
    // A server that brought no report although it ran (or tried to): shown as failed.
    void addWithoutReport(const QString &host, const QString &why);
    // A server the rollout did not start: shown as not started.
    void addNotRun(const QString &host, const QString &why);

    // Reports that could not be read or did not pass the schema.
    int invalidCount() const;

    QByteArray html() const;

    static QString escape(const QString &text);

    // How a database's cell is coloured.
    enum class Tone { Ok, Warn, Bad, Skip };
    static Tone toneOf(const QJsonObject &database, bool unattended);
    static QString toneName(Tone tone);

private:
    struct Entry {
        enum Kind { Report, Invalid, WithoutReport, NotRun } kind = Report;
        QString file;          // the report file; empty for a server without one
        QString host;
        QString why;           // unreadable or no report: why
        QVector<JsonSchema::Violation> violations;
        QJsonObject report;    // Report only
    };

    const JsonSchema &m_schema;
    QString m_title = QStringLiteral("Trelvo: pregled servera");
    QVector<Entry> m_entries;
};
