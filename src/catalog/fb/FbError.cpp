#include "catalog/fb/FbError.h"

#include "platform/Cp1250.h"

#include <ibase.h>

#include <QStringList>

#include <utility>

static_assert(sizeof(ISC_STATUS) == sizeof(std::intptr_t), "status vector element");

FbError::FbError(QString text, int sqlCode, qint64 gdsCode)
    : m_text(std::move(text)), m_what(m_text.toUtf8()), m_sqlCode(sqlCode), m_gdsCode(gdsCode)
{
}

FbError FbError::fromStatus(const std::intptr_t *status)
{
    QStringList lines;
    const ISC_STATUS *cursor = status;
    char buffer[1024];
    // The server repeats a message now and then; a line equal to the one before it is
    // dropped.
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        const QString line = Cp1250::decode(QByteArray(buffer));
        if (lines.isEmpty() || lines.last() != line)
            lines << line;
    }
    if (lines.isEmpty())
        lines << QStringLiteral("Unknown Firebird error %1").arg(qint64(status[1]));
    return FbError(lines.join(QStringLiteral("\r\n")), int(isc_sqlcode(status)), qint64(status[1]));
}
