#include "script/ScriptFormat.h"

#include "platform/Cp1250.h"
#include "script/ScriptText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

ScriptFileError::ScriptFileError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

// A run of ASCII digits that fits an int; anything else (signs, blanks, overflow) is not a
// whole number of a date or a version.
bool toWholeNumber(QStringView s, int &value)
{
    if (s.isEmpty())
        return false;
    qint64 v = 0;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
        if (v > std::numeric_limits<int>::max())
            return false;
    }
    value = int(v);
    return true;
}

} // namespace

bool ParseScriptDate(QStringView text, QDate &date)
{
    int parts[3];
    int found = 0;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (found < 3 && pos < n) {
        qsizetype end = text.indexOf(QLatin1Char('.'), pos);
        if (end < 0)
            end = n;
        if (end > pos) { // consecutive dots are one separator
            if (!toWholeNumber(text.mid(pos, end - pos), parts[found]))
                return false;
            ++found;
        }
        pos = end + 1;
    }
    if (found < 3)
        return false;
    const int day = parts[0], month = parts[1], year = parts[2];
    if (year < 1 || year > 9999)
        return false;
    const QDate d(year, month, day);
    if (!d.isValid())
        return false;
    date = d;
    return true;
}

bool IsValidVersion(QStringView text)
{
    if (text.count(QLatin1Char('.')) != 3)
        return false;
    qsizetype pos = 0;
    for (int i = 0; i < 4; ++i) {
        qsizetype end = text.indexOf(QLatin1Char('.'), pos);
        if (end < 0)
            end = text.size();
        int v;
        if (!toWholeNumber(text.mid(pos, end - pos), v))
            return false;
        pos = end + 1;
    }
    return true;
}

std::array<int, 4> SplitVersion(QStringView text)
{
    std::array<int, 4> result{0, 0, 0, 0};
    qsizetype pos = 0;
    for (int i = 0; i < 4 && pos <= text.size(); ++i) {
        qsizetype end = text.indexOf(QLatin1Char('.'), pos);
        if (end < 0)
            end = text.size();
        int v;
        if (toWholeNumber(text.mid(pos, end - pos), v))
            result[size_t(i)] = v;
        pos = end + 1;
    }
    return result;
}

int CompareVersions(QStringView a, QStringView b)
{
    const std::array<int, 4> pa = SplitVersion(a);
    const std::array<int, 4> pb = SplitVersion(b);
    for (size_t i = 0; i < 4; ++i) {
        if (pa[i] > pb[i])
            return 1;
        if (pa[i] < pb[i])
            return -1;
    }
    return 0;
}

namespace ScriptFormat {

bool isVersionHeader(QStringView line)
{
    return startsWithMarker(line, ScriptMarker::Header)
        && !line.contains(ScriptMarker::VersionEnd, Qt::CaseInsensitive);
}

QStringView headerContent(QStringView headerLine)
{
    // Characters 4 .. length-2 (1-based): the "/**" and the two closing characters go.
    const qsizetype count = headerLine.size() - 5;
    if (count <= 0)
        return {};
    return ScriptText::trimmed(headerLine.mid(3, count));
}

HeaderParts splitHeaderContent(QStringView content)
{
    qsizetype sep = content.indexOf(QLatin1Char('-'));
    if (sep < 0 || sep >= 15)
        sep = content.indexOf(QLatin1Char(' '));
    if (sep < 0)
        return {QStringView(), content};
    return {ScriptText::trimmed(content.left(sep)), ScriptText::trimmed(content.mid(sep + 1))};
}

QStringView listText(QStringView afterMarker)
{
    QStringView t = ScriptText::trimmed(afterMarker);
    if (t.endsWith(QLatin1Char(';')))
        t = ScriptText::trimmed(t.chopped(1));
    return t;
}

QList<QStringView> splitNameList(QStringView text)
{
    QList<QStringView> items;
    QChar quote; // the open quote character, null outside quotes
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n) {
            const QChar c = text[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
                continue;
            }
            if (c != QLatin1Char(','))
                continue;
        }
        const QStringView item = ScriptText::trimmed(text.mid(start, i - start));
        if (!item.isEmpty())
            items.append(item);
        start = i + 1;
    }
    return items;
}

QList<QStringView> splitIncludeList(QStringView afterMarker)
{
    QStringView rest = ScriptText::trimmed(afterMarker);
    if (rest.endsWith(QLatin1Char(';')))
        rest.chop(1);
    QList<QStringView> items;
    while (!rest.isEmpty()) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0) {
            items.append(ScriptText::trimmed(rest));
            break;
        }
        items.append(ScriptText::trimmed(rest.left(comma)));
        rest = rest.mid(comma + 1);
    }
    return items;
}

QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    LineSplitter splitter(text);
    QStringView line;
    while (splitter.next(line))
        lines.append(line);
    return lines;
}

bool isExistingFile(const QString &path)
{
    // Asked without a NUL check, the file system layer warns on every such name.
    return !path.isEmpty() && !path.contains(QChar(0)) && QFileInfo(path).isFile();
}

namespace {
void openTextFile(QFile &file, const QString &path)
{
    if (path.contains(QChar(0)))
        throw ScriptFileError(QStringLiteral("Cannot open file \"%1\". Invalid file name").arg(path));
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw ScriptFileError(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(path));
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ScriptFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
}

constexpr qsizetype kChunk = 1 << 20;
}

QString readTextFile(const QString &path)
{
    QFile file;
    openTextFile(file, path);
    // Decoded in pieces into one string: the code page maps each byte to one character,
    // and the whole raw file never has to sit beside its decoded text.
    QString text;
    text.reserve(qsizetype(file.size()));
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            throw ScriptFileError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
        if (got == 0)
            break;
        text += Cp1250::decode(QByteArray::fromRawData(chunk.constData(), qsizetype(got)));
    }
    return text;
}

TextFileReader::TextFileReader(const QString &path) : m_path(path)
{
    openTextFile(m_file, path);
    // Small files need no large buffer; a file that grows meanwhile is still read whole.
    m_chunk.resize(qsizetype(qBound<qint64>(4096, m_file.size(), kChunk)));
}

bool TextFileReader::readMore()
{
    // Drop the lines already handed out, then append the next decoded piece.
    if (m_start > 0) {
        m_pending.remove(0, m_start);
        m_scanned -= m_start;
        m_start = 0;
    }
    const qint64 got = m_file.read(m_chunk.data(), m_chunk.size());
    if (got < 0)
        throw ScriptFileError(QStringLiteral("Cannot read file \"%1\". %2").arg(m_path, m_file.errorString()));
    if (got == 0) {
        m_eof = true;
        return false;
    }
    m_pending += Cp1250::decode(QByteArray::fromRawData(m_chunk.constData(), qsizetype(got)));
    return true;
}

bool TextFileReader::next(QStringView &line)
{
    for (;;) {
        const qsizetype n = m_pending.size();
        const QChar *d = m_pending.constData();
        qsizetype i = qMax(m_start, m_scanned);
        while (i < n && d[i] != QLatin1Char('\n') && d[i] != QLatin1Char('\r'))
            ++i;
        m_scanned = i;
        if (i < n && (d[i] == QLatin1Char('\n') || i + 1 < n || m_eof)) {
            // A CR at the very end of what is read may still be followed by an LF.
            qsizetype end = i + 1;
            if (d[i] == QLatin1Char('\r') && end < n && d[end] == QLatin1Char('\n'))
                ++end;
            line = QStringView(m_pending).mid(m_start, i - m_start);
            m_start = end;
            m_scanned = end;
            return true;
        }
        if (!m_eof) {
            readMore(); // sets m_eof at the end of the file; then look again
            continue;
        }
        {
            if (m_start >= m_pending.size())
                return false;
            line = QStringView(m_pending).mid(m_start); // the last line has no line end
            m_start = m_pending.size();
            m_scanned = m_start;
            return true;
        }
    }
}

QString withTrailingSeparator(const QString &folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        return folder;
    return folder + QDir::separator();
}

} // namespace ScriptFormat
