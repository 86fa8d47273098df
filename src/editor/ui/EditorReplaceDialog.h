#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "Zameni" of the script editor: the text, its replacement, case and whole words. It stays
// open beside the page; each button asks the page to act from the cursor on.
class EditorReplaceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EditorReplaceDialog(QWidget *parent = nullptr);

    QLineEdit *textEdit() const { return m_text; }
    QLineEdit *replaceEdit() const { return m_replace; }
    QPushButton *findButton() const { return m_find; }
    QPushButton *replaceAllButton() const { return m_replaceAll; }
    bool caseSensitive() const;
    bool wholeWords() const;
    void activate();

signals:
    void findNextRequested();
    void replaceRequested();
    void replaceAllRequested();

private:
    QLineEdit *m_text;
    QLineEdit *m_replace;
    QCheckBox *m_case;
    QCheckBox *m_whole;
    QPushButton *m_find;
    QPushButton *m_replaceOne;
    QPushButton *m_replaceAll;
};
