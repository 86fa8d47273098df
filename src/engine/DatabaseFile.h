#pragma once

#include <QString>

// What a database file of this machine looks like before the safety operations copy it:
// a regular file that opens with a Firebird header page. A catalogue row may name any file
// (a text, another program's data): nothing is copied beside such a file.
namespace DatabaseFile {

// Empty when the file begins like a Firebird database; otherwise why not, for the log
// ("fajl ne postoji", "nije Firebird baza (nema zaglavlje baze)", ...).
QString WhyNotADatabase(const QString &localPath);

} // namespace DatabaseFile
