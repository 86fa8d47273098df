/*
 * Creates, reads and empties the table of committed statements in a Firebird database. The methods
 * that touch the table work in transactions of their own, while InsertSql and InsertParams only
 * supply the text and the values of an insert that the caller executes. Rows and Remove query the
 * table without looking for it, so Exists has to be asked first; Clear asks it itself.
 */
#include "engine/StatementLedger.h"

#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"

#include <QVariantMap>

namespace {

// What the column NAREDBA keeps of a statement: its first line, shortened.
constexpr int TextLength = 120;

// simplified() turns line breaks and runs of blanks into single spaces, so a statement of several
// lines becomes one. A result of 200 characters is cut to 117 plus three dots, 120 in all, the
// width of NAREDBA.
QString shortText(const QString &text)
{
    QString line = text.simplified();
    if (line.size() > TextLength)
        line = line.left(TextLength - 3) + QStringLiteral("...");
    return line;
}

} // namespace

bool StatementLedger::Exists(FbAttachment &attachment)
{
    FbTransaction tr(attachment);
    FbStatement q(attachment);
    q.open(tr, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N"), {{QStringLiteral("N"), TableName()}});
    const bool found = q.next();
    q.close();
    tr.commit();
    return found;
}

void StatementLedger::Create(FbAttachment &attachment)
{
    FbTransaction tr(attachment);
    FbStatement st(attachment);
    // KLJUC takes a SHA-256 digest in hex: 32 bytes, 64 characters. No constraint makes it unique,
    // so one key can stand in several rows.
    st.executeScript(tr, QStringLiteral("CREATE TABLE ") + TableName()
                             + QStringLiteral(" (UPDATE_ID VARCHAR(38) NOT NULL, KLJUC CHAR(64) NOT NULL, "
                                              "VRSTA SMALLINT NOT NULL, DATUM_VERZIJE DATE, VERZIJA VARCHAR(40), "
                                              "NAREDBA VARCHAR(120), "
                                              "IZVRSENO TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL)"));
    // Firebird lets a new table be used only once the transaction that created it is committed.
    tr.commit();
}

QList<StatementLedger::Row> StatementLedger::Rows(FbAttachment &attachment)
{
    QList<Row> rows;
    FbTransaction tr(attachment);
    FbStatement q(attachment);
    // Oldest first, by the time the column's default gives each row on insert.
    q.open(tr, QStringLiteral("SELECT UPDATE_ID, KLJUC, VRSTA, DATUM_VERZIJE, VERZIJA, NAREDBA FROM ") + TableName()
                   + QStringLiteral(" ORDER BY IZVRSENO"));
    while (q.next()) {
        Row r;
        r.run = q.value(0).toString();
        r.key = q.value(1).toString();
        r.kind = q.value(2).toInt();
        r.versionDate = q.value(3).toDate();
        r.version = q.value(4).toString();
        r.text = q.value(5).toString();
        rows << r;
    }
    q.close();
    tr.commit();
    return rows;
}

int StatementLedger::Remove(FbAttachment &attachment, const QStringList &keys)
{
    if (keys.isEmpty())
        return 0;
    FbTransaction tr(attachment);
    FbStatement st(attachment);
    // The condition leaves UPDATE_ID out: rows with the key go whichever run wrote them, so the
    // count can exceed the number of keys.
    st.prepare(tr, QStringLiteral("DELETE FROM ") + TableName() + QStringLiteral(" WHERE KLJUC = :K"));
    int removed = 0;
    for (const QString &key : keys) {
        st.executePrepared(tr, {{QStringLiteral("K"), key}});
        removed += int(st.rowsAffected());
    }
    tr.commit();
    return removed;
}

void StatementLedger::Clear(FbAttachment &attachment)
{
    if (!Exists(attachment))
        return;
    FbTransaction tr(attachment);
    FbStatement st(attachment);
    st.executeScript(tr, QStringLiteral("DELETE FROM ") + TableName());
    tr.commit();
}

void StatementLedger::Clear(const QString &connection, const QString &password)
{
    FbAttachment a;
    a.attach(connection, password);
    Clear(a);
    a.detach();
}

QString StatementLedger::InsertSql()
{
    return QStringLiteral("INSERT INTO ") + TableName()
        + QStringLiteral(" (UPDATE_ID, KLJUC, VRSTA, DATUM_VERZIJE, VERZIJA, NAREDBA) VALUES (:R, :K, :V, :D, :N, :T)");
}

QVariantMap StatementLedger::InsertParams(const QString &run, const Entry &entry)
{
    // The names match the parameters in InsertSql. An invalid date is stored as NULL, and the
    // version is cut to its column's 40 characters, since Firebird refuses a longer value.
    return {{QStringLiteral("R"), run},
            {QStringLiteral("K"), entry.key},
            {QStringLiteral("V"), entry.kind},
            {QStringLiteral("D"), entry.versionDate.isValid() ? QVariant(entry.versionDate) : QVariant()},
            {QStringLiteral("N"), entry.version.left(40)},
            {QStringLiteral("T"), shortText(entry.text)}};
}
