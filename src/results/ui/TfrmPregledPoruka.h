#pragma once

#include "results/MessagePreview.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TfrmQRPoruke;

// "Pregled Poruka": the operator's messages of the loaded scripts, one at a time, before an
// update. Clicking the message's panel opens its script file; "Štampaj" opens the printed
// checklist of all of them; "OK" with "Ponovo učitaj script" checked asks for the scripts
// to be loaded again.
class TfrmPregledPoruka : public QDialog
{
    Q_OBJECT
public:
    using FileOpener = std::function<bool(const QString &path)>;
    // Opens the checklist (the print preview by default).
    using ChecklistOpener = std::function<void(TfrmQRPoruke &report, QWidget *parent)>;

    explicit TfrmPregledPoruka(const MessagePreview::Request &request, QWidget *parent = nullptr);
    ~TfrmPregledPoruka() override;

    // Shows the window modally; true after "OK" with "Ponovo učitaj script" checked.
    static bool showMessages(const MessagePreview::Request &request, QWidget *parent);

    void setFileOpener(FileOpener opener) { m_opener = std::move(opener); }
    void setChecklistOpener(ChecklistOpener opener) { m_checklist = std::move(opener); }

    int current() const { return m_current; }
    int count() const { return int(m_request.messages.size()); }
    void showMessage(int index);
    // Closed with "OK" and "Ponovo učitaj script" checked.
    bool reloadRequested() const;

public slots:
    void showPrevious();
    void showNext();
    void print();
    // The script file of the shown message, with the system's program for it.
    void openScriptFile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    MessagePreview::Request m_request;
    int m_current = -1;
    FileOpener m_opener;
    ChecklistOpener m_checklist;

    QLabel *m_lblHeader = nullptr;
    QGroupBox *m_pnlPoruka = nullptr;
    QPlainTextEdit *m_memPoruka = nullptr;
    QLabel *m_lblPozicija = nullptr;
    QToolButton *m_btnPrethodna = nullptr;
    QToolButton *m_btnSledeca = nullptr;
    QPushButton *m_btnStampaj = nullptr;
    QCheckBox *m_chkPonovoUcitaj = nullptr;
    QPushButton *m_btnOK = nullptr;
};
