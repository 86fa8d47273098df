#pragma once

#include <QDialog>

class QCheckBox;
class QsciScintilla;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The find dialog of the block detail viewer: the text, case, whole words and direction.
// It stays open beside the viewer; every "Traži dalje" asks the viewer for the next match.
class DetailFindDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DetailFindDialog(QWidget *parent = nullptr);

    QLineEdit *textEdit() const { return m_text; }
    QPushButton *findButton() const { return m_find; }
    bool caseSensitive() const;
    bool wholeWords() const;
    bool forward() const;
    // Puts the focus into the text box with its text selected.
    void activate();

signals:
    void findNextRequested(const QString &text, bool caseSensitive, bool wholeWords, bool forward);

private:
    QLineEdit *m_text;
    QCheckBox *m_case;
    QCheckBox *m_whole;
    QRadioButton *m_up;
    QRadioButton *m_down;
    QPushButton *m_find;
};

// The next match in the text from the selection (or the cursor) in that direction, selected:
// from the end of the selection forwards, from its start backwards, so that the match found
// last is not found again. False when there is none before the end of the text.
bool FindFromSelection(QsciScintilla *memo, const QString &text, bool caseSensitive, bool wholeWords, bool forward);
