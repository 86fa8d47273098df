#pragma once

#include <functional>

#include "shared/Operator.h"

#include <QList>
#include <QQueue>

// Operator for tests: records every box and answers from queued replies
// (or with the box's default when nothing is queued).
class RecordingOperator : public Operator
{
public:
    struct Box {
        Icon icon;
        QString text;
        int buttons;
        QString caption;   // empty: the program's name
    };

    Button showBox(Icon icon, const QString &text, int buttons, Button defaultButton) override;
    Button showCaptionedBox(const QString &caption, Icon icon, const QString &text, int buttons,
                            Button defaultButton) override;
    bool askText(const QString &caption, const QString &prompt, QString &value) override;
    QString chooseFolder(const QString &title, const QString &initialFolder) override;
    QString chooseOpenFile(const QString &title, const QStringList &filters,
                           const QString &initialFolder) override;
    QString chooseSaveFile(const QString &title, const QStringList &filters, const QString &initialPath,
                           const QString &defaultSuffix) override;
    void setBusy(bool busy) override;

    QList<Box> boxes;
    QQueue<Button> boxReplies;
    QQueue<QString> textReplies;   // a null QString means "cancel"
    QStringList prompts;           // caption + "|" + prompt of each askText
    QQueue<QString> folderReplies;
    QQueue<QString> fileReplies;
    QQueue<QString> saveReplies;   // answers of the save dialog; empty: nothing chosen
    QStringList saveFilters;       // the filters of the last save dialog
    QStringList pickerTitles;
    int busyDepth = 0;
    int busyCalls = 0;
    // Called as each box is shown, before it is answered.
    std::function<void(const Box &)> onBox;

    QStringList boxTexts() const;
};
