#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The operator's choices as the program holds them; member names are the keys of the
// settings file. DefaultDate is the start date of updates.
struct AppSettings {
    // [Paths]
    QString ExtProcTrigPath;
    QString ConfigScriptPath;
    QString FirmaScriptPath;
    // [Settings]
    bool VldBackRest = false;
    bool NastPosleGres = true;
    bool SnimiGres = true;
    bool VratiBazu = true;
    QDate DefaultDate;
    bool KopiranjeBaza = true;
    bool SingleUsrMod = false;
    int RepFmt = 0;
    bool PrikaziEditor = false;
    bool EditorIsDefPage = false;
    bool AutoUcitavanje = false;
    QString DesnaMargina;
    QString FontName;
    int FontSize = 0;
    QString FontColor;
    // [EditorDocum]
    QString EditorDocumLayout;
    // Seconds a statement of an update may run before it is cancelled; 0: no limit. Set
    // by hand in [Settings]; the program reads it, never writes it.
    int MaxVremeNaredbe = 0;
    // Seconds an unattended run waits for another program's work on the installation (a
    // person's update, another night job) before it gives up; 0: it does not wait. Set by
    // hand in [Settings], like MaxVremeNaredbe.
    int CekanjeNaDrugiProgram = 60;

    // What applies when the file holds nothing: placeholders, 01.01.2009, editor defaults.
    static AppSettings Defaults();
    // The options of an unattended run: copy on, ask after errors off, save the log as
    // text, everything else off and the editor settings empty. Paths stay placeholders.
    static AppSettings UnattendedDefaults();

    bool operator==(const AppSettings &o) const;
    bool operator!=(const AppSettings &o) const { return !(*this == o); }
};

// The safety options the unattended run may take from the section [Automatski] of the
// settings file, so that what the window's settings say never changes the night's run.
// Each key present there replaces its unattended default; the others keep it.
QStringList UnattendedOptionKeys();   // "SingleUsrMod", "VldBackRest", "KopiranjeBaza"
QString UnattendedOptionsSection();   // "Automatski"
// The option of that name (in any case); false for a name that is none of them.
bool UnattendedOption(const AppSettings &s, const QString &key);

// Texts the path fields show while nothing is chosen.
QString ExtProcTrigPathPlaceholder();
QString ConfigScriptPathPlaceholder();
QString FirmaScriptPathPlaceholder();
// A path field counts as set when it is not empty and not its placeholder.
bool IsPathSet(const QString &text, const QString &placeholder);

// The date form of the settings, the log and the script view: dd.MM.yyyy.
QString FormatSettingsDate(const QDate &date);
QDate ParseSettingsDate(const QString &text);   // null when not a valid date

// The settings file beside the program: its name with the extension replaced by ".INI".
// Read once at start-up and written once at close (interactive runs only).
class SettingsStore
{
public:
    // The log folder goes with the settings file: "Log" beside it unless named (an
    // installed program keeps its logs where the system keeps them).
    explicit SettingsStore(const QString &iniPath = defaultPath(), const QString &logFolder = QString());

    static QString defaultPath();
    static QString iniPathFor(const QString &programPath);
    QString path() const { return m_path; }
    QString logFolder() const;

    // Every key; what is missing or unreadable gets its default. When the file exists but
    // cannot be read (a folder, FIFO or device, too large, no permission), problem receives
    // a message naming it; a missing file is no problem.
    AppSettings LoadSettings(QString *problem = nullptr) const;
    // Only DefaultDate, as the unattended run reads it.
    QDate ReadDefaultDate(QString *problem = nullptr) const;
    // MaxVremeNaredbe alone (the unattended run reads this, the start date and the section
    // [Automatski], no more).
    int ReadStatementTimeLimit() const;
    // CekanjeNaDrugiProgram alone (the unattended run reads it too).
    int ReadOtherProgramWait() const;
    // Sets the unattended run's safety options from [Automatski] into s; keys missing there
    // leave s as it is. Returns the keys that were set; a value that is no yes/no counts as
    // missing, and problems receives a line naming it.
    QStringList ReadUnattendedOptions(AppSettings &s, QStringList *problems = nullptr) const;
    // Writes the given keys of UnattendedOptionKeys() into [Automatski], keeping everything
    // else in the file. False with the reason when the file cannot be read or written.
    bool SaveUnattendedOptions(const QList<QPair<QString, bool>> &values, QString *problem) const;
    // Writes the keys in their order, keeping everything else in the file. The external
    // folder is written only when it names an existing folder, the script paths only when
    // chosen; a key that is not written keeps its previous value. A value the file's code
    // page cannot hold is not written either (it would become "?"). Returns true only when
    // every value was stored; otherwise problems receives one message per setting left
    // out, or why the file was not written at all (it exists but cannot be read, or cannot
    // be written).
    bool SaveSettings(const AppSettings &settings, QStringList *problems = nullptr) const;

    // Value forms: yes/no is a whole number, non-zero meaning yes; whole numbers are
    // decimal. Anything else is not a value.
    static std::optional<bool> parseYesNo(const QString &text);
    static std::optional<int> parseWholeNumber(const QString &text);

private:
    QString m_path;
    QString m_logFolder;
};
