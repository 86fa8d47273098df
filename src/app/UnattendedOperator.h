#pragma once

#include "shared/Operator.h"

class RunObserver;

// The operator of an unattended run: nobody is there to answer, so nothing may block.
// Every box becomes a log row (and a line on standard error) and is answered with its
// default; questions for text and pickers are answered with "cancel".
class UnattendedOperator : public Operator
{
public:
    // The boxes' rows go to the run's events (and so into the log).
    explicit UnattendedOperator(RunObserver *events = nullptr) : m_events(events) {}

    Button showBox(Icon icon, const QString &text, int buttons, Button defaultButton) override;
    bool askText(const QString &caption, const QString &prompt, QString &value) override;
    QString chooseFolder(const QString &title, const QString &initialFolder) override;
    QString chooseOpenFile(const QString &title, const QStringList &filters,
                           const QString &initialFolder) override;

private:
    void report(const QString &text, int level);
    RunObserver *m_events;
};

// Forwards to the interactive operator, or to the unattended one once the run is unattended.
class SwitchingOperator : public Operator
{
public:
    SwitchingOperator(Operator *interactive, Operator *unattended)
        : m_interactive(interactive), m_unattended(unattended) {}
    void setUnattended(bool on) { m_useUnattended = on; }
    void setInteractive(Operator *op) { m_interactive = op; }

    Button showBox(Icon icon, const QString &text, int buttons, Button defaultButton) override
    { return current()->showBox(icon, text, buttons, defaultButton); }
    Button showCaptionedBox(const QString &caption, Icon icon, const QString &text, int buttons,
                            Button defaultButton) override
    { return current()->showCaptionedBox(caption, icon, text, buttons, defaultButton); }
    bool askText(const QString &caption, const QString &prompt, QString &value) override
    { return current()->askText(caption, prompt, value); }
    QString chooseFolder(const QString &title, const QString &initialFolder) override
    { return current()->chooseFolder(title, initialFolder); }
    QString chooseOpenFile(const QString &title, const QStringList &filters,
                           const QString &initialFolder) override
    { return current()->chooseOpenFile(title, filters, initialFolder); }
    QString chooseSaveFile(const QString &title, const QStringList &filters, const QString &initialPath,
                           const QString &defaultSuffix) override
    { return current()->chooseSaveFile(title, filters, initialPath, defaultSuffix); }
    void setBusy(bool busy) override { current()->setBusy(busy); }

private:
    Operator *current() const
    { return (m_useUnattended || !m_interactive) ? m_unattended : m_interactive; }
    Operator *m_interactive;
    Operator *m_unattended;
    bool m_useUnattended = false;
};
