#pragma once

#include <QLoggingCategory>
#include <QObject>

Q_DECLARE_LOGGING_CATEGORY(lcWindows)

// Counts the windows the program shows and the paint events its widgets receive, so that a
// run without a display can be seen to draw nothing. Installed on the application only when
// the category "trelvo.windows" is enabled (QT_LOGGING_RULES="trelvo.windows.debug=true").
class WindowActivity : public QObject
{
public:
    using QObject::QObject;

    // Watches every widget of the application when the category is enabled; else nothing.
    void watchIfAsked();
    // "shown windows: N; paint events: M" to the category, when it is enabled.
    void report() const;

    int windowsShown() const { return m_windowsShown; }
    int paintEvents() const { return m_paintEvents; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_windowsShown = 0;
    int m_paintEvents = 0;
};
