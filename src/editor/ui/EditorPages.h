#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class Operator;
class QTabWidget;
class TfrmEditorFr;

// What every editor page takes from the settings.
struct EditorLook {
    int rightMargin = 80;
    QString fontName = QStringLiteral("Courier New");
    int fontSize = 10;
    QColor fontColor = Qt::black;
};

// The main tab "Editor": a tab strip of editor pages, each tab with a close button.
class EditorPages : public QWidget
{
    Q_OBJECT
public:
    static const QString SaveQuestion;

    explicit EditorPages(Operator *op, QWidget *parent = nullptr);
    ~EditorPages() override;

    QTabWidget *tabs() const { return m_tabs; }
    int count() const;
    TfrmEditorFr *page(int index) const;
    TfrmEditorFr *activePage() const;

    // The look of pages created from now on.
    void setLook(const EditorLook &look) { m_look = look; }
    const EditorLook &look() const { return m_look; }
    // The setters of the settings dialog: on every open page, and on pages created later.
    void setRightMargin(int columns);
    void setFontName(const QString &name);
    void setFontSize(int points);
    void setFontColor(const QColor &colour);

    // The external folder, whose sources give auto-completion its names.
    void setExtFolder(std::function<QString()> extFolder) { m_extFolder = std::move(extFolder); }
    QStringList completionWords();
    // Brings the main tab "Editor" to the front (when a page asks a question).
    void setRevealer(std::function<void()> reveal) { m_reveal = std::move(reveal); }

    // A new page "Editor<n>", n the number of tabs with it, made active.
    TfrmEditorFr *AddEditorPage();
    // The tab strip's first page, when the tab "Editor" is shown and it has none.
    void ensureFirstPage();
    // Loads the file into the page when that is empty, else into a new page; the tab then
    // shows the file's name. False when the file could not be read (the box was shown).
    bool OpenInEditor(TfrmEditorFr *page, const QString &path);
    // The open dialog, then OpenInEditor on the page.
    void openWithDialog(TfrmEditorFr *page);

    QString GetEditorDocumLayout() const;
    void RestoreEditorDocuments(const QString &layoutText);

    // A tab's close button: for a modified document asks "Želite li snimiti izmene?"
    // (Yes saves, No drops the changes, Cancel keeps the tab). The only tab is never
    // removed: it becomes an empty "Editor1". A document whose saving failed or was
    // cancelled stays open.
    void closeTab(int index);

    // The program's close question: each modified page in order, made active and asked.
    // False when the close is refused: Cancel, or a Yes whose saving failed or was cancelled.
    bool askToSaveModified();
    // The pages destroyed, the last first.
    void destroyPages();

    // JumpToScriptLine: the script (in its page, if one has it open) at the line, selected.
    bool openAtLine(const QString &path, int line);

private:
    TfrmEditorFr *pageWithFile(const QString &path) const;
    void resetOnlyPage(TfrmEditorFr *page);

    Operator *m_op;
    QTabWidget *m_tabs;
    EditorLook m_look;
    std::function<QString()> m_extFolder;
    std::function<void()> m_reveal;
    QString m_wordsFolder;
    QStringList m_words;
    bool m_wordsRead = false;
};
