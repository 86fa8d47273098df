#pragma once

#include <QString>

// Server and system messages go into the log as one line: every CR LF becomes one blank.
QString OneLine(const QString &text);
