#include "script/ui/DetailSqlLexer.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>

namespace {

// UTF-8 bytes of a piece of text: the editor counts positions in bytes.
int utf8Length(QStringView text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

} // namespace

DetailSqlLexer::DetailSqlLexer(QObject *parent)
    : QsciLexerCustom(parent), m_rules(SqlColouring::detailViewerRules())
{
}

const char *DetailSqlLexer::language() const
{
    return "SQL";
}

QString DetailSqlLexer::description(int style) const
{
    return SqlColouring::StyleName(style);
}

QColor DetailSqlLexer::defaultColor(int style) const
{
    switch (style) {
    case SqlColouring::Keyword: return QColor(0x00, 0x80, 0x00); // green
    case SqlColouring::String: return QColor(0x00, 0x00, 0xFF);  // blue
    case SqlColouring::Symbol: return QColor(0x00, 0x80, 0x80);  // teal
    case SqlColouring::Comment: return QColor(0x00, 0x00, 0x80); // navy
    case SqlColouring::Number: return QColor(0xFF, 0x00, 0xFF);  // fuchsia
    default: return QColor(Qt::black);
    }
}

QFont DetailSqlLexer::textFont()
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    // 13 pixels at the usual 96 dots per inch; the editor sizes styles in points.
    f.setPointSizeF(13.0 * 72.0 / 96.0);
    return f;
}

QFont DetailSqlLexer::defaultFont(int style) const
{
    QFont f = textFont();
    switch (style) {
    case SqlColouring::Keyword:
    case SqlColouring::Number:
    case SqlColouring::Marker:
        f.setBold(true);
        break;
    case SqlColouring::Comment:
        f.setItalic(true);
        break;
    default:
        break;
    }
    return f;
}

QColor DetailSqlLexer::defaultPaper(int) const
{
    return QColor(Qt::white);
}

void DetailSqlLexer::styleText(int, int end)
{
    QsciScintilla *ed = editor();
    if (!ed || end <= 0)
        return;
    // A "{" comment may open anywhere above, so the text is styled from its beginning;
    // the texts shown here are single statements and source files.
    const QString text = ed->text(0, end);
    startStyling(0);
    qsizetype pos = 0;
    for (const SqlColouring::Run &run : SqlColouring::StyleRuns(text, m_rules)) {
        setStyling(utf8Length(QStringView(text).mid(pos, run.length)), run.style);
        pos += run.length;
    }
}
