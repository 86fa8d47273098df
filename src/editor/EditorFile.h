#pragma once

#include <QString>

// Script files as the editor reads and writes them: Windows-1250, lines ended by CR LF.
namespace EditorFile {

// The file's text. Throws ScriptFileError (naming the file) when it cannot be read.
QString Read(const QString &path);

// Writes the text as lines each ended by CR LF. The file is replaced only once the new text
// is complete on disk. Throws ScriptFileError when it cannot be written, or when the text
// holds characters Windows-1250 lacks: the message names them, and nothing is written
// (the code page would put "?" in their place).
void Write(const QString &path, const QString &text);

} // namespace EditorFile
