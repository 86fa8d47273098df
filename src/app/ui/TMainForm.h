#pragma once

#include <QMainWindow>

class DatabaseList;
class DatabaseListModel;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeView;

// The main window's widgets. It holds no state of the update itself: the state object
// fills the fields and lists and answers the request signals.
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    // Pages of the inner page control "Trelvo", in tab order.
    enum InnerTab { TabBaza = 0, TabScript = 1, TabGreske = 2, TabUpisVerzije = 3 };

    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Texts a path field holds while nothing has been chosen.
    static QString extFolderPlaceholder();
    static QString configScriptPlaceholder();
    static QString firmaScriptPlaceholder();

    // --- pages
    QTabWidget *pcMain() const { return m_pcMain; }
    QTabWidget *pcTrelvo() const { return m_pcTrelvo; }
    void showInnerTab(InnerTab tab);
    InnerTab currentInnerTab() const;
    void setEditorTabVisible(bool visible);
    bool isEditorTabVisible() const;
    void showEditorTab();
    // Container pages; each set replaces (and deletes) the widget set before.
    void setScriptPage(QWidget *page);
    void setErrorsPage(QWidget *page);
    void setEditorPage(QWidget *page);
    QWidget *scriptPage() const { return m_scriptPage; }
    QWidget *editorPage() const { return m_editorPage; }
    // Area above the banner on "Upis verzije", for the version list and its button.
    QWidget *versionsArea() const { return m_versionsArea; }

    // Until the scripts are loaded, clicks on the inner tabs may only open
    // "Greške" (or return to "Baza").
    void setScriptsLoaded(bool loaded) { m_scriptsLoaded = loaded; }
    bool scriptsLoaded() const { return m_scriptsLoaded; }

    // The file version: hint of the logo on "Upis verzije" and the about box.
    void setProgramVersion(const QString &version);

    // --- tab "Baza", group " Konekcija "
    QGroupBox *gbKonekcija() const { return m_gbKonekcija; }
    QLineEdit *ebVuvuraZORPath() const { return m_ebVuvuraZORPath; }
    QPushButton *btnConfigConnect() const { return m_btnConfigConnect; }
    QLabel *lblGuard() const { return m_lblGuard; }
    void setGuardPresent(bool present);
    QPushButton *sbOtvoriNaloge() const { return m_sbOtvoriNaloge; }

    // The database list. The list itself is owned by the caller and must outlive
    // this window or be replaced with nullptr first.
    void setDatabaseList(DatabaseList *list);
    QTreeView *lvBaze() const { return m_lvBaze; }
    QMenu *lvBazePopMnu1() const { return m_lvBazePopMnu1; }
    QPushButton *btnBaseUp() const { return m_btnBaseUp; }
    QPushButton *btnBaseDown() const { return m_btnBaseDown; }
    // After the database list was rebuilt, or one of its entries changed.
    void refreshDatabaseList();
    void refreshDatabaseEntry(int row);
    // The selected row of the list, or -1.
    int selectedDatabaseRow() const;

    // --- tab "Baza", group " Script "
    QLineEdit *ebExtTPPath() const { return m_ebExtTPPath; }
    QLineEdit *ebConfigScriptPath() const { return m_ebConfigScriptPath; }
    QLineEdit *ebFirmaScriptPath() const { return m_ebFirmaScriptPath; }
    QToolButton *btnExtTPPath() const { return m_btnExtTPPath; }
    QToolButton *btnConfigScriptPath() const { return m_btnConfigScriptPath; }
    QToolButton *btnFirmaScriptPath() const { return m_btnFirmaScriptPath; }
    QPushButton *btnUcitajScript() const { return m_btnUcitajScript; }
    QPushButton *btnProvera() const { return m_btnProvera; }
    QListWidget *lbScriptErrors() const { return m_lbScriptErrors; }
    void setScriptErrors(const QStringList &lines);
    QPushButton *btnStart() const { return m_btnStart; }
    QPushButton *btnOdustajem() const { return m_btnOdustajem; }

    // --- "Upis verzije"
    QLabel *lblBanner() const { return m_lblBanner; }
    QLabel *imgLogo() const { return m_imgLogo; }

    // --- menu
    QAction *actOtvoriLogFajl() const { return m_actOtvoriLogFajl; }
    QAction *actIzlaz() const { return m_actIzlaz; }
    QAction *actPodesavanja() const { return m_actPodesavanja; }
    QAction *actOProgramu() const { return m_actOProgramu; }

public slots:
    void showAboutBox();

signals:
    // Emitted once, at the end of the first show, after the focus went to " Konekcija ".
    void firstShown();

    void connectRequested();
    void openAccountsRequested();
    void loadScriptsRequested();
    void recheckRequested();
    void startRequested();
    void pickExtFolderRequested();
    void pickConfigScriptRequested();
    void pickFirmaScriptRequested();
    // Check boxes of the database list changed, or the operator clicked the list.
    void databaseSelectionChanged();
    void connectedUsersRequested();
    void scriptErrorDoubleClicked(const QString &line);
    void openLogFileRequested();
    void settingsRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createMenus();
    QWidget *createBazaPage();
    QWidget *createUpisVerzijePage();
    QWidget *createContainerPage(const QString &objectName);
    void replacePage(QWidget *container, QWidget *page);
    void placeBanner();
    void updateDatabaseListActions();
    void moveSelectedDatabase(bool up);
    bool tabClickAllowed(int index) const;

    QTabWidget *m_pcMain = nullptr;
    QTabWidget *m_pcTrelvo = nullptr;
    QWidget *m_editorPage = nullptr;
    QWidget *m_scriptPage = nullptr;
    QWidget *m_errorsPage = nullptr;
    QWidget *m_upisVerzijePage = nullptr;
    QWidget *m_versionsArea = nullptr;
    QWidget *m_bannerPanel = nullptr;

    QGroupBox *m_gbKonekcija = nullptr;
    QLineEdit *m_ebVuvuraZORPath = nullptr;
    QPushButton *m_btnConfigConnect = nullptr;
    QLabel *m_lblGuard = nullptr;
    QPushButton *m_sbOtvoriNaloge = nullptr;
    DatabaseListModel *m_databaseModel = nullptr;
    QTreeView *m_lvBaze = nullptr;
    QMenu *m_lvBazePopMnu1 = nullptr;
    QPushButton *m_btnBaseUp = nullptr;
    QPushButton *m_btnBaseDown = nullptr;

    QLineEdit *m_ebExtTPPath = nullptr;
    QLineEdit *m_ebConfigScriptPath = nullptr;
    QLineEdit *m_ebFirmaScriptPath = nullptr;
    QToolButton *m_btnExtTPPath = nullptr;
    QToolButton *m_btnConfigScriptPath = nullptr;
    QToolButton *m_btnFirmaScriptPath = nullptr;
    QPushButton *m_btnUcitajScript = nullptr;
    QPushButton *m_btnProvera = nullptr;
    QListWidget *m_lbScriptErrors = nullptr;
    QPushButton *m_btnStart = nullptr;
    QPushButton *m_btnOdustajem = nullptr;

    QLabel *m_lblBanner = nullptr;
    QLabel *m_imgLogo = nullptr;

    QAction *m_actOtvoriLogFajl = nullptr;
    QAction *m_actIzlaz = nullptr;
    QAction *m_actPodesavanja = nullptr;
    QAction *m_actOProgramu = nullptr;

    bool m_scriptsLoaded = false;
    bool m_firstShowDone = false;
    QString m_programVersion;
};
