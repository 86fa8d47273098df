#pragma once

#include <QDate>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <stdexcept>

class FileReader;

class FileReadError;

// A script, include or source file that cannot be read at all (missing, a folder, a FIFO
// or device, too large, unreadable). Malformed content is never this error: it becomes
// syntax errors.
class ScriptFileError : public std::runtime_error
{
public:
    explicit ScriptFileError(const QString &message);
    explicit ScriptFileError(const FileReadError &cause);
    // Names the file and says what is wrong with it.
    const QString &message() const { return m_message; }
    // What is wrong, without the file's name ("ne postoji", "nije fajl nego direktorijum").
    const QString &detail() const { return m_detail; }
    // The file does not exist at all (as opposed to existing and being unreadable).
    bool isMissing() const { return m_missing; }

private:
    QString m_message;
    QString m_detail;
    bool m_missing = false;
};

// Markers, matched at the first character of a line without regard to letter case.
namespace ScriptMarker {
inline constexpr QLatin1String Header("/**");
inline constexpr QLatin1String VersionEnd("/**end");
inline constexpr QLatin1String Verz("/*Verz:");
inline constexpr QLatin1String Begin("//begin");
inline constexpr QLatin1String End("//end");
inline constexpr QLatin1String Include("/*Include:");
inline constexpr QLatin1String Trig("/*Trig:");
inline constexpr QLatin1String Proc("/*Proc:");
inline constexpr QLatin1String ExProc("/*ExProc:");
inline constexpr QLatin1String ExProg("/*ExProg:");
inline constexpr QLatin1String Msg("/*Msg:");
}

// Reads day.month.year: at least three "."-separated whole numbers forming a real date
// (further parts ignored, consecutive dots one separator, the year as written). On failure
// returns false and leaves date unchanged.
bool ParseScriptDate(QStringView text, QDate &date);

// Exactly three dots and four non-empty whole numbers.
bool IsValidVersion(QStringView text);
// The four parts, left to right; a part that is no whole number counts as 0.
std::array<int, 4> SplitVersion(QStringView text);
// -1, 0 or 1 by the first differing part, compared as integers.
int CompareVersions(QStringView a, QStringView b);

namespace ScriptFormat {

// Letter case does not count. Markers are ASCII: an ASCII character is compared by itself;
// at the first other character Qt's comparison decides, which folds case over all of Unicode.
// (Every marker line of a script is asked for a dozen markers: this is the parser's hot path.)
inline bool startsWithMarker(QStringView line, QLatin1String marker)
{
    const qsizetype n = marker.size();
    if (line.size() < n)
        return false;
    const QChar *d = line.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        if (c >= 0x80)
            return line.startsWith(marker, Qt::CaseInsensitive);
        const char16_t m = char16_t(uchar(marker.data()[i]));
        if (c == m)
            continue;
        // Only letters are equal apart from case (0x20 apart); "@" and "`", "[" and "{" are not.
        const char16_t lower = c | 0x20;
        if (lower != (m | 0x20) || lower < u'a' || lower > u'z')
            return false;
    }
    return true;
}

// A header line: begins with "/**" and holds no "/**end" anywhere.
bool isVersionHeader(QStringView line);

// The header's content: characters 4 to length - 2 (1-based), trimmed.
QStringView headerContent(QStringView headerLine);

struct HeaderParts {
    QStringView dateText;
    QStringView title;
};
// Cuts a header's content into date text and title: at the first "-" when it stands within
// the first 15 characters, else at the first blank; with neither, no date and all title.
HeaderParts splitHeaderContent(QStringView content);

// Text after a list marker: trimmed, one trailing ";" dropped, trimmed again.
QStringView listText(QStringView afterMarker);

// Items of a trigger, procedure, call or program list: split at commas outside single or
// double quotes (the quotes stay), each trimmed, empty items skipped.
QList<QStringView> splitNameList(QStringView text);

// Items of an "/*Include:" line (text after the marker): trimmed, one trailing ";" dropped,
// then cut at every comma without regard to quotes; items trimmed, an empty item between
// two commas kept.
QList<QStringView> splitIncludeList(QStringView afterMarker);

// Walks the lines of a text: CR LF, LF and CR end a line; a final line end adds no line.
class LineSplitter
{
public:
    explicit LineSplitter(QStringView text) : m_text(text) {}
    bool next(QStringView &line)
    {
        const qsizetype n = m_text.size();
        if (m_pos >= n)
            return false;
        const QChar *d = m_text.data();
        qsizetype i = m_pos;
        while (i < n && d[i] != QLatin1Char('\n') && d[i] != QLatin1Char('\r'))
            ++i;
        line = m_text.mid(m_pos, i - m_pos);
        if (i < n && d[i] == QLatin1Char('\r') && i + 1 < n && d[i + 1] == QLatin1Char('\n'))
            ++i;
        m_pos = i + 1;
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

QList<QStringView> splitLines(QStringView text);

// No script, include or source file of an installation comes near this; a larger one (a
// sparse file of many gigabytes, say) is refused before it is read.
inline constexpr qint64 MaxTextFileBytes = qint64(256) << 20;

// Reads a Windows-1250 file piece by piece and hands out its lines as splitLines would; only
// the current piece and the line being cut are held, never the whole decoded file.
class TextFileReader
{
public:
    static constexpr qsizetype DefaultPieceSize = 1 << 20;

    // Throws ScriptFileError when the file is missing, not a regular file, larger than
    // maxBytes or otherwise unreadable.
    explicit TextFileReader(const QString &path, qsizetype pieceSize = DefaultPieceSize,
                            qint64 maxBytes = MaxTextFileBytes);
    ~TextFileReader();
    // The view stays valid until the next call. Throws ScriptFileError on a read error.
    bool next(QStringView &line);

private:
    bool readMore();

    QString m_path;
    std::unique_ptr<FileReader> m_file;
    QByteArray m_chunk;
    QString m_pending;
    qsizetype m_start = 0;
    qsizetype m_scanned = 0; // no line end before this index of m_pending
    bool m_eof = false;
};

// True for an existing regular file (or a link to one). A path holding a NUL names no file.
bool isExistingFile(const QString &path);

// Reads a Windows-1250 text file whole. Throws ScriptFileError when it is missing, not a
// regular file, larger than maxBytes or otherwise unreadable.
QString readTextFile(const QString &path, qint64 maxBytes = MaxTextFileBytes);

// The folder with the native separator at its end; an empty folder stays empty (paths
// made from it stay relative, never the root).
QString withTrailingSeparator(const QString &folder);

} // namespace ScriptFormat
