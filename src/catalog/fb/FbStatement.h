#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

#include <memory>

class FbAttachment;
class FbTransaction;

namespace FbDetail {
struct AttachmentLink;
struct StatementData;
}

// One SQL statement at a time on an attachment. Move-only; the destructor frees the
// statement and never throws.
//
// Values read: SMALLINT and INTEGER as int, BIGINT as qlonglong, NUMERIC and DECIMAL with
// a scale and the floating types as double, CHAR and VARCHAR as QString decoded from
// WIN1250 (CHAR without its trailing blanks), OCTETS text and binary BLOBs as QByteArray,
// text BLOBs as QString, DATE as QDate, TIME as QTime, TIMESTAMP as QDateTime (local
// time), BOOLEAN as bool and NULL as a null QVariant.
class FbStatement
{
public:
    // The text with named markers (:NAME) turned into "?" and the names in order.
    struct Positional
    {
        QString sql;
        QStringList names; // upper case, one entry per marker
    };

    explicit FbStatement(FbAttachment &attachment);
    ~FbStatement();
    FbStatement(FbStatement &&other) noexcept;
    FbStatement &operator=(FbStatement &&other) noexcept;
    FbStatement(const FbStatement &) = delete;
    FbStatement &operator=(const FbStatement &) = delete;

    // Script text goes to the server exactly as given: a colon in it is never a
    // parameter marker. Rows a statement may return are not read. Without countRows,
    // rowsAffected() stays 0 and the server is asked one thing less.
    void executeScript(FbTransaction &transaction, const QString &text, bool countRows = true);

    // A statement this program writes, with named parameters such as
    // "update X set A = :VRED" and {{"VRED", 5}}. Names are not case-sensitive; an
    // invalid QVariant binds NULL. Not for PSQL bodies, whose variables look the same.
    void execute(FbTransaction &transaction, const QString &sql, const QVariantMap &params = {});

    // A statement this program writes, prepared once and executed as often as needed, in
    // any transaction of the attachment, with named parameters as in execute(). Saves the
    // server a prepare per execution.
    void prepare(FbTransaction &transaction, const QString &sql);
    void executePrepared(FbTransaction &transaction, const QVariantMap &params = {}, bool countRows = true);

    // A query (or EXECUTE PROCEDURE with output) written by this program, with named
    // parameters as in execute(); rows are read with next().
    void open(FbTransaction &transaction, const QString &sql, const QVariantMap &params = {});
    bool next();
    void close();

    int columnCount() const;
    QString columnName(int column) const; // the alias, as the server gives it
    int columnIndex(const QString &name) const; // -1 when no column has the name
    QVariant value(int column) const;
    QVariant value(const QString &name) const;

    // Rows inserted, updated or deleted by the last statement.
    qint64 rowsAffected() const;

    // Turns :NAME markers into "?", leaving string literals, quoted identifiers and
    // comments alone.
    static Positional toPositional(const QString &sql);

private:
    void run(FbTransaction &transaction, const QByteArray &sql, const QStringList &names,
             const QVariantMap &params, bool keepRows, bool countRows = true);
    void checkUsable(FbTransaction &transaction) const;
    void prepareText(FbTransaction &transaction, const QByteArray &sql, const QStringList &names);
    void executePreparedText(FbTransaction &transaction, const QVariantMap &params, bool keepRows,
                             bool countRows = true);
    void release() noexcept;

    std::shared_ptr<FbDetail::AttachmentLink> m_link;
    std::unique_ptr<FbDetail::StatementData> m_data;
};
