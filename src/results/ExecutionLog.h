#pragma once

#include "results/LogRow.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <functional>

// Items of the error filter (cbFilterGresaka), in combo order.
enum LogFilter : int {
    FilterAll = 0,           // "sve greške"
    FilterDuplicate = 1,     // "attempt to store duplicate value"
    FilterPrimaryUnique = 2, // "violation of PRIMARY or UNIQUE key"
    FilterOther = 3,         // "ostale greške": neither phrase
};

// One row of what the log grid shows. Position 0 is the header row; after it come the
// heading rows of the grouped presentation and the data rows, in display order.
struct LogViewRow {
    enum Kind : quint8 { Header, Heading, Data };
    Kind kind = Data;
    int logIndex = -1;   // Data: index into rows(); Heading: the group's first row
    int parentPos = 0;   // a data row inside a group: position of its heading; else 0
    int rowInParent = 0; // index among its parent's children (or among the top-level rows)
    int childCount = 0;  // Heading: number of shown data rows of the group
};

// The execution log: the rows in the order they were added, and the presentation the
// grid shows (plain or grouped by source, with the filter applied). Appending is O(1);
// grouping and filtering rebuild the presentation in O(n log n).
class ExecutionLog : public QObject
{
    Q_OBJECT
public:
    enum Column {
        ColExpand = 0, ColSource, ColResult, ColStatus, ColCode, ColDateVersion, ColLineNo,
        ColumnCount
    };
    using Clock = std::function<QDateTime()>;

    explicit ExecutionLog(QObject *parent = nullptr);

    static const QStringList &FilterItems();
    static const QStringList &ColumnCaptions();
    // The filter's condition on a row's "Rezultat" text; in the phrases each blank stands
    // for any single character and letter case does not count.
    static bool PassesFilter(const QString &result, int filterItem);

    // The time source of new rows (tests fix it); an empty one is the system clock.
    void setClock(Clock clock);

    // Appends a row and returns its "Line#" (rows + 1).
    int AddLogRow(const QString &source, const QString &message, const QString &code,
                  const QString &dateVersion, int level);
    // The failure logged in the row numbered lineNo was mended (its statement succeeded when
    // executed again): an error row shows the success icon from now on, its text stays.
    // False when no error row carries the number.
    bool MarkMended(int lineNo);
    // Removes every row and the grouping; the next row gets number 1.
    void ClearErrorGrid();
    // Sorts by source (letter case ignored, rows of one source keep their order) and puts
    // a heading row before each source. Grouping again first undoes the old grouping.
    void GroupErrorsByDatabase();
    void Ungroup();
    // Replaces all rows (a log read back from a file); the grouping is undone.
    void ReplaceRows(const QVector<LogRow> &rows);
    // A log read back from a file has no levels: its "Status" column is not shown until
    // the log is cleared.
    bool fromFile() const { return m_fromFile; }

    // Captions and display widths of the columns; a log file read back brings its own.
    const QStringList &captions() const { return m_captions; }
    void setCaptions(const QStringList &captions);
    const QVector<int> &columnWidths() const { return m_widths; }
    void setColumnWidth(int column, int width);
    static const QVector<int> &DefaultColumnWidths();

    int count() const { return int(m_rows.size()); }
    const LogRow &row(int index) const { return m_rows.at(index); }
    const QVector<LogRow> &rows() const { return m_rows; }

    bool isGrouped() const { return m_grouped; }
    int filter() const { return m_filter; }
    void setFilter(int filterItem);

    // Position in the presentation of the row whose "Line#" equals the text; 0 when no
    // shown row carries it (also when the filter hides it).
    int FindErrorRowByLine(const QString &number) const;

    // The presentation, position 0 being the header row.
    int viewCount() const { return int(m_view.size()); }
    const LogViewRow &viewRow(int pos) const { return m_view.at(pos); }
    int topLevelCount() const { return int(m_topLevel.size()); }
    int topLevelPos(int topRow) const { return m_topLevel.at(topRow); }
    // The log row shown at a position; nullptr for the header and heading rows.
    const LogRow *dataAt(int pos) const;
    // Text a heading row carries: the source of its group.
    QString headingText(int pos) const;
    // Source that "Pronađi u skriptu" works with: the group's source for a row inside a
    // group, the row's own source for a row outside any group; empty otherwise.
    QString GroupSourceAt(int pos) const;
    // Next (or previous) position whose shown text contains the text, letter case
    // ignored, starting after fromPos and wrapping around; 0 when none does.
    int FindText(const QString &text, int fromPos, bool forward) const;

signals:
    void viewAboutToBeReset();
    void viewReset();
    // A row was appended at the end of the top level of the presentation.
    void topLevelAppended();
    void columnsChanged();
    // A row's level changed (index into rows()).
    void rowChanged(int logIndex);

private:
    void rebuildView();
    void pushTopLevel(int logIndex);
    void appendTopLevel(int logIndex);
    QString shownText(int pos) const;
    QString timeStamp();

    QVector<LogRow> m_rows;
    QStringList m_captions;
    QVector<int> m_widths;
    Clock m_clock;
    qint64 m_stampSecs = -1;
    QString m_stamp;
    bool m_grouped = false;
    bool m_fromFile = false;
    int m_filter = FilterAll;
    QVector<int> m_order;        // grouped: the rows present at grouping, sorted
    QVector<LogViewRow> m_view;
    QVector<int> m_topLevel;
};
