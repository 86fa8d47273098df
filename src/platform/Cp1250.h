#pragma once

#include <QByteArray>
#include <QString>

// The installation writes scripts, sources, settings and log files in Windows-1250.
namespace Cp1250 {
QString decode(const QByteArray &bytes);
QByteArray encode(const QString &text);
}
