#include "engine/DatabaseShape.h"

#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbStatement.h"
#include "catalog/fb/FbTransaction.h"
#include "results/OneLine.h"

namespace {

int count(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toInt(-1);
}

DatabaseShape readOn(FbAttachment &a)
{
    DatabaseShape shape;
    FbTransaction tr(a);
    FbStatement q(a);
    q.open(tr, QStringLiteral("select "
                              "(select count(*) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0), "
                              "(select count(*) from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0), "
                              "(select count(*) from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0) "
                              "from RDB$DATABASE"));
    if (q.next()) {
        shape.tables = q.value(0).toInt();
        shape.procedures = q.value(1).toInt();
        shape.triggers = q.value(2).toInt();
    }
    q.close();
    tr.commit();
    return shape;
}

int shutdownModeOn(FbAttachment &a)
{
    int mode = 0;
    FbTransaction tr(a);
    FbStatement q(a);
    q.open(tr, QStringLiteral("select MON$SHUTDOWN_MODE from MON$DATABASE"));
    if (q.next())
        mode = q.value(0).toInt();
    q.close();
    tr.commit();
    return mode;
}

} // namespace

QJsonObject DatabaseShape::toJson() const
{
    return QJsonObject{{QStringLiteral("tables"), tables},
                       {QStringLiteral("procedures"), procedures},
                       {QStringLiteral("triggers"), triggers}};
}

DatabaseShape DatabaseShape::fromJson(const QJsonObject &o)
{
    DatabaseShape shape;
    shape.tables = count(o, "tables");
    shape.procedures = count(o, "procedures");
    shape.triggers = count(o, "triggers");
    return shape;
}

DatabaseShape DatabaseShape::Read(const QString &connection, const QString &password)
{
    FbAttachment a;
    a.attach(connection, password);
    const DatabaseShape shape = readOn(a);
    a.detach();
    return shape;
}

int DatabaseShape::ShutdownMode(const QString &connection, const QString &password)
{
    FbAttachment a;
    a.attach(connection, password);
    const int mode = shutdownModeOn(a);
    a.detach();
    return mode;
}

DatabaseShape::Judgement DatabaseShape::Judge(const QString &connection, const QString &password,
                                              const DatabaseShape &before)
{
    Judgement j;
    try {
        FbAttachment a;
        a.attach(connection, password);
        // A restore keeps the database shut down until its very last step.
        if (shutdownModeOn(a) != 0) {
            j.why = QStringLiteral("baza je u shutdown modu u kome je ostavlja nedovršen restore");
            return j;
        }
        const DatabaseShape now = readOn(a);
        a.detach();
        if (before.known()
            && (now.tables < before.tables || now.procedures < before.procedures || now.triggers < before.triggers)) {
            j.why = QStringLiteral("u bazi je tabela %1 od %2, procedura %3 od %4, triggera %5 od %6")
                        .arg(now.tables)
                        .arg(before.tables)
                        .arg(now.procedures)
                        .arg(before.procedures)
                        .arg(now.triggers)
                        .arg(before.triggers);
            return j;
        }
        j.whole = true;
    } catch (const FbError &e) {
        j.why = (e.isShutdown() ? QStringLiteral("baza je u shutdown modu: ")
                                : QStringLiteral("baza se ne može otvoriti: "))
            + OneLine(e.text());
    }
    return j;
}
