#pragma once

#include "script/SqlColouring.h"

#include <Qsci/qscilexercustom.h>

#include <QColor>
#include <QFont>

#include <map>
#include <vector>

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

    // A document just loaded: its "{" comments are found (quickly, without colouring) and
    // it is coloured only where it is shown, so a large script opens and jumps at once.
    void documentLoaded();
    // Colours what the lines about to be shown still lack; called before each paint.
    void prepareVisible();
    // Colours every part still uncoloured (before printing).
    void colourEverything();

    // The font of the text (each style keeps its own weight and slant) and its colour.
    void setTextFont(const QFont &font);
    QFont textFont() const { return m_font; }
    void setTextColour(const QColor &colour);
    QColor textColour() const { return m_colour; }

private:
    QFont styleFont(int style) const;
    // Drops what an edit since the last look has made stale.
    void sync();
    void cutAt(qsizetype position);
    bool stateAt(qsizetype position);
    bool stateFromCheckpoint(qsizetype position);
    bool styleRange(qsizetype start, qsizetype end, bool insideBrace);
    void fillHoles(qsizetype from, qsizetype to);

    SqlColouring::CompiledRules m_rules;
    QFont m_font;
    QColor m_colour = Qt::black;
    std::vector<char> m_styles;
    // Parts the control counts as coloured that are not coloured yet (start to end), and
    // whether a line start lies inside a "{" comment, for lines of those parts. Both lie
    // below the control's end of styling: an edit lowers that end, and what lies above it
    // is then dropped.
    std::map<qsizetype, qsizetype> m_holes;
    std::map<qsizetype, bool> m_checkpoints;
    qsizetype m_validEnd = 0;
};
