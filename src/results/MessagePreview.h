#pragma once

#include "script/CommandStruct.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// The operator's messages of the loaded scripts, shown before an update and printed as a
// checklist of what must be done by hand first.
namespace MessagePreview {

// The messages of the Config script and then of the Firma script, each from its first
// message dated on or after the date (by day) to the end of the list; a text already taken
// (the same characters, letter case counting) is taken once.
CommandList CollectMessages(const CommandList &messages, const QDate &from);

// "VuvuraZOR script" or "Firma script": the window's header.
QString ScriptHeader(int scriptKind);
// "Datum: 03.12.2012; Verzija:1.0.6.56": the caption over the message.
QString Caption(const CommandStruct &message);
// "Poruka: 2/5" for the message at index 1 of 5.
QString Position(int index, int count);
// The version date as the system writes a date (dd.MM.yyyy); empty without one.
QString DateText(const QDate &date);

// One row of the printed checklist, its fields cut to their lengths.
struct PrintRecord {
    QString NR;      // "1."
    QString DATVER;  // "03.12.2012 ; 1.0.6.56"
    QString PORUKA;  // "Config DEZ script: " or "Firma script: " and the text
};
constexpr int NrLength = 5;
constexpr int DatVerLength = 25;
constexpr int PorukaLength = 1000;
constexpr int FirmaLength = 50;

// "Config DEZ script" or "Firma script": the label a printed message starts with.
QString ScriptLabel(int scriptKind);
QList<PrintRecord> PrintRecords(const CommandList &preview);

// The checklist's fixed texts.
QString ReportTitle();  // "Lista akcija potrebnih da se odrade pre ažuriranja baze"
QString ColumnNr();     // "Br."
QString ColumnDatVer(); // "Datum/Verzija"
QString ColumnPoruka(); // "Poruka"
// The date and time of printing as the footer shows it.
QString PrintedAtText(const QDateTime &at);
// The footer's page number.
QString PageText(int page);

// The checklist as plain text, for "Snimi kao tekst": title, company, columns, one line per
// record (a record's text keeps its own line breaks, indented), the date of printing.
QString ChecklistText(const QList<PrintRecord> &records, const QString &company, const QDateTime &printedAt);

// What the message window is given: the messages to show, where the two scripts lie and
// how the company name for the checklist is read (when "Štampaj" is pressed).
struct Request {
    CommandList messages;
    QString configScriptPath;
    QString firmaScriptPath;
    std::function<QString()> companyName;
};

// Shows the window modally; true when it was closed with "OK" while "Ponovo učitaj script"
// was checked, so that the scripts are loaded again.
using Window = std::function<bool(const Request &request)>;

} // namespace MessagePreview
