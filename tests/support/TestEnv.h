#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

// Where the private Firebird server is, as scripts/firebird.sh publishes it.
namespace TestEnv {
QString firebirdServer();   // TRELVO_FB_SERVER, e.g. "localhost/3057"
QString firebirdPassword(); // TRELVO_FB_PASSWORD
QString firebirdDataDir();  // TRELVO_FB_DATA: a folder the server may create databases in
QString firebirdRoot();     // TRELVO_FB_ROOT: the instance's root folder (its FIREBIRD)
bool firebirdAvailable();
// A missing server fails the test instead of skipping it: scripts/test.sh (and so CI)
// starts the server and sets TRELVO_FB_REQUIRED, so a suite that reached no server is not
// green. A plain ctest without the server's variables still skips.
bool firebirdRequired();
QString testData(const QString &relative); // a file under tests/data

// One run of the built trelvo-cli; exitCode -1 when it did not finish normally.
struct CliRun {
    int exitCode = -1;
    bool timedOut = false; // killed at the deadline
    QByteArray out;
    QByteArray err;
};
CliRun runCli(const QStringList &args, const QString &workingFolder);

struct CliInput {
    QByteArray input;            // written to standard input, which is then closed
    QString inputFile;           // or standard input from this file (e.g. /dev/null)
    QStringList environment;     // extra NAME=value entries
    int deadlineMs = 20000;      // the program is killed when it runs longer
};
CliRun runCli(const QStringList &args, const QString &workingFolder, const CliInput &how);
// The same with these variables ("NAME=value") added to the environment.
CliRun runCli(const QStringList &args, const QString &workingFolder, const QStringList &environment);

// Stops and starts the private server with scripts/firebird.sh, as tests that stop or
// kill it leave it for the next one.
void restartPrivateServer();
}

// In initTestCase of a test that needs the private server and does not find it.
#define TRELVO_NO_FIREBIRD(message)                                                           \
    do {                                                                                      \
        if (TestEnv::firebirdRequired())                                                      \
            QFAIL(message);                                                                   \
        QSKIP(message);                                                                       \
    } while (false)
