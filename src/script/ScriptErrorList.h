#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The syntax errors of the loaded scripts, one "%d:%d; %s" line each (line, script kind,
// message). Its emptiness decides whether an update may start.
class ScriptErrorList
{
public:
    // Appends the formatted line, then tells the notifier; the unattended run wires the
    // notifier to the companion notification so the companion learns of the error.
    void AddScriptError(int line, int scriptKind, const QString &message);

    const QStringList &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    qsizetype count() const { return m_lines.size(); }
    void clear() { m_lines.clear(); }

    void setNotifier(std::function<void()> onError) { m_notifier = std::move(onError); }

private:
    QStringList m_lines;
    std::function<void()> m_notifier;
};
