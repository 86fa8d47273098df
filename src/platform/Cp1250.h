#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The installation writes scripts, sources, settings and log files in Windows-1250.
namespace Cp1250 {
QString decode(const QByteArray &bytes);
QByteArray encode(const QString &text);
// False when the text holds a character the code page lacks (Cyrillic, CJK, ...): encode()
// would write "?" in its place.
bool canEncode(const QString &text);
// The characters of the text the code page lacks, each once, in the order they first occur.
QStringList unencodable(const QString &text);
// Such characters for a message: each with its code point, as in "ж (U+0436)", the first
// few of them when there are many.
QString describeUnencodable(const QStringList &characters);
}
