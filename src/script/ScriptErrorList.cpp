#include "script/ScriptErrorList.h"

void ScriptErrorList::AddScriptError(int line, int scriptKind, const QString &message)
{
    // Built by concatenation: a message quoting script text may itself hold "%1".
    m_lines.append(QString::number(line) + QLatin1Char(':') + QString::number(scriptKind)
                   + QLatin1String("; ") + message);
    if (m_notifier)
        m_notifier();
}
