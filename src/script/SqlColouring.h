#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <functional>
#include <utility>
#include <vector>

// Syntax colouring of SQL text as the installation's tools show it: keywords, marker
// words, text in double quotes, the symbols and line ends, comments from "'" to the end of
// the line and from "{" to "}", numbers. Pure text work; the windows map the styles to
// fonts and colours.
namespace SqlColouring {

enum Style {
    Default = 0,
    Keyword = 1,
    String = 2,  // between double quotes, within one line
    Symbol = 3,  // blank , ; : . ( ) { } [ ] = - * \ / ^ % < > # and line ends
    Comment = 4, // "'" to the end of the line; "{" to "}" across lines
    Number = 5,
    Marker = 6,  // script marker words, where a tool has them
};
constexpr int StyleCount = 7;

// "Keyword", "Comment", ...: how an editor names a style.
QString StyleName(int style);

struct Rules {
    QSet<QString> keywords;    // lower case; matched without regard to case
    QSet<QString> markerWords; // lower case
};

// The keywords of the block detail viewer.
const Rules &detailViewerRules();
// The keywords and script marker words of the script editor.
const Rules &scriptEditorRules();

struct Run {
    Style style;
    qsizetype length; // in characters of the text
};

// The text cut into runs of one style each; adjacent runs differ in style and their
// lengths add up to the text's length.
std::vector<Run> StyleRuns(QStringView text, const Rules &rules);

// The same rules over UTF-8 text, for an editor that colours a large document piece by
// piece: the rules in a form looked up without building strings.
class CompiledRules
{
public:
    explicit CompiledRules(const Rules &rules);
    // The style of an ASCII word (any case); Default for anything else.
    Style wordStyle(const char *word, qsizetype length) const;

private:
    QHash<quint64, quint8> m_short;                // up to 8 letters, packed lower case
    std::vector<std::pair<QByteArray, quint8>> m_long;
};

// Writes the style of every byte of the UTF-8 text into styles (one byte each, the same
// styles StyleRuns gives per character). insideBraceComment says whether the text starts
// within a "{" comment; the result says whether it ends within one. Cut the text only at
// line starts: nothing else carries across a line end.
bool StyleUtf8(const char *text, qsizetype length, const CompiledRules &rules, bool insideBraceComment,
               char *styles);

// Only whether the text ends inside a "{" comment, as StyleUtf8 would say, without styling
// it: what a large piece needs before the part after it can be coloured. Every spacing
// bytes or more, at a line start, lineStart(position, insideBraceComment) is told the state
// there (spacing <= 0: never).
bool BraceStateUtf8(const char *text, qsizetype length, bool insideBraceComment, qsizetype spacing,
                    const std::function<void(qsizetype, bool)> &lineStart);

} // namespace SqlColouring
