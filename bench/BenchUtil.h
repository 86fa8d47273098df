#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>
#include <cstdio>

// Figures are reported as medians: the machines are shared and noisy.
inline double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double minimum(const QList<double> &v)
{
    return v.isEmpty() ? 0 : *std::min_element(v.begin(), v.end());
}

inline double maximum(const QList<double> &v)
{
    return v.isEmpty() ? 0 : *std::max_element(v.begin(), v.end());
}

// "123.4 (min 120.1, max 140.9)": the median and how far the repetitions spread.
inline QByteArray spread(const QList<double> &v, int decimals = 1)
{
    return QByteArray::number(median(v), 'f', decimals) + " (min " + QByteArray::number(minimum(v), 'f', decimals)
        + ", max " + QByteArray::number(maximum(v), 'f', decimals) + ")";
}

// Element by element a[i] / b[i]: the ratio of each interleaved pair.
inline QList<double> ratios(const QList<double> &a, const QList<double> &b)
{
    QList<double> r;
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i)
        r << (b[i] > 0 ? a[i] / b[i] : 0);
    return r;
}

// The machine's load average over 1, 5 and 15 minutes, as uptime prints it.
inline QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return "unknown";
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() < 3 ? QByteArray("unknown") : fields[0] + ' ' + fields[1] + ' ' + fields[2];
}

// The figures of a shared machine mean little without the load they were measured under.
inline void printLoad(const char *when)
{
    std::printf("load average %s: %s\n", when, loadAverage().constData());
    std::fflush(stdout);
}
