#include "TestEnv.h"

#include <QDir>

namespace TestEnv {
QString firebirdServer() { return qEnvironmentVariable("TRELVO_FB_SERVER"); }
QString firebirdPassword() { return qEnvironmentVariable("TRELVO_FB_PASSWORD"); }
QString firebirdDataDir() { return qEnvironmentVariable("TRELVO_FB_DATA"); }
bool firebirdAvailable() { return !firebirdServer().isEmpty(); }
QString testData(const QString &relative)
{
    return QDir(QStringLiteral(TRELVO_TEST_DATA)).filePath(relative);
}
}
