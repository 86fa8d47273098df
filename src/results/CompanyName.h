#pragma once

#include <QString>

// The company name the checklist of messages is printed for: the NAZIV of table FIRMA in
// the database of the catalogue's first ALIAS row (by name). Empty when no catalogue is
// set, it lists no database, that database has no FIRMA row, or anything on the way fails:
// the checklist is then printed without it. Cut to the field's 50 characters.
QString ReadCompanyName(const QString &catalogue, const QString &password);
