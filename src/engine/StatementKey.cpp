/*
 * Builds the SHA-256 keys that name script statements, and walks the script view to list the
 * statements together with them. QueueOf goes over the view once for each kind, picks the key
 * function by that kind and expands trigger and procedure rows into the statements of their source
 * files. Nothing is kept between calls. Stored keys are matched against newly built ones, so
 * changing the material, its order or the separator would leave the stored ones matching nothing.
 */
#include "engine/StatementKey.h"

#include "script/ScriptFormat.h"
#include "script/ScriptView.h"
#include "script/SourceFile.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

namespace StatementKey {

namespace {

QString digest(const QString &material)
{
    return QString::fromLatin1(QCryptographicHash::hash(material.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Keeps neighbouring fields apart: without it, occurrence 1 of text "23" and occurrence 12 of text
// "3" would both hash "123".
const QChar kSep(0x1f);

} // namespace

QString ddl(const QDate &versionDate, const QString &version, const QString &text, int occurrence)
{
    return digest(QStringLiteral("ddl") + kSep + versionDate.toString(Qt::ISODate) + kSep + version + kSep
                  + QString::number(occurrence) + kSep + text);
}

QString source(int kind, const QString &file, int index, const QString &text)
{
    // The name is upper-cased, so a change in its case alone keeps the key; index counts from 0.
    return digest(QStringLiteral("src") + kSep + QString::number(kind) + kSep + file.toUpper() + kSep
                  + QString::number(index) + kSep + text);
}

QString call(const QString &text)
{
    return digest(QStringLiteral("call") + kSep + text);
}

QString program(const QString &text)
{
    return digest(QStringLiteral("prog") + kSep + text);
}

QList<Queued> QueueOf(const ScriptView &view, const QString &extFolder)
{
    QList<Queued> out;
    const int passes[] = {bkDdl, bkProcedure, bkTrigger, bkExecProcedure, bkExecProgram};
    for (int kind : passes) {
        QString version;
        QHash<QString, int> seen;     // DDL: occurrences of a text in its version
        QSet<QString> handled;        // the other kinds: once per database
        for (int r = 1; r < view.rowCount(); ++r) {
            const ScriptViewRow &row = view.row(r);
            // Data rows take their version number from the last group row above them, so the view
            // is read from the top.
            if (row.Level == ScriptView::VersionGroup) {
                version = view.cell(r, ScriptView::ColVerzija);
                continue;
            }
            if (row.Level != ScriptView::DataLevel || row.Akcija != kind || row.Text.isEmpty())
                continue;
            Queued q;
            q.kind = kind;
            q.versionDate = row.Date;
            q.version = version;
            if (kind == bkDdl) {
                // Counts from 1: the second identical text in one version gets n = 2, and so a key
                // of its own.
                const int n = ++seen[row.Date.toString(Qt::ISODate) + kSep + version + kSep + row.Text];
                q.key = ddl(row.Date, version, row.Text, n);
                q.text = row.Text;
                out << q;
                continue;
            }
            // The first row with this text gives the version and date; a later version that names
            // it again adds nothing.
            if (handled.contains(row.Text))
                continue;
            handled.insert(row.Text);
            if (kind == bkExecProcedure) {
                q.key = call(row.Text);
                q.text = row.Text;
                out << q;
            } else if (kind == bkExecProgram) {
                q.key = program(row.Text);
                q.text = row.Text;
                out << q;
            } else {
                const QString path = kind == bkTrigger ? TriggerSourcePath(extFolder, view.scriptChoice(), row.Text)
                                                       : ProcedureSourcePath(extFolder, row.Text);
                const QStringList statements = SplitSourceFile(path);
                for (int i = 0; i < statements.size(); ++i) {
                    Queued s = q;
                    s.key = source(kind, row.Text, i, statements.at(i));
                    s.text = statements.at(i);
                    out << s;
                }
            }
        }
    }
    return out;
}

} // namespace StatementKey
