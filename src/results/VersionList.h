#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QVector>

// Where a row of the version list stands: not yet stamped (None), stamped or not; or held
// back, since its database did not get every statement of its versions.
enum class VersionStatus {
    None,
    Stamped,          // "Verzija upisana"
    StampFailed,      // "Upis verzije nije uspeo"
    Narrowed,         // "Delimičan update": the view's filters left statements out
    Stopped,          // "Update prekinut"
    ConnectionLost,   // "Veza sa bazom prekinuta"
    LockConflict,     // "Podaci zaključani"
    CatalogueChanged, // "Katalog izmenjen": another program stamped (or a person edited) the row since the run
};

// One row of the version list (tab "Upis verzije"): a database the update run brought to
// a version, waiting to be stamped.
struct VersionRow {
    QString Alias;        // "Baza"
    int ErrorCount = 0;   // "Broj grešaka": total failures
    QString Version;      // "Verzija": 1.0.6.56
    QDate VersionDate;    // "Datum verzije"
    VersionStatus Status = VersionStatus::None;  // "Status"
    bool Checked = false;
};

// The version list: filled by the update run, one row per database that reached a
// version; stamped row by row. Widgets show it through a model.
class VersionList : public QObject
{
    Q_OBJECT
public:
    explicit VersionList(QObject *parent = nullptr) : QObject(parent) {}

    // Appends an unchecked row with an empty status.
    void AddVersionRow(const QString &alias, int errorCount, const QString &version, const QDate &versionDate);
    void clear();

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const VersionRow &at(int row) const { return m_rows.at(row); }
    const QVector<VersionRow> &rows() const { return m_rows; }

    void setChecked(int row, bool checked);
    void SetAllChecked(bool checked);
    bool anyChecked() const;
    void setStatus(int row, VersionStatus status);
    // "Broj grešaka" of the alias's rows (letter case ignored), after its failed objects
    // were executed again.
    void SetErrorCount(const QString &alias, int count);
    // The text of the column "Status" (empty for None).
    static QString StatusText(VersionStatus status);

    // "Upiši verzije": enabled whenever a row gets checked, disabled after each stamping
    // pass (and while nothing is checked).
    bool writeEnabled() const { return m_writeEnabled; }
    void setWriteEnabled(bool enabled);

signals:
    // Rows added or removed, or all check marks changed.
    void reset();
    void rowChanged(int row);
    void writeEnabledChanged(bool enabled);

private:
    void updateWriteEnabled() { setWriteEnabled(anyChecked()); }

    QVector<VersionRow> m_rows;
    bool m_writeEnabled = false;
};
