#pragma once

#include "results/LogRow.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class ExecutionLog;
class Operator;

// The log as a file in the folder "Log" beside the program: a grid text form that can be
// read back ("_log.txt", Windows-1250), or an HTML page ("_log.html").
//
// Text form, lines ended by CR LF:
//   <columns>,<rows>            6 columns; rows = header + log rows + one empty row
//   cw <column>,<width>         columns 0 to 5, display width in pixels
//   <column>,<row>,<text>       one line per non-empty cell, row by row; the text runs to
//                               the end of the line and may hold commas
// A cell text with a line break has CR written as TAB, LF as BS and NUL as code 1.
namespace ErrorLogFile {

// The written columns: the first (empty), "Baza", "Rezultat", "Status", "Code", "Dat/Verz".
constexpr int Columns = 6;
enum Format { Text = 0, Html = 1 };

QString EncodeCell(const QString &text);
QString DecodeCell(const QString &text);

// "03.12.2012 14.05.31_log.txt" for the text form; empty for a format that writes no file.
QString FileName(const QDateTime &now, int repFmt);
QString LogFolder(const QString &programFolder);

QByteArray FormatText(const ExecutionLog &log);
// UTF-8; every cell text is escaped.
QByteArray FormatHtml(const ExecutionLog &log, const QDateTime &now);

// What a text log holds.
struct Content {
    int columns = 0;
    int rows = 0;
    QVector<int> widths;  // per written column; -1 where the file sets none
    QStringList captions; // the header row, per written column
    QVector<LogRow> logRows;
};

// Reads a text log line by line. False (with the error text) when the file is not a
// regular file or cannot be read; every line is handed over without its line end.
// Larger files and longer lines are no log this program wrote.
constexpr qint64 MaxLogFileBytes = qint64(1) << 30;
constexpr qsizetype MaxLogLineBytes = 64 << 20;
bool ReadLines(const QString &path, const std::function<void(const QString &)> &onLine, QString *error);

// Turns the lines of a text log into its content. Cells outside the announced size are
// ignored; a line that is neither a width nor a cell continues the cell before it (a
// line break some writers leave unencoded); rows without cells are dropped.
class Parser
{
public:
    void addLine(const QString &line);
    bool sawHeader() const { return m_sawHeader; }
    bool isCorrupt() const { return m_corrupt; }
    Content result() const;

private:
    bool m_sawHeader = false;
    bool m_corrupt = false;
    Content m_content;
    // Rows 1.. of the file that hold a cell, columns 0..5: a row without cells is no log
    // row, so an announced size of a billion rows costs nothing.
    QMap<int, QVector<QString>> m_cells;
    int m_lastRow = -1;
    int m_lastColumn = -1;
};

} // namespace ErrorLogFile

// Writes the log file in the format RepFmt gives (0 text, 1 HTML, other values nothing)
// into the folder "Log" beside the program, named after the time. Failures go to the
// operator and the caller carries on; returns the file written, or empty.
QString SaveErrorLog(const ExecutionLog &log, int repFmt, const QString &programFolder, Operator &op,
                     const QDateTime &now = QDateTime::currentDateTime());
// The same into a log folder named directly (an installed program keeps it elsewhere).
QString SaveErrorLogIn(const ExecutionLog &log, int repFmt, const QString &logFolder, Operator &op,
                       const QDateTime &now = QDateTime::currentDateTime());

// Outcome of reading a log file back.
enum class LoadLogResult { Cancelled, Empty, Loaded, Failed };

// Reads a text log into the log: its rows replace the log's, its header and widths the
// captions and widths, and the log is grouped by database. A corrupt or unreadable file
// is reported and leaves the log as it was; so does an empty one, without a word.
LoadLogResult LoadErrorLogFile(const QString &path, ExecutionLog &log, Operator &op,
                               const std::function<void()> &pump = {});
// "Učitaj log": asks for the file ("Log fajl"), then LoadErrorLogFile.
LoadLogResult LoadErrorLog(ExecutionLog &log, Operator &op, const QString &programFolder,
                           const std::function<void()> &pump = {});
LoadLogResult LoadErrorLogFrom(ExecutionLog &log, Operator &op, const QString &logFolder,
                               const std::function<void()> &pump = {});
