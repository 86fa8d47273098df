#include "script/ScriptParser.h"

#include "platform/FileReader.h"
#include "script/ScriptText.h"
#include "script/SourceFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

using namespace ScriptFormat;
namespace M = ScriptMarker;

namespace {

const QString kPrevNotClosed = QStringLiteral("Prethodna verzija nije završena sa /**end");
const QString kBadDate = QStringLiteral("Datum nije u odgovarajućem formatu");
const QString kDateBefore = QStringLiteral("Datum verzije manji od prethodne");
const QString kNoDate = QStringLiteral("Datum verzije nije odredjen");
const QString kBadNumber = QStringLiteral("Broj verzije nije u redu");
const QString kNumberNotGreater = QStringLiteral("Verzija manja (ili jednaka) od prethodne");
const QString kSegmentNoNumber = QStringLiteral("Nije određena verzija");
const QString kSegmentOpen = QStringLiteral("DDL segment nije završen sa //end");
const QString kVersionNoNumber = QStringLiteral("Verzija nije određena");
const QString kFileMissing = QStringLiteral("  <--- Fajl ne postoji");
// The line end of a segment's text, appended without a conversion for each line.
constexpr QStringView kCrLf = u"\r\n";

// Shared by the parser and FindFirstVersion so that both start at the same header. A header with
// an unreadable date is no start; a null date sorts before real ones, so it lets the first
// readable date through.
bool startsWithDateOnOrAfter(QStringView line, const QDate &date)
{
    if (!isVersionHeader(line))
        return false;
    QDate d;
    return ParseScriptDate(splitHeaderContent(headerContent(line)).dateText, d) && d >= date;
}

class Parser
{
public:
    Parser(const QString &fileName, ScriptKind kind, const ParserSettings &settings,
           CommandLists &lists, ScriptErrorList &errors)
        : m_kind(kind), m_startDate(settings.StartDate), m_lists(lists), m_errors(errors)
    {
        m_scriptFolder = withTrailingSeparator(QFileInfo(fileName).absolutePath());
        m_triggerFolder = TriggerSourceFolder(settings.ExtFolder, kind);
        m_procedureFolder = ProcedureSourceFolder(settings.ExtFolder);
    }

    // Takes the file's lines in order.
    void line(QStringView line)
    {
        // Skipped lines count too, so error lines carry the file's own numbering, from 1.
        ++m_lineNumber;
        // Lines before the first version on or after the start date are never looked at.
        if (!m_started) {
            if (!startsWithDateOnOrAfter(line, m_startDate))
                return;
            // Stays set: later versions are handled whatever their dates. The starting header
            // itself goes on to handle(), which opens the version.
            m_started = true;
        }
        handle(line, m_lineNumber);
    }

    int versionsRead() const { return m_versionsRead; }

private:
    void report(int n, const QString &message) { m_errors.AddScriptError(n, m_kind, message); }

    void store(CommandList &list, const QString &text)
    {
        // Stores even when the date or number has failed its check; the error list is what records
        // that.
        list.append(CommandStruct{m_title, m_date, text, m_numberText, m_kind});
    }

    void appendToSegment(QStringView line)
    {
        if (!m_segment.isEmpty())
            m_segment += kCrLf;
        m_segment += line;
    }

    // "" when path names a regular file, else what the error line says after the item.
    QString fileProblem(const QString &path)
    {
        // Within one parse a name is looked up once; scripts list the same objects often.
        auto it = m_problems.constFind(path);
        // "No problem" is cached as an empty text, so presence in the hash decides, not the text.
        if (it != m_problems.constEnd())
            return *it;
        const FileKind kind = FileKindOf(path);
        QString problem;
        if (kind == FileKind::Missing)
            problem = kFileMissing;
        else if (kind != FileKind::Regular)
            // It exists: "ne postoji" would send the operator looking in the wrong place.
            problem = QStringLiteral("  <--- Putanja nije fajl nego ") + FileKindText(kind);
        m_problems.insert(path, problem);
        return problem;
    }

    void handle(QStringView line, int n)
    {
        // Only lines beginning with "/*" or "//" can carry a marker; the rest is free text.
        if (line.size() < 2 || line[0] != QLatin1Char('/')
            || (line[1] != QLatin1Char('*') && line[1] != QLatin1Char('/'))) {
            if (m_inSegment)
                appendToSegment(line);
            return;
        }

        // Each step sees the line as the steps before it left it.
        if (isVersionHeader(line)) {
            // Counts each header met, also one that comes before the previous version is closed.
            ++m_versionsRead;
            if (m_inVersion) {
                // The open version keeps its title and date; the new header's are not read.
                report(n, kPrevNotClosed);
            } else {
                m_inVersion = true;
                line = headerContent(line);
                const HeaderParts parts = splitHeaderContent(line);
                if (ParseScriptDate(parts.dateText, m_date)) {
                    // An equal date passes, so several versions may share a day; their numbers
                    // still have to rise.
                    if (m_date >= m_previousDate)
                        m_dateValid = true;
                    else
                        report(n, kDateBefore);
                } else {
                    report(n, kBadDate);
                }
                m_title = parts.title.toString();
            }
        }

        if (startsWithMarker(line, M::Verz)) {
            if (!m_dateValid)
                report(n, kNoDate);
            // A second number line in the same version replaces the first, along with its
            // validity.
            m_numberValid = false;
            line = line.mid(M::Verz.size());
            m_numberText = ScriptText::trimmedString(line);
            if (!IsValidVersion(m_numberText))
                report(n, kBadNumber);
            else if (CompareVersions(m_numberText, m_previousNumber) > 0)
                m_numberValid = true;
            else
                report(n, kNumberNotGreater);
        }

        if (startsWithMarker(line, M::End)) {
            if (!m_numberValid)
                report(n, kSegmentNoNumber);
            // Closing comes before the gathering step below, which keeps the "//end" line out of
            // the text.
            m_inSegment = false;
            // An exact-size copy: the gathering buffer keeps its room for the next segment.
            store(m_lists.DdlList, QString(m_segment.constData(), m_segment.size()));
            m_segment.resize(0);
        }

        if (startsWithMarker(line, M::Begin)) {
            m_inSegment = true;
        } else if (m_inSegment) {
            if (startsWithMarker(line, M::Trig) || startsWithMarker(line, M::Proc)
                || startsWithMarker(line, M::ExProc) || startsWithMarker(line, M::ExProg)
                || startsWithMarker(line, M::Header))
                report(n, kSegmentOpen);
            // Includes are expanded only inside a segment; elsewhere the line has no effect.
            if (startsWithMarker(line, M::Include))
                insertIncludes(line.mid(M::Include.size()), n);
            else
                appendToSegment(line);
        }

        if (startsWithMarker(line, M::Trig)) {
            line = listText(line.mid(M::Trig.size()));
            storeExisting(line, m_triggerFolder, m_lists.TriggerList, n);
        }
        if (startsWithMarker(line, M::Proc)) {
            line = listText(line.mid(M::Proc.size()));
            storeExisting(line, m_procedureFolder, m_lists.ProcedureList, n);
        }
        if (startsWithMarker(line, M::ExProc)) {
            line = listText(line.mid(M::ExProc.size()));
            // Calls are stored unchecked. "P1 'a,b', P2;" gives "P1 'a,b'" and "P2", as the quoted
            // comma does not split.
            for (QStringView item : splitNameList(line))
                store(m_lists.ExecProcedureList, item.toString());
        }
        if (startsWithMarker(line, M::ExProg)) {
            line = listText(line.mid(M::ExProg.size()));
            for (QStringView item : splitNameList(line)) {
                // Absolute, or relative to the working folder.
                const QString problem = fileProblem(item.toString());
                if (problem.isEmpty())
                    store(m_lists.ExecProgramList, item.toString());
                else
                    report(n, item.toString() + problem);
            }
        }
        if (startsWithMarker(line, M::Msg)) {
            line = listText(line.mid(M::Msg.size()));
            // The text stays one message, commas and all, and is stored even when empty.
            store(m_lists.MessageList, line.toString());
        }

        if (startsWithMarker(line, M::VersionEnd)) {
            m_inVersion = false;
            if (m_dateValid)
                m_previousDate = m_date;
            if (m_numberValid)
                m_previousNumber = m_numberText;
            else
                report(n, kVersionNoNumber);
            m_title.clear();
            m_numberText.clear();
            m_segment.resize(0);
            m_dateValid = false;
            m_numberValid = false;
            // A segment left open stays open: the next "//end" closes it.
        }
    }

    void storeExisting(QStringView text, const QString &folder, CommandList &list, int n)
    {
        for (QStringView item : splitNameList(text)) {
            // One buffer serves all the items. If the hash has kept the last path as a key, the
            // two share data and this resize detaches, leaving the key intact.
            m_path.resize(0);
            m_path += folder;
            m_path += item;
            m_path += QLatin1String(".txt");
            const QString problem = fileProblem(m_path);
            // The command holds the bare name, not the path or the file's text. A bad item is left
            // out while the others on the line are still stored.
            if (problem.isEmpty())
                store(list, item.toString());
            else
                report(n, item.toString() + problem);
        }
    }

    void insertIncludes(QStringView afterMarker, int n)
    {
        for (QStringView item : splitIncludeList(afterMarker)) {
            QString path = m_scriptFolder;
            path += item;
            path += QLatin1String(".inc");
            QString text;
            try {
                text = readTextFile(path);
            } catch (const ScriptFileError &e) {
                // The segment must not lose it silently; one that exists is not called missing.
                report(n, QStringLiteral("Include file '") + path + QStringLiteral("' ")
                              + (e.isMissing() ? QStringLiteral("ne postoji") : e.detail()) + QLatin1Char('.'));
                continue;
            }
            if (!m_segment.isEmpty())
                m_segment += kCrLf;
            LineSplitter lines(text);
            QStringView includeLine;
            while (lines.next(includeLine)) {
                m_segment += includeLine;
                m_segment += kCrLf;
            }
        }
    }

    const qint16 m_kind;
    const QDate m_startDate;
    int m_lineNumber = 0;
    bool m_started = false;
    int m_versionsRead = 0;
    CommandLists &m_lists;
    ScriptErrorList &m_errors;
    QString m_scriptFolder;
    QString m_triggerFolder;
    QString m_procedureFolder;
    QHash<QString, QString> m_problems;
    QString m_path;

    bool m_inVersion = false;
    bool m_dateValid = false;
    bool m_numberValid = false;
    bool m_inSegment = false;
    QString m_title;
    QDate m_date; // the zero date until a header's date is read
    QString m_numberText;
    QString m_segment;
    // Floors for the first version parsed: its date may equal this one, but its number has to
    // exceed 0.0.0.0. Versions skipped before the start date do not raise them.
    QDate m_previousDate = QDate(2005, 1, 1);
    QString m_previousNumber = QStringLiteral("0.0.0.0");
};

} // namespace

// Returns a zero-based index, or the number of lines when no header qualifies.
int FindFirstVersion(const QList<QStringView> &lines, const QDate &date)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (startsWithDateOnOrAfter(lines[i], date))
            return int(i);
    }
    return int(lines.size());
}

// Does not open fileName; its folder is where includes are looked for. The lists are appended to,
// not cleared, so a second script adds to the first.
int ParseScriptText(QStringView text, const QString &fileName, ScriptKind kind,
                    const ParserSettings &settings, CommandLists &lists, ScriptErrorList &errors)
{
    Parser parser(fileName, kind, settings, lists, errors);
    LineSplitter lines(text);
    QStringView line;
    while (lines.next(line))
        parser.line(line);
    return parser.versionsRead();
}

// A script that cannot be opened throws before anything is stored; a read error part-way leaves
// the commands stored so far in the lists.
int ParseScript(const QString &fileName, ScriptKind kind, const ParserSettings &settings,
                CommandLists &lists, ScriptErrorList &errors)
{
    // Read piece by piece: a large script is never held whole beside the lists it fills.
    TextFileReader reader(fileName);
    Parser parser(fileName, kind, settings, lists, errors);
    QStringView line;
    // The view dies at the next call, so the parser copies whatever it keeps.
    while (reader.next(line))
        parser.line(line);
    return parser.versionsRead();
}
