#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class DetailFindDialog;
class EditorMemo;
class EditorReplaceDialog;
class EditorSqlLexer;
class Operator;
class QAction;
class QLabel;
class QsciPrinter;
class QStatusBar;
class QToolBar;
class QToolButton;

// One document of the script editor: its toolbar, the coloured text area and a status bar
// of five fields (1 the cursor as "line: column", 2 "Modified", 3 "Insert"/"Overwrite").
// Every box goes through the operator.
class TfrmEditorFr : public QWidget
{
    Q_OBJECT
public:
    static const QString FindNotFoundText;
    static const QString ReplaceNotFoundText;
    static const QString OpenFilters;   // the open dialog's filters
    static const QString SaveFilters;   // the save dialog's filters

    enum SaveResult { NothingToSave, Saved, Cancelled, Failed };

    // The font sizes (points) a page takes: from the smallest that stays legible to the
    // largest the size list offers; beyond it a line of a script no longer fits the screen
    // and, far beyond, the control draws empty boxes.
    static constexpr int MinFontSize = 6;
    static constexpr int MaxFontSize = 72;

    explicit TfrmEditorFr(Operator *op, QWidget *parent = nullptr);
    ~TfrmEditorFr() override;

    QString filePath() const { return m_filePath; }
    // The file name shown on the page's tab: the path without its folder.
    static QString captionOf(const QString &path);

    QString text() const;
    void setText(const QString &text);
    bool isModified() const;
    // Empty: no text, or a single line break.
    bool isEmptyDocument() const;
    // The page without text, file or undo steps.
    void clearDocument();

    // Loads the file (Windows-1250) as the page's text and file; the cursor at the start.
    // A file that cannot be read is reported, and the page stays as it was.
    bool LoadFile(const QString &path);
    // "Snimi fajl": only a modified, non-empty text; to its file, or "Snimi kao..." without
    // one. A file that cannot be written is reported; the page then keeps its file and
    // stays modified.
    SaveResult Save();
    SaveResult SaveAs();
    // Prints the text (if any) on the page's printer, wrapped, without line numbers; with
    // no printer the operator is told.
    void Print();
    bool printTo(QsciPrinter &printer);
    void PrinterSetup();
    QsciPrinter *printer();

    // Find (Ctrl+F), replace (Ctrl+H) and F3.
    void ShowFindDialog();
    void ShowReplaceDialog();
    void FindNext();
    bool FindText(const QString &text, bool caseSensitive, bool wholeWords, bool forward);
    bool ReplaceNext(const QString &text, const QString &with, bool caseSensitive, bool wholeWords);
    int ReplaceAll(const QString &text, const QString &with, bool caseSensitive, bool wholeWords);
    DetailFindDialog *findDialog() const { return m_find; }
    EditorReplaceDialog *replaceDialog() const { return m_replace; }

    // Ctrl+J: "NV" or "NVB" before the cursor becomes a new version's header, dated today,
    // numbered one above the nearest version above; the cursor then stands where the
    // version's title is typed. False when there was nothing to expand.
    bool ExpandVersionAbbreviation();
    // The date the templates carry (today unless a test says otherwise).
    void setToday(std::function<QDate()> today);

    // "Prelamanje linije": wraps at the right margin.
    void setWordWrap(bool on);
    bool wordWrap() const { return m_wrap; }

    // The look the settings give.
    void SetRightMargin(int columns);
    void SetFontName(const QString &name);
    void SetFontSize(int points);
    void SetFontColor(const QColor &colour);
    int rightMargin() const { return m_margin; }
    QString fontName() const;
    int fontSize() const;
    QColor fontColor() const;

    // The words auto-completion (Ctrl+Space) offers.
    void setCompletionWords(std::function<QStringList()> words) { m_words = std::move(words); }
    void showCompletion();

    // The cursor on a line (from 1), that line selected whole.
    void selectLine(int line);

    EditorMemo *memo() const { return m_memo; }
    EditorSqlLexer *lexer() const { return m_lexer; }
    QToolBar *toolbar() const { return m_toolbar; }
    QLabel *statusField(int index) const;
    QAction *actWordWrap() const { return m_actWrap; }

signals:
    void newPageRequested();
    void openRequested();
    void filesDropped(const QStringList &paths);
    // The page's file changed (opened, saved as): its tab shows the new name.
    void filePathChanged(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addAction(const QString &name, const QString &hint, const QKeySequence &key, const QIcon &icon);
    void buildToolbar();
    void updateCursorField();
    void updateModifiedField(bool modified);
    void updateGutter();
    void updateWrapMargin();
    SaveResult writeTo(const QString &path);
    bool find(const QString &text, bool caseSensitive, bool wholeWords, bool forward);

    Operator *m_op;
    EditorMemo *m_memo;
    EditorSqlLexer *m_lexer;
    QToolBar *m_toolbar;
    QToolButton *m_printButton = nullptr;
    QStatusBar *m_status;
    QLabel *m_fields[5] = {};
    QAction *m_actWrap = nullptr;
    DetailFindDialog *m_find = nullptr;
    EditorReplaceDialog *m_replace = nullptr;
    std::unique_ptr<QsciPrinter> m_printer;
    std::function<QDate()> m_today;
    std::function<QStringList()> m_words;
    QString m_filePath;
    QString m_lastFind;
    bool m_lastCase = false;
    bool m_lastWhole = false;
    bool m_wrap = false;
    int m_margin = 80;
    int m_gutterDigits = 0;
};
