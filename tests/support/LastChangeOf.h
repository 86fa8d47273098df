#pragma once

#include <QDate>
#include <QString>

#include <optional>

// A last change as the database list holds it, from the text a test writes: "?" for none,
// otherwise dd.MM.yyyy (an invalid date for a text that is no date, such as "31.02.2011").
inline std::optional<QDate> LastChangeOf(const QString &text)
{
    if (text == QLatin1String("?"))
        return std::nullopt;
    return QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}
