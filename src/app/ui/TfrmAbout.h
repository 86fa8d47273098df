#pragma once

#include <QDialog>

// The about box "O programu": the program's name and its file version.
class TfrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAbout(const QString &fileVersion, QWidget *parent = nullptr);

    // Shows the box modally and destroys it when closed.
    static void showAbout(const QString &fileVersion, QWidget *parent);
};
