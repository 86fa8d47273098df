#include "platform/FileCopy.h"
#include "platform/FileCopySystem.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {

// The system's own calls with one fault put in: the nth call of one kind fails, or does
// less than asked (Short), or is the last that does anything (NothingMore). Every handle given out is tracked, so a test sees that none stays open.
class FaultySystem : public FileCopySystem
{
public:
    enum Call { None, KernelCopy, Read, Write, Flush, Close, Replace, CreateTemp };
    enum How { Fails, Short, NothingMore };

    FaultySystem(Call call, How how, int nth, int error, bool kernel)
        : m_call(call), m_how(how), m_nth(nth), m_error(error), m_kernel(kernel)
    {
    }

    int openRead(const QString &path, Handle &handle, qint64 &size, bool &regular) override
    {
        const int err = sys().openRead(path, handle, size, regular);
        if (!err)
            open << handle;
        return err;
    }
    int createTemp(const QString &target, Handle &handle, QString &tempPath) override
    {
        if (hit(CreateTemp))
            return m_error;
        const int err = sys().createTemp(target, handle, tempPath);
        if (!err)
            open << handle;
        return err;
    }
    int kernelCopy(Handle in, Handle out, qint64 max, qint64 &copied) override
    {
        if (!m_kernel)
            return KernelCopyUnavailable;
        if (hit(KernelCopy))
            return m_error;
        return sys().kernelCopy(in, out, max, copied);
    }
    int read(Handle in, char *buffer, qint64 max, qint64 &got) override
    {
        if (m_ended) {
            got = 0;
            return 0;
        }
        if (hit(Read)) {
            if (m_how == Fails)
                return m_error;
            if (m_how == NothingMore) {
                // The file ends here, before the size it had.
                m_ended = true;
                got = 0;
                return 0;
            }
            return sys().read(in, buffer, qMax<qint64>(1, max / 3), got);
        }
        return sys().read(in, buffer, max, got);
    }
    int write(Handle out, const char *data, qint64 size, qint64 &written) override
    {
        if (m_full) {
            written = 0;
            return 0;
        }
        if (hit(Write)) {
            if (m_how == Fails)
                return m_error;
            // Half of it; with NothingMore the disk then takes no more.
            m_full = m_how == NothingMore;
            return sys().write(out, data, qMax<qint64>(1, size / 2), written);
        }
        return sys().write(out, data, size, written);
    }
    void copyAttributes(Handle source, Handle out, const QString &attributesFrom) override
    {
        sys().copyAttributes(source, out, attributesFrom);
    }
    int flush(Handle out) override
    {
        if (hit(Flush))
            return m_error;
        return sys().flush(out);
    }
    int close(Handle handle) override
    {
        open.remove(handle);
        const int err = sys().close(handle);
        // The handle is gone all the same, as with a real failed close.
        return hit(Close) ? m_error : err;
    }
    int replace(const QString &from, const QString &to) override
    {
        if (hit(Replace))
            return m_error;
        return sys().replace(from, to);
    }
    void syncFolder(const QString &folder) override { sys().syncFolder(folder); }
    int remove(const QString &path) override { return sys().remove(path); }

    QSet<Handle> open;

private:
    static FileCopySystem &sys() { return FileCopySystem::native(); }
    bool hit(Call call)
    {
        return ++m_calls[call] == m_nth && call == m_call;
    }

    Call m_call;
    How m_how;
    int m_nth;
    int m_error;
    bool m_kernel;
    bool m_ended = false;
    bool m_full = false;
    QHash<Call, int> m_calls;
};

QByteArray pattern(qint64 size)
{
    QByteArray data(int(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        data[int(i)] = char((i * 131 + i / 4096) & 0xff);
    return data;
}

void writeBytes(const QString &file, const QByteArray &data)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), qint64(data.size()));
}

QByteArray readBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

Q_DECLARE_METATYPE(FaultySystem::Call)
Q_DECLARE_METATYPE(FaultySystem::How)

// The one copy algorithm of every system, with a fault at each of its system calls: a
// copy that fails says which file and why, leaves the target as it was and leaves no file
// of its own behind; one that only meets short reads and writes copies every byte.
class TestFileCopy : public QObject
{
    Q_OBJECT
private slots:
    void faultAtEachStep_data();
    void faultAtEachStep();
    void replacedCopyIsKeptUntilTheNewOneIsWhole_data();
    void replacedCopyIsKeptUntilTheNewOneIsWhole();
};

void TestFileCopy::faultAtEachStep_data()
{
    QTest::addColumn<FaultySystem::Call>("call");
    QTest::addColumn<FaultySystem::How>("how");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("kernel");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("named");   // "source" or "target"
    QTest::addColumn<QString>("reason");  // after the file name

    using F = FaultySystem;
    const QString disk = QStringLiteral("nema dovoljno prostora na disku");
    const QString io = FileCopy::reasonText(EIO);
    QTest::newRow("failed read") << F::Read << F::Fails << 2 << EIO << false << false << "source" << io;
    QTest::newRow("source ends before its size")
        << F::Read << F::NothingMore << 2 << 0 << false << false << "source"
        << QStringLiteral("fajl je pročitan samo delom (1048576 od 3145739 bajtova)");
    QTest::newRow("failed write") << F::Write << F::Fails << 2 << ENOSPC << false << false << "target" << disk;
    QTest::newRow("short write, then no room")
        << F::Write << F::NothingMore << 2 << 0 << false << false << "target" << disk;
    QTest::newRow("failed kernel copy") << F::KernelCopy << F::Fails << 1 << EIO << true << false << "source" << io;
    QTest::newRow("kernel copy into a full disk")
        << F::KernelCopy << F::Fails << 1 << ENOSPC << true << false << "target" << disk;
    QTest::newRow("no temp file") << F::CreateTemp << F::Fails << 1 << EACCES << false << false << "target"
                                  << QStringLiteral("nema dozvole za pristup");
    QTest::newRow("failed flush") << F::Flush << F::Fails << 1 << EIO << false << false << "target" << io;
    QTest::newRow("failed close") << F::Close << F::Fails << 1 << EIO << false << false << "target" << io;
    QTest::newRow("failed rename") << F::Replace << F::Fails << 1 << EXDEV << false << false << "target"
                                   << FileCopy::reasonText(EXDEV);
    // Reads and writes that do less than asked are part of the job, not a failure.
    QTest::newRow("short read") << F::Read << F::Short << 2 << 0 << false << true << "" << "";
    QTest::newRow("short write") << F::Write << F::Short << 2 << 0 << false << true << "" << "";
    QTest::newRow("in the kernel") << F::None << F::Fails << 0 << 0 << true << true << "" << "";
}

void TestFileCopy::faultAtEachStep()
{
    QFETCH(FaultySystem::Call, call);
    QFETCH(FaultySystem::How, how);
    QFETCH(int, nth);
    QFETCH(int, error);
    QFETCH(bool, kernel);
    QFETCH(bool, ok);
    QFETCH(QString, named);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("a.fdb"));
    const QString target = dir.filePath(QStringLiteral("a.fdb_updcopy"));
    // Three buffers and a bit, so that a fault can fall in the middle.
    const QByteArray data = pattern(3 * 1024 * 1024 + 11);
    writeBytes(source, data);
    writeBytes(target, QByteArray("the copy of an earlier run"));

    FaultySystem system(call, how, nth, error, kernel);
    QList<qint64> copied;
    const FileCopy::Result r = FileCopy::copy(source, target, [&](qint64, qint64 n, FileCopy::Reason) { copied << n; },
                                              QString(), system);

    QVERIFY(system.open.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("a.fdb"), QStringLiteral("a.fdb_updcopy")}));
    QCOMPARE(readBytes(source), data);
    if (ok) {
        QVERIFY2(r.ok, qPrintable(r.reason));
        QCOMPARE(readBytes(target), data);
        QCOMPARE(copied.last(), qint64(data.size()));
        return;
    }
    QVERIFY(!r.ok);
    QVERIFY(r.errorCode != 0);
    QCOMPARE(r.reason, (named == QLatin1String("source") ? source : target) + QStringLiteral(": ") + reason);
    QCOMPARE(readBytes(target), QByteArray("the copy of an earlier run"));
}

void TestFileCopy::replacedCopyIsKeptUntilTheNewOneIsWhole_data()
{
    QTest::addColumn<bool>("previous");   // a copy of an earlier run at the target
    QTest::addColumn<bool>("leftover");   // a file aside that a copy cut off left
    QTest::addColumn<FaultySystem::Call>("call");
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("target"); // what the target holds after: new, old, leftover, or "" (missing)
    QTest::addColumn<QString>("aside");  // what lies aside after: old, leftover, or "" (nothing)

    using F = FaultySystem;
    QTest::newRow("whole: the old copy aside") << true << false << F::None << 0 << 0 << true << "new" << "old";
    QTest::newRow("first copy: nothing aside") << false << false << F::None << 0 << 0 << true << "new" << "";
    QTest::newRow("write fails in the middle") << true << false << F::Write << 2 << ENOSPC << false << "old" << "";
    QTest::newRow("read fails in the middle") << true << false << F::Read << 2 << EIO << false << "old" << "";
    QTest::newRow("flush fails") << true << false << F::Flush << 1 << EIO << false << "old" << "";
    QTest::newRow("old copy cannot be set aside") << true << false << F::Replace << 1 << EACCES << false << "old" << "";
    // Set aside, then the new one cannot take the name: the old one gets it back.
    QTest::newRow("new copy cannot take the name") << true << false << F::Replace << 2 << EXDEV << false << "old" << "";
    // A copy cut off between setting aside and placing: the file aside is the only old copy.
    QTest::newRow("cut off before: the old copy comes back")
        << false << true << F::None << 0 << 0 << true << "new" << "leftover";
    QTest::newRow("cut off before, then a failure in the middle")
        << false << true << F::Write << 2 << ENOSPC << false << "leftover" << "";
    QTest::newRow("cut off before, and it cannot come back")
        << false << true << F::Replace << 1 << EACCES << false << "" << "leftover";
    // The target there, the file aside is stale.
    QTest::newRow("stale file aside") << true << true << F::None << 0 << 0 << true << "new" << "old";
}

void TestFileCopy::replacedCopyIsKeptUntilTheNewOneIsWhole()
{
    QFETCH(bool, previous);
    QFETCH(bool, leftover);
    QFETCH(FaultySystem::Call, call);
    QFETCH(int, nth);
    QFETCH(int, error);
    QFETCH(bool, ok);
    QFETCH(QString, target);
    QFETCH(QString, aside);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sourceFile = dir.filePath(QStringLiteral("a.fdb"));
    const QString targetFile = dir.filePath(QStringLiteral("a.fdb_updcopy"));
    const QString asideFile = dir.filePath(QStringLiteral("a.fdb_updcopy.old"));
    const QHash<QString, QByteArray> contents{{QStringLiteral("new"), pattern(3 * 1024 * 1024 + 11)},
                                              {QStringLiteral("old"), QByteArray("the copy of an earlier run")},
                                              {QStringLiteral("leftover"), QByteArray("set aside by a cut-off copy")}};
    writeBytes(sourceFile, contents[QStringLiteral("new")]);
    if (previous)
        writeBytes(targetFile, contents[QStringLiteral("old")]);
    if (leftover)
        writeBytes(asideFile, contents[QStringLiteral("leftover")]);

    FaultySystem system(call, FaultySystem::Fails, nth, error, false);
    const FileCopy::Result r = FileCopy::copyKeepingReplaced(sourceFile, targetFile, asideFile, {}, system);

    QCOMPARE(r.ok, ok);
    QVERIFY(system.open.isEmpty());
    // Nothing half made stays, and no third file.
    QStringList files{QStringLiteral("a.fdb")};
    if (!target.isEmpty())
        files << QStringLiteral("a.fdb_updcopy");
    if (!aside.isEmpty())
        files << QStringLiteral("a.fdb_updcopy.old");
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), files);
    if (!target.isEmpty())
        QCOMPARE(readBytes(targetFile), contents[target]);
    if (!aside.isEmpty())
        QCOMPARE(readBytes(asideFile), contents[aside]);
    // Only the file a whole copy replaced is handed over for removal.
    QCOMPARE(r.replaced, ok && !aside.isEmpty() ? asideFile : QString());
}

QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
