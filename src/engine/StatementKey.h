#pragma once

#include <QDate>
#include <QList>
#include <QString>

class ScriptView;

// What names one statement of an update across runs, so that a run after an interrupted
// one knows which statements that run committed. The same script text gives the same key;
// any change to the statement (or to its place) gives another.
namespace StatementKey {

// A statement of a DDL block: its version and the how-many-th of the same text in that
// version it is (a version may repeat a statement on purpose).
QString ddl(const QDate &versionDate, const QString &version, const QString &text, int occurrence);
// A statement of a trigger or procedure source file: the file runs once per database and
// run, so its place in the file names it.
QString source(int kind, const QString &file, int index, const QString &text);
// A procedure call and an external program, each run once per database and run.
QString call(const QString &text);
QString program(const QString &text);

// One statement of the queue, with the key it is recorded under.
struct Queued {
    QString key;
    int kind = 0;
    QDate versionDate;
    QString version;
    QString text;
};

// Every statement the script view would execute on a database, in the order of the passes
// (DDL, procedures, triggers, procedure calls, programs). Sources are read from the
// external folder; a file that cannot be read throws ScriptFileError.
QList<Queued> QueueOf(const ScriptView &view, const QString &extFolder);

} // namespace StatementKey
