#pragma once

#include <QJsonObject>
#include <QString>

// Run reports as the program wrote them, checked against schema/run-report.schema.json by
// Debian's python3-jsonschema (tests/validate_report.py).
namespace ReportSchema {

// Empty when the file is a valid report; otherwise every violation, or why it could not
// be checked.
QString violations(const QString &reportFile);
// The report's object; empty when the file is not JSON.
QJsonObject read(const QString &reportFile);

} // namespace ReportSchema
