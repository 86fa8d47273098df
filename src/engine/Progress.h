#pragma once

#include <QString>

#include <functional>
#include <memory>

class FirebirdServerControl;
struct KindTotals;

// Answer of the stop dialog; the three non-negative values are the choices' tags.
enum StopChoice : int {
    scCancel = -1,        // "Odustajem": go on as if nothing was asked
    scBlock = 0,          // "trenutnog bloka scripta"
    scDatabase = 1,       // "update-a baze"
    scAllDatabases = 2,   // "update-a svih baza"
};

// What the progress window shows, as values; its captions are chosen where it is shown
// (ProgressCaptions). Kept in core, so that the window and the tests see the same state.
struct ProgressState {
    bool ServerRunning = false;    // "FB Server:" "aktivan" / "ne radi" (bold)
    bool GuardianRunning = false;  // "FB Guardian:"
    QString Alias;                 // "Baza:", bold
    QString Step;                  // step line, bold, centred
    QString Action;                // the command being executed
    // The kind line: the block kind under way (0: none), its statements done so far and its
    // total ("DDL: 1/3").
    int Kind = 0;
    int KindDone = 0;
    int KindTotal = 0;
    // First bar: 0..100, or while copying the bytes of the file copied so far out of its
    // size (64-bit; a window with 32-bit bars scales them).
    qint64 KindBar = 0;
    qint64 KindBarMax = 100;
    int TotalBar = 0;              // second bar, 0..100
    double TotalPercent = -1;      // "Total:" 60, 33.333...; negative until the first command

    static QString stateText(bool running);   // "aktivan" / "ne radi"
};

// Why the file copy calls CopyProgress.
enum class CopyReason { StreamStart, ChunkCopied, Other };

// A progress window: the update run, the safety operations and the opening of accounts
// write into the one that is open. TfrmProgress implements it with widgets; the
// unattended run and the tests with their own.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay() = default;
    // Shows the state at once (the labels are repainted before the call returns).
    virtual void showState(const ProgressState &state) = 0;
    // The stop dialog, modal; its answer.
    virtual StopChoice askStopLevel() = 0;
};

// Opens a progress window. onStop is what its "Stop" button calls.
using ProgressDisplayFactory = std::function<std::unique_ptr<ProgressDisplay>(std::function<void()> onStop)>;

// The progress operations. At most one window is open; the operation that opens it also
// closes it. Without an open window the operations only keep the state.
class Progress
{
public:
    Progress() = default;

    void setDisplayFactory(ProgressDisplayFactory factory) { m_factory = std::move(factory); }
    void setServerControl(FirebirdServerControl *control) { m_server = control; }
    // The totals of the current database (filled in by the script view).
    void setKindTotals(const KindTotals *totals) { m_totals = totals; }
    // What the "Stop" button does (the main state sets StopRequested).
    void setStopHandler(std::function<void()> onStop) { m_onStop = std::move(onStop); }

    void open();
    void close();
    bool isOpen() const { return m_display != nullptr; }

    void ShowStep(const QString &text);
    void ShowDatabaseStep(const QString &alias, const QString &text);
    void ShowAction(const QString &text);
    // Empties the kind line and sets both bars (and DoneCount) to 0.
    void ResetProgress();
    // The n-th command (from 1) of a block kind in the current pass.
    void ShowKindProgress(int kind, int n);
    // Reads the server's and the Guardian's state and shows it; true when the Guardian runs.
    bool RefreshServerState();
    // Without an open window nobody can answer: "Odustajem".
    StopChoice AskStopLevel();

    // The file copy's callback. Answers true ("continue") always.
    void setCopyTotal(qint64 totalBytes);
    bool CopyProgress(qint64 fileSize, qint64 copied, CopyReason reason);

    int DoneCount() const { return m_doneCount; }
    const ProgressState &state() const { return m_state; }

private:
    void show();

    ProgressDisplayFactory m_factory;
    std::function<void()> m_onStop;
    std::unique_ptr<ProgressDisplay> m_display;
    FirebirdServerControl *m_server = nullptr;
    const KindTotals *m_totals = nullptr;
    ProgressState m_state;
    int m_doneCount = 0;
    qint64 m_copyTotal = 0;
    qint64 m_copyDone = 0;
};

// Opens the progress window for a step unless one is open, and closes only what it opened.
class ProgressScope
{
public:
    explicit ProgressScope(Progress &progress) : m_progress(progress), m_opened(!progress.isOpen())
    {
        m_progress.open();
    }
    ~ProgressScope()
    {
        if (m_opened)
            m_progress.close();
    }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

private:
    Progress &m_progress;
    bool m_opened;
};
