#pragma once

#include <QString>

// Tells the companion program that started an unattended run about its outcome.
// Codes: 3 opening the catalogue failed, 4 a script syntax error (once per error line),
// 6 failed objects remain after the automatic re-execution.
//
// Windows: the message 2024 (wParam = code, lParam = 0) is posted to the top-level window
// of class "TfrmAutoTrelvo". Elsewhere: the line "2024 <code>\n" is written to the local
// socket named "TfrmAutoTrelvo" (QLocalServer naming). Either way nothing waits for an
// answer, a missing companion is not an error, and nothing is sent outside AutoMode.
class CompanionNotifier
{
public:
    static constexpr int MessageNumber = 2024;
    static constexpr int CatalogueFailed = 3;
    static constexpr int ScriptSyntaxError = 4;
    static constexpr int FailedObjectsRemain = 6;

    explicit CompanionNotifier(bool autoMode = false);
    virtual ~CompanionNotifier() = default;

    void setAutoMode(bool autoMode) { m_autoMode = autoMode; }
    bool autoMode() const { return m_autoMode; }

    // The window class / socket name; changed only by tests.
    void setCompanionName(const QString &name) { m_name = name; }
    QString companionName() const { return m_name; }

    static QString defaultCompanionName();

    // Returns whether the message was handed to a companion (false also outside AutoMode).
    virtual bool NotifyCompanion(int code);

private:
    bool m_autoMode;
    QString m_name;
};
