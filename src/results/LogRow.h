#pragma once

#include <QString>

// Level of a log row; it only chooses the status icon. Other values are allowed and
// leave the status cell empty (rows read back from a log file have no level).
enum LogLevel : int {
    LogOk = 0,
    LogError = 1,
    LogInfo = 2,
};

// One row of the execution log.
struct LogRow {
    QString Source;      // "Baza": database alias, "Info" or "Script Error"
    QString Result;      // "Rezultat": "dd.MM.yyyy HH:mm:ss: " + message
    QString Code;        // failed statement, object name or program; empty for plain messages
    QString DateVersion; // "Dat/Verz": version date + "/" + version
    int Level = LogInfo;
    int LineNo = 0;      // "Line#": 1 for the first row after a clear; 0 when unknown

    QString lineText() const { return LineNo > 0 ? QString::number(LineNo) : QString(); }
};

// Icon of the shared list for a level: 6 success, 7 error, 8 information; -1 for none.
constexpr int StatusIconIndex(int level)
{
    return level == LogOk ? 6 : level == LogError ? 7 : level == LogInfo ? 8 : -1;
}

// The message of a failed statement's row: "(<row of the script view>) - <text>". The row
// leads back to the statement.
QString FailureMessage(int viewRow, const QString &text);
