#include "editor/ui/EditorSqlLexer.h"

#include <Qsci/qsciscintilla.h>

EditorSqlLexer::EditorSqlLexer(QObject *parent)
    : QsciLexerCustom(parent), m_rules(SqlColouring::scriptEditorRules())
{
    m_font = QFont(QStringLiteral("Courier New"), 10);
    m_font.setStyleHint(QFont::TypeWriter);
}

const char *EditorSqlLexer::language() const
{
    return "SQL";
}

QString EditorSqlLexer::description(int style) const
{
    switch (style) {
    case SqlColouring::Default: return QStringLiteral("Default");
    case SqlColouring::Keyword: return QStringLiteral("Keyword");
    case SqlColouring::String: return QStringLiteral("String");
    case SqlColouring::Symbol: return QStringLiteral("Symbol");
    case SqlColouring::Comment: return QStringLiteral("Comment");
    case SqlColouring::Number: return QStringLiteral("Number");
    case SqlColouring::Marker: return QStringLiteral("Marker");
    default: return QString();
    }
}

QColor EditorSqlLexer::defaultColor(int style) const
{
    switch (style) {
    case SqlColouring::Keyword: return QColor(0x00, 0x80, 0x00); // green
    case SqlColouring::Marker: return QColor(Qt::black);
    case SqlColouring::String: return QColor(0x00, 0x00, 0xFF);  // blue
    case SqlColouring::Symbol: return QColor(0x00, 0x80, 0x80);  // teal
    case SqlColouring::Comment: return QColor(0x00, 0x00, 0x80); // navy
    case SqlColouring::Number: return QColor(0, 126, 187);
    default: return m_colour;
    }
}

QFont EditorSqlLexer::styleFont(int style) const
{
    QFont f = m_font;
    f.setBold(style == SqlColouring::Keyword || style == SqlColouring::Number || style == SqlColouring::Marker);
    f.setItalic(style == SqlColouring::Comment);
    return f;
}

QFont EditorSqlLexer::defaultFont(int style) const
{
    return styleFont(style);
}

QColor EditorSqlLexer::defaultPaper(int) const
{
    return QColor(Qt::white);
}

void EditorSqlLexer::setTextFont(const QFont &font)
{
    m_font = font;
    for (int style = 0; style < SqlColouring::StyleCount; ++style)
        setFont(styleFont(style), style);
}

void EditorSqlLexer::setTextColour(const QColor &colour)
{
    m_colour = colour;
    setColor(colour, SqlColouring::Default);
}

void EditorSqlLexer::styleText(int start, int end)
{
    QsciScintilla *ed = editor();
    if (!ed || end <= start)
        return;
    // start is a line start. Only a "{" comment carries across a line end, and then the
    // line end before start is part of it: a "'" comment stops short of its line end.
    bool insideBrace = false;
    if (start > 0) {
        const char before = char(ed->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, start - 1));
        insideBrace = (before == '\n' || before == '\r')
            && ed->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, start - 1) == SqlColouring::Comment;
    }
    const int length = end - start;
    const char *text = reinterpret_cast<const char *>(
        ed->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, start, length));
    if (!text)
        return;
    m_styles.resize(size_t(length));
    SqlColouring::StyleUtf8(text, length, m_rules, insideBrace, m_styles.data());
    startStyling(start);
    ed->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, length, m_styles.data());
    // A large piece is not kept: the next one is usually a screenful.
    if (m_styles.capacity() > (1u << 20))
        std::vector<char>().swap(m_styles);
}
