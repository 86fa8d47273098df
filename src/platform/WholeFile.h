#pragma once

#include <QByteArray>
#include <QString>

// Writes a file whole or not at all: the bytes go to a temporary file beside it, which takes
// the name only once every byte is written and flushed, and has the size written. A write
// that fails (a full disk) leaves neither a file cut short nor an empty one under the name.
// False, with the file and the system's reason in error, when the file was not written.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);
