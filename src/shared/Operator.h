#pragma once

#include <QString>
#include <QStringList>

// Everything that would ask or tell the operator goes through this interface: the
// windows implement it with dialogs, the unattended run with a non-blocking logger,
// tests with a recorder that answers from a script.
class Operator
{
public:
    enum Icon { Information, Warning, Error, Question, NoIcon };
    enum Button { Ok = 0x1, Yes = 0x2, No = 0x4, Cancel = 0x8 };

    virtual ~Operator() = default;

    // A message box with the exact text; returns the button pressed. Its caption is the
    // program's name.
    virtual Button showBox(Icon icon, const QString &text, int buttons, Button defaultButton) = 0;
    // The same with a caption of its own (empty: the program's name). Where nobody sees a
    // caption, the box is what it is without one.
    virtual Button showCaptionedBox(const QString &caption, Icon icon, const QString &text, int buttons,
                                    Button defaultButton)
    {
        Q_UNUSED(caption);
        return showBox(icon, text, buttons, defaultButton);
    }
    // An input box; returns false when cancelled (value then keeps the default).
    virtual bool askText(const QString &caption, const QString &prompt, QString &value) = 0;
    // Folder and file pickers; an empty result means nothing was chosen.
    virtual QString chooseFolder(const QString &title, const QString &initialFolder) = 0;
    virtual QString chooseOpenFile(const QString &title, const QStringList &filters,
                                   const QString &initialFolder) = 0;
    // The save dialog; an empty result means nothing was chosen. defaultSuffix ("txt") is
    // added to a name typed without one. Nobody to ask answers "nothing chosen".
    virtual QString chooseSaveFile(const QString &title, const QStringList &filters, const QString &initialPath,
                                   const QString &defaultSuffix)
    {
        Q_UNUSED(title); Q_UNUSED(filters); Q_UNUSED(initialPath); Q_UNUSED(defaultSuffix);
        return QString();
    }
    // Busy cursor around long operations.
    virtual void setBusy(bool busy) { Q_UNUSED(busy); }

    // Convenience wrappers with the buttons most boxes use.
    void info(const QString &text) { showBox(Information, text, Ok, Ok); }
    void warning(const QString &text) { showBox(Warning, text, Ok, Ok); }
    void error(const QString &text) { showBox(Error, text, Ok, Ok); }
    void warning(const QString &caption, const QString &text) { showCaptionedBox(caption, Warning, text, Ok, Ok); }
};

// Restores the normal cursor on every way out of an operation.
class BusyScope
{
public:
    explicit BusyScope(Operator *op) : m_op(op) { if (m_op) m_op->setBusy(true); }
    ~BusyScope() { if (m_op) m_op->setBusy(false); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    Operator *m_op;
};
