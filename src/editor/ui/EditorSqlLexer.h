#pragma once

#include "script/SqlColouring.h"

#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QFont>

// Colours update scripts in the script editor: keywords green bold, script marker words
// black bold, text in double quotes blue, symbols and line ends teal, comments navy italic,
// numbers RGB(0, 126, 187) bold, the rest in the text colour, all on white. Only what the
// editor asks for is coloured, straight on the document's bytes, so a script of many
// megabytes opens and scrolls without colouring all of it first.
class EditorSqlLexer : public QsciLexerCustom
{
    Q_OBJECT
public:
    explicit EditorSqlLexer(QObject *parent = nullptr);

    const char *language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    QColor defaultPaper(int style) const override;
    void styleText(int start, int end) override;

    // The font of the text (each style keeps its own weight and slant) and its colour.
    void setTextFont(const QFont &font);
    QFont textFont() const { return m_font; }
    void setTextColour(const QColor &colour);
    QColor textColour() const { return m_colour; }

private:
    QFont styleFont(int style) const;

    SqlColouring::CompiledRules m_rules;
    QFont m_font;
    QColor m_colour = Qt::black;
    std::vector<char> m_styles;
};
