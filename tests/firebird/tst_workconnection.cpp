#include "catalog/TIBAPI.h"
#include "catalog/fb/FbAttachment.h"
#include "catalog/fb/FbError.h"
#include "catalog/fb/FbServices.h"
#include "engine/WorkConnection.h"

#include "TestEnv.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <ibase.h>

#include <memory>

// A database that cannot be opened again: the server's codes reach whoever asks, so that a
// lost connection or a shut-down database is told apart from a failure of the script.
class TestWorkConnection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failedReopenKeepsTheCodes_data();
    void failedReopenKeepsTheCodes();
    void attachmentsOfAShutDownDatabaseKeepTheCodes();
    void aReopenThatSucceedsClearsTheError();

private:
    QString m_file;
    QString m_db;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWorkConnection::initTestCase()
{
    if (!TestEnv::firebirdAvailable())
        TRELVO_NO_FIREBIRD("the private Firebird server is not running (scripts/firebird.sh)");
}

void TestWorkConnection::init()
{
    QString base = TestEnv::firebirdDataDir();
    if (base.isEmpty())
        base = QDir::tempPath();
    m_dir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("tst_workconnection-XXXXXX")));
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    m_file = m_dir->filePath(QStringLiteral("firma.fdb"));
    m_db = TestEnv::firebirdServer() + QLatin1Char(':') + m_file;
    FbAttachment att;
    att.createDatabase(m_db, TestEnv::firebirdPassword());
    att.detach();
}

void TestWorkConnection::cleanup()
{
    try {
        FbServices services;
        services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
        services.bringOnline(m_file);
        services.detach();
    } catch (const FbError &) {
    }
    try {
        FbAttachment att;
        att.attach(m_db, TestEnv::firebirdPassword());
        att.dropDatabase();
    } catch (const FbError &) {
    }
    m_dir.reset();
}

void TestWorkConnection::failedReopenKeepsTheCodes_data()
{
    QTest::addColumn<bool>("shutDown");
    QTest::addColumn<qint64>("code");
    // Shut down for everyone: the open attachment is ended too.
    QTest::newRow("database shut down") << true << qint64(isc_shutdown);
    // The file is gone: no connection loss, but still the server's own code.
    QTest::newRow("database file gone") << false << qint64(isc_io_error);
}

void TestWorkConnection::failedReopenKeepsTheCodes()
{
    QFETCH(bool, shutDown);
    QFETCH(qint64, code);
    WorkConnection db;
    db.open(m_db, TestEnv::firebirdPassword());
    db.execute(QStringLiteral("CREATE TABLE T (ID INTEGER)"));
    db.commit();
    if (shutDown) {
        FbServices services;
        services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
        services.shutdown(m_file, FbServices::ShutdownMode::Full, 0);
        services.detach();
    } else {
        db.close();
        QVERIFY(QFile::rename(m_file, m_file + QStringLiteral(".aside")));
    }

    qint64 openCode = 0;
    try {
        db.reopen();
        QFAIL("reopened a database that cannot be opened");
    } catch (const FbError &e) {
        QVERIFY2(e.hasCode(code), qPrintable(e.text()));
        QCOMPARE(e.isConnectionLoss(), shutDown);
        openCode = e.gdsCode();
    }
    QVERIFY(!db.isOpen());
    // The statement after it is never sent, and says why with the same codes.
    try {
        db.executeAndCommit(QStringLiteral("INSERT INTO T (ID) VALUES (1)"), nullptr);
        QFAIL("a statement ran without a connection");
    } catch (const FbError &e) {
        QVERIFY2(e.hasCode(code), qPrintable(e.text()));
        QCOMPARE(e.gdsCode(), openCode);
        QCOMPARE(e.isConnectionLoss(), shutDown);
    }
    if (!shutDown)
        QVERIFY(QFile::rename(m_file + QStringLiteral(".aside"), m_file));
}

void TestWorkConnection::attachmentsOfAShutDownDatabaseKeepTheCodes()
{
    FbServices services;
    services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
    services.shutdown(m_file, FbServices::ShutdownMode::Full, 0);
    services.detach();
    TIBAPI api;
    try {
        api.CountAttachments(m_db, QStringLiteral("SYSDBA"), TestEnv::firebirdPassword());
        QFAIL("counted the attachments of a database shut down for everyone");
    } catch (const FbError &e) {
        QVERIFY2(e.isShutdown(), qPrintable(e.text()));
        QVERIFY2(!e.text().isEmpty(), "the client's text is kept");
    }
    // A wrong password: the login's code with the client's text.
    services.attach(TestEnv::firebirdServer(), TestEnv::firebirdPassword());
    services.bringOnline(m_file);
    services.detach();
    try {
        api.CountAttachments(m_db, QStringLiteral("SYSDBA"), TestEnv::firebirdPassword() + QStringLiteral("x"));
        QFAIL("attached with a wrong password");
    } catch (const FbError &e) {
        QVERIFY2(e.hasCode(isc_login), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("user name and password")), qPrintable(e.text()));
    }
}

void TestWorkConnection::aReopenThatSucceedsClearsTheError()
{
    WorkConnection db;
    db.open(m_db, TestEnv::firebirdPassword());
    db.close();
    QVERIFY(QFile::rename(m_file, m_file + QStringLiteral(".aside")));
    QVERIFY_THROWS_EXCEPTION(FbError, db.reopen());
    QVERIFY(QFile::rename(m_file + QStringLiteral(".aside"), m_file));
    db.reopen();
    db.executeAndCommit(QStringLiteral("CREATE TABLE U (ID INTEGER)"), nullptr);
    QVERIFY(db.isOpen());
}

QTEST_GUILESS_MAIN(TestWorkConnection)
#include "tst_workconnection.moc"
