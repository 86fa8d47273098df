#include "results/LogRow.h"

QString FailureMessage(int viewRow, const QString &text)
{
    return QLatin1Char('(') + QString::number(viewRow) + QStringLiteral(") - ") + text;
}
