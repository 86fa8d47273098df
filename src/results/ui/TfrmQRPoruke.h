#pragma once

#include "results/MessagePreview.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QPaintDevice;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

// The printed checklist of the operator's messages ("Lista akcija potrebnih da se odrade
// pre ažuriranja baze"): A4 portrait, 10 mm margins; on every page the title with a line
// under it, the column header and the footer (a line, the date and time of printing, the
// page number); the company name under the title of the first page; one band per message
// with its number, date and version, the word-wrapped text and an empty square to tick.
// A band is never split over two pages. Lengths are in pixels of a 96 dpi screen, as the
// report was drawn, and scaled to the printer.
class TfrmQRPoruke
{
public:
    TfrmQRPoruke(QList<MessagePreview::PrintRecord> records, QString company,
                 QDateTime printedAt = QDateTime::currentDateTime());

    const QList<MessagePreview::PrintRecord> &records() const { return m_records; }
    const QString &company() const { return m_company; }

    // A4 portrait with 10 mm margins on every side.
    static void setupPrinter(QPrinter &printer);
    // Paints every page on the printer (set up already); the number of pages.
    int render(QPrinter &printer) const;
    // How many pages the printer would get.
    int pageCount(QPrinter &printer) const;
    // Through Qt's own PDF output; false when the file could not be written (why, in
    // *error, when given).
    bool saveAsPdf(const QString &path, QString *error = nullptr) const;
    // The checklist as Windows-1250 text, written whole or not at all; false when the file
    // could not be written (why, in *error, when given).
    bool saveAsText(const QString &path, QString *error = nullptr) const;
    // The file "Snimi kao tekst" writes for a chosen name: ".txt" added when the name itself
    // has no extension (a dot in a folder's name does not count).
    static QString TextFileName(const QString &chosen);

    // The print preview, maximised and zoomed to fit the page, with "Snimi kao PDF" and
    // "Snimi kao tekst" beside its print button; returns when it is closed.
    void preview(QWidget *parent);
    // Builds the preview dialog preview() shows (tests look at it without showing it).
    QPrintPreviewDialog *createPreview(QPrinter *printer, QWidget *parent);
    // Asks for the file to save to (title, filter); empty: nothing is saved.
    using FileChooser = std::function<QString(const QString &title, const QString &filter)>;
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    // Tells the operator that a save failed; the default is a message box over the preview.
    using FailureReporter = std::function<void(const QString &text)>;
    void setFailureReporter(FailureReporter reporter) { m_failure = std::move(reporter); }

private:
    struct Layout;
    Layout layout(QPaintDevice *device) const;

    QList<MessagePreview::PrintRecord> m_records;
    QString m_company;
    QDateTime m_printedAt;
    FileChooser m_chooser;
    FailureReporter m_failure;
};
