#pragma once

#include <QObject>

struct AppSettings;
struct EditorLook;
class EditorPages;
class MainState;
class TMainForm;

// The main tab "Editor" and the settings dialog, joined to the main window: the first page
// when the tab is shown, the documents reopened at start-up, the question about unsaved
// documents at close, the settings applied to the open pages, and the jump from a syntax
// error to its line.
class EditorController : public QObject
{
    Q_OBJECT
public:
    EditorController(MainState &state, TMainForm &window, QObject *parent = nullptr);

    EditorPages &pages() { return *m_pages; }

    // What the editor settings ask of a page (a margin that is no whole number: 80).
    static EditorLook lookOf(const AppSettings &settings);

    // Once the settings are read: the look of the pages to come.
    void settingsLoaded();
    // The interactive first show: on to the tab "Editor" when it is the default page, and
    // the documents of the last run reopened when that is asked for too.
    void firstShown();
    // Every modified document asked about; false when the close is refused.
    bool closeQuestion();
    // Before the settings are saved: the open documents into EditorDocumLayout (kept as it
    // was when the editor never had a page).
    void storeLayout();
    // At close, the pages destroyed, the last first.
    void destroyPages();

    // "Opcije" → "Podešavanja": the dialog on the settings in memory; "U redu" applies.
    void Podeavanja1Click();
    // A syntax error's line: its script opened in the editor at that line, selected.
    void JumpToScriptLine(const QString &errorLine);

private:
    MainState &m_state;
    TMainForm &m_window;
    EditorPages *m_pages;
    // The stored documents wait for the window to be on the screen.
    bool m_layoutPending = false;
};
