#include "engine/ProgressCaptions.h"

#include "engine/Progress.h"

#include <QLocale>

#include <cmath>

namespace ProgressCaptions {

QString kindName(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("DDL");
    case 2: return QStringLiteral("Triggeri");
    case 3: return QStringLiteral("Procedure");
    case 4: return QStringLiteral("Exec. Procedure");
    case 5: return QStringLiteral("Exec. Program");
    default: return QString();
    }
}

QString kindLine(const ProgressState &state)
{
    if (state.Kind == 0)
        return QString();
    return kindName(state.Kind) + QStringLiteral(": ") + QString::number(state.KindDone) + QLatin1Char('/')
        + QString::number(state.KindTotal);
}

QString percentText(double percent)
{
    const double rounded = std::round(percent * 100.0) / 100.0;
    return QLocale::system().toString(rounded, 'g', QLocale::FloatingPointShortest) + QLatin1Char('%');
}

QString totalPercent(const ProgressState &state)
{
    return state.TotalPercent < 0 ? QString() : percentText(state.TotalPercent);
}

} // namespace ProgressCaptions
