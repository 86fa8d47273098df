#include "engine/DatabaseFile.h"

#include "platform/FileReader.h"

#include <QFile>
#include <QtEndian>

namespace DatabaseFile {

namespace {

// The header page begins with the page header (type, flags, ...: 16 bytes), then the page
// size and the on-disk structure version, in the byte order of the server that wrote it.
constexpr int HeaderBytes = 20;
constexpr quint8 HeaderPageType = 1;
constexpr quint16 FirebirdOdsFlag = 0x8000;

bool isPageSize(quint16 size)
{
    return size >= 1024 && size <= 32768 && (size & (size - 1)) == 0;
}

} // namespace

QString WhyNotADatabase(const QString &localPath)
{
    const FileKind kind = FileKindOf(localPath);
    if (kind == FileKind::Missing)
        return QStringLiteral("fajl ne postoji");
    // A FIFO would hold the copy for ever, a device never ends.
    if (kind != FileKind::Regular)
        return QStringLiteral("nije Firebird baza nego ") + FileKindText(kind);
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("ne može da se pročita (") + file.errorString() + QLatin1Char(')');
    const QByteArray head = file.read(HeaderBytes);
    if (head.size() < HeaderBytes)
        return QStringLiteral("nije Firebird baza (fajl je prekratak)");
    const auto *bytes = reinterpret_cast<const uchar *>(head.constData());
    const auto matches = [bytes](bool little) {
        const quint16 pageSize = little ? qFromLittleEndian<quint16>(bytes + 16) : qFromBigEndian<quint16>(bytes + 16);
        const quint16 ods = little ? qFromLittleEndian<quint16>(bytes + 18) : qFromBigEndian<quint16>(bytes + 18);
        return isPageSize(pageSize) && (ods & FirebirdOdsFlag) != 0;
    };
    if (bytes[0] != HeaderPageType || !(matches(true) || matches(false)))
        return QStringLiteral("nije Firebird baza (nema zaglavlje baze)");
    return QString();
}

} // namespace DatabaseFile
