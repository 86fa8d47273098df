#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// Ctrl+J in the script editor: the abbreviations "NV" and "NVB" before the cursor become
// the header of a new script version, numbered one above the nearest version above.
namespace VersionTemplate {

enum Abbreviation { None, NV, NVB };

struct Found {
    Abbreviation kind = None;
    int start = 0;  // column of the abbreviation's first character
    int length = 0; // its characters, up to the end of the line
};

// The word before the cursor: the text after the nearest blank at or before the cursor's
// column (the whole line without one) up to the end of the line, read without regard to
// case. Nothing with the cursor at column 0 or on an empty line.
Found AbbreviationAt(const QString &lineText, int column);

// A part of the previous version that is not a whole number.
class NotANumber : public std::runtime_error
{
public:
    explicit NotANumber(const QString &text);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The number after the previous one: the last part raised by one, a part above 99 becoming
// 0 and carrying into the part before it, the first part above 99 becoming 0. Empty when
// the text does not split at "." into exactly four parts. Throws NotANumber.
QString NextAfter(const QString &previousVersion);

// The marker the previous version's line carries.
QString verzMarker();
// The version text of a line that carries the marker: what follows it, trimmed; a null
// string for a line without it.
QString VersionOnLine(const QString &lineText);

// The lines of the template (each to be ended by CR LF), dated with the date text.
QStringList TemplateLines(Abbreviation kind, const QString &date, const QString &next);
// The same, joined, every line ended by CR LF.
QString TemplateText(Abbreviation kind, const QString &date, const QString &next);
// The header line up to where the version's title is typed: "/**" + date + " - ".
int TitleColumn(const QString &date);

} // namespace VersionTemplate
