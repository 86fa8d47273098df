#include "script/ScriptFormat.h"

#include "platform/Cp1250.h"
#include "platform/FileReader.h"
#include "script/ScriptText.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

ScriptFileError::ScriptFileError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message), m_detail(message)
{
}

ScriptFileError::ScriptFileError(const FileReadError &cause)
    : std::runtime_error(cause.what()), m_message(cause.message()), m_detail(cause.detail()),
      // A name holding a NUL names no file that could exist.
      m_missing(cause.reason() == FileReadError::Missing || cause.reason() == FileReadError::BadName)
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
    if (!startsWithMarker(line, ScriptMarker::Header))
        return false;
    // "/**end" anywhere, letter case ignored: it can only begin at a "/".
    const qsizetype last = line.size() - ScriptMarker::VersionEnd.size();
    for (qsizetype i = 0; i <= last; ++i) {
        if (line[i] == QLatin1Char('/') && startsWithMarker(line.sliced(i), ScriptMarker::VersionEnd))
            return false;
    }
    return true;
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
// The reader's errors are the script's: callers know one error type for a file.
std::unique_ptr<FileReader> openTextFile(const QString &path, qint64 maxBytes)
{
    try {
        return std::make_unique<FileReader>(path, maxBytes);
    } catch (const FileReadError &e) {
        throw ScriptFileError(e);
    }
}

qint64 readPiece(FileReader &file, QByteArray &buffer)
{
    try {
        return file.read(buffer.data(), buffer.size());
    } catch (const FileReadError &e) {
        throw ScriptFileError(e);
    }
}

constexpr qsizetype kChunk = 1 << 20;
}

QString readTextFile(const QString &path, qint64 maxBytes)
{
    const std::unique_ptr<FileReader> file = openTextFile(path, maxBytes);
    // Decoded in pieces into one string: the code page maps each byte to one character,
    // and the whole raw file never has to sit beside its decoded text. Nothing is reserved
    // from the size the file claims.
    QString text;
    QByteArray chunk(qsizetype(qBound<qint64>(4096, file->sizeAtOpen(), kChunk)), Qt::Uninitialized);
    for (;;) {
        const qint64 got = readPiece(*file, chunk);
        if (got == 0)
            break;
        text += Cp1250::decode(QByteArray::fromRawData(chunk.constData(), qsizetype(got)));
    }
    return text;
}

TextFileReader::TextFileReader(const QString &path, qsizetype pieceSize, qint64 maxBytes)
    : m_path(path), m_file(openTextFile(path, maxBytes))
{
    // Small files need no large buffer; a file that grows meanwhile is still read whole.
    m_chunk.resize(qsizetype(qBound<qint64>(qMin<qint64>(pieceSize, 4096), m_file->sizeAtOpen(),
                                            qMax<qsizetype>(pieceSize, 1))));
}

TextFileReader::~TextFileReader() = default;

bool TextFileReader::readMore()
{
    // Drop the lines already handed out, then append the next decoded piece.
    if (m_start > 0) {
        m_pending.remove(0, m_start);
        m_scanned -= m_start;
        m_start = 0;
    }
    const qint64 got = readPiece(*m_file, m_chunk);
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
        // Nearly every character is above CR: one comparison each.
        while (i < n) {
            const char16_t c = d[i].unicode();
            if (c <= u'\r' && (c == u'\n' || c == u'\r'))
                break;
            ++i;
        }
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
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        return folder;
    return folder + QDir::separator();
}

} // namespace ScriptFormat
