#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringView>

class ScriptView;

// What the block detail viewer shows: its caption and either a file's text or a text.
struct BlockDetail {
    enum Source { None, File, Text };
    Source source = None;
    QString caption;
    QString filePath; // File: the file to show (and, when editable, to save to)
    QString text;     // Text: the text to show
};

// The viewer for a data row of the script view. Procedures and triggers show their source
// file under the external folder (a trigger from the Config or the Firma folder, by the
// script the view shows); a message shows its text; a statement, a procedure call or a
// program shows the row's text. A row that holds no command gives None.
BlockDetail BlockDetailOfRow(const ScriptView &view, int row, const QString &extFolder);

// The text the viewer shows: the file read as Windows-1250, or the text itself. A file
// that is missing or unreadable throws ScriptFileError with the text the operator sees.
QString ReadBlockDetailText(const BlockDetail &detail);

// Where the viewer opens beside a cell (global coordinates) on a screen's area: at the
// cell's left edge below the cell; 30 pixels short of the screen's right edge when it would
// reach beyond it there; above the cell when it would reach below the screen. A window too
// tall for the room above, or too wide for the screen, keeps its title bar on the screen.
QPoint DetailWindowPosition(const QRect &cell, const QSize &window, const QRect &screen);

// Lines are split at CR LF, CR or LF; a line end at the very end starts no line.
// Saving is refused for a text without one non-empty line: it would empty a source file.
bool HasNonEmptyLine(QStringView text);

// The text as a source file holds it: every line ended by CR LF, in Windows-1250.
QByteArray SourceFileBytes(QStringView text);

// "Snimi izmene": writes the text to the path and returns true; with no non-empty line
// writes nothing and returns false. The file is replaced only once the new text is
// complete on disk. Throws ScriptFileError when it cannot be written, or when the text
// holds characters Windows-1250 lacks (the message names them; nothing is written).
bool SaveSourceText(const QString &path, QStringView text);
// The same write for any text, also one without a non-empty line.
void WriteSourceFile(const QString &path, QStringView text);
