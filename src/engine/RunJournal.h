#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The journal of an update run: before the run changes anything outside the databases'
// data (stops the server, shuts a database down, blocks it, copies it, puts a copy back,
// restores it), it records the step in a file beside the log, made durable before the step
// is taken, and records the undoing after. A run killed at any instant leaves a journal
// without its "end" record; the next start reads it and undoes what is still in force
// (RunRecovery). While a run is alive it holds a lock on the file, so that nobody recovers
// a run that is still running.
//
// The file is a sequence of lines, each "<checksum> <JSON object>": a line whose checksum
// does not match (a write cut short, a damaged disk) ends what can be read.
class RunJournal
{
public:
    // Record types. The file names each by its text (TypeName), as journals written before
    // name them; a name this program does not know reads as Unknown and is acted on by
    // nobody.
    enum Type : int {
        Unknown,
        Run,          // the first record: run id, scripts, catalogue
        ServerStop,
        ServerStart,
        Shutdown,     // alias, file
        Online,       // alias, file
        Block,        // alias, catalogue, before, after
        Unblock,      // alias
        CopyStart,    // alias, file, copy
        CopyDone,     // alias, file, copy, ok
        PutBackStart, // alias, file, copy
        PutBackDone,
        RestoreStart, // alias, file, shape (what it held before)
        RestoreDone,
        BackupStart,  // alias, file
        BackupDone,
        DatabaseStart, // alias, file
        DatabaseEnd,   // alias, file, whole
        Recovery,      // a start of a program goes on with the journal to undo what it holds
        Undone,        // what recovery settled that no other record says: step, alias, file, ...
        End,
    };
    static QLatin1String TypeName(Type type);
    static Type TypeOf(QStringView name);
    // What an Undone record settled (its field "step", by name as Type is).
    enum class Undo {
        Unknown,
        Temporaries,  // alias, file: no unfinished copy is left beside file
        ReplacedCopy, // alias, copy: the copy a copy was to replace has been settled
    };
    static QLatin1String UndoName(Undo undo);
    static Undo UndoOf(QStringView name);

    struct Record {
        int number = 0;
        Type type = Unknown;
        QJsonObject fields;
    };

    // What a journal file holds, as far as it can be read.
    struct Contents {
        QList<Record> records;
        // Lines after the last readable one (cut short, damaged); they are not acted on.
        int unreadableLines = 0;
        bool ended() const { return !records.isEmpty() && records.last().type == End; }
    };

    RunJournal() = default;
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;

    // The journal of the runs of a program: one file in its log folder.
    static QString PathIn(const QString &logFolder);

    // Starts the journal of a new run: creates the file (none may be there: an unfinished
    // journal is recovered first), locks it and writes the run record. False, with the
    // reason, when that fails; the run must not start then, and no file is left behind.
    bool begin(const QString &logFolder, const QJsonObject &runRecord, QString *error);
    // Takes the lock of the journal a run left behind, for recovery: the one lock of the
    // journal, held by a run while it lives and by whoever undoes it after. Held: a run
    // (or a recovery) that is still alive has it.
    enum class Taken { Taken, Held, Failed };
    Taken take(const QString &path, QString *error);
    // Goes on with the journal taken, after its last readable record, for the steps
    // recovery itself takes. False, with the reason, when the file cannot be written or has
    // unreadable lines at its end (a record after them could never be read); the lock is
    // kept either way.
    bool resume(const Contents &contents, QString *error);
    // Appends a record and makes it durable; false (reason in lastError) when it could not
    // be, in which case the step it announces must not be taken. After one record failed
    // none is written any more (the file ends with the last whole record): the run must
    // stop, and the next start undoes what the file holds.
    bool record(Type type, const QJsonObject &fields = QJsonObject());
    // The run has ended with every step undone: the journal is no longer needed.
    void finish();
    bool isOpen() const { return m_fd >= 0; }
    // A record could not be made durable.
    bool failed() const { return m_failed; }
    const QString &lastError() const { return m_lastError; }
    QString path() const { return m_path; }
    // The folder the journal lies in (the log folder).
    QString folder() const;

    // Reads a journal file; unreadable lines end the reading.
    static Contents read(const QString &path);
    // One line of the file for a record (tests write damaged journals with it).
    static QByteArray encode(int number, Type type, const QJsonObject &fields);

private:
    bool writeLine(const QByteArray &line);
    // Closes and removes the file this object created.
    void discard();

    QString m_path;
    int m_fd = -1;
    int m_next = 1;
    // Bytes of whole records in the file: a write cut short is cut back to it.
    qint64 m_size = 0;
    bool m_failed = false;
    bool m_writable = true;
    QString m_lastError;
};
