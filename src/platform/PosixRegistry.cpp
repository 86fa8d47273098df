#include "platform/PosixRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

#include <optional>

namespace {

const char kMaker[] = "DRAVIX Computers";
const char kFileName[] = "registry.json";

// "\Software\\DRAVIX Computers\" and "Software\DRAVIX Computers" name the same key.
QString normalizedKey(const QString &key)
{
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// The spelling under which obj holds a member matching wanted without regard to case.
std::optional<QString> findMember(const QJsonObject &obj, const QString &wanted)
{
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (it.key().compare(wanted, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return std::nullopt;
}

std::optional<QString> findKey(const QJsonObject &root, const QString &key)
{
    const QString wanted = normalizedKey(key);
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (normalizedKey(it.key()).compare(wanted, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return std::nullopt;
}

enum class LoadResult { Loaded, Missing, Damaged };

LoadResult loadStore(const QString &path, QJsonObject &out)
{
    QFile f(path);
    if (!f.exists())
        return LoadResult::Missing;
    if (!f.open(QIODevice::ReadOnly))
        return LoadResult::Damaged;
    const QByteArray bytes = f.readAll();
    if (bytes.trimmed().isEmpty())
        return LoadResult::Missing;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return LoadResult::Damaged;
    out = doc.object();
    return LoadResult::Loaded;
}

} // namespace

PosixRegistry::PosixRegistry()
    : m_userFolder(defaultStoreFolder(CurrentUser)),
      m_machineFolder(defaultStoreFolder(LocalMachine))
{
}

QString PosixRegistry::defaultStoreFolder(Root root)
{
    if (root == CurrentUser) {
        const QString env = qEnvironmentVariable("TRELVO_REGISTRY_USER_DIR");
        if (!env.isEmpty())
            return env;
        QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + QLatin1String("/.config");
        return base + QLatin1Char('/') + QLatin1String(kMaker);
    }
    const QString env = qEnvironmentVariable("TRELVO_REGISTRY_MACHINE_DIR");
    if (!env.isEmpty())
        return env;
    return QLatin1String("/etc/xdg/") + QLatin1String(kMaker);
}

void PosixRegistry::setStoreFolder(Root root, const QString &folder)
{
    (root == CurrentUser ? m_userFolder : m_machineFolder) = folder;
}

QString PosixRegistry::storeFolder(Root root) const
{
    return root == CurrentUser ? m_userFolder : m_machineFolder;
}

QString PosixRegistry::storeFile(Root root) const
{
    return QDir(storeFolder(root)).filePath(QLatin1String(kFileName));
}

QString PosixRegistry::readData(Root root, const QString &key, const QString &name) const
{
    QJsonObject store;
    if (loadStore(storeFile(root), store) != LoadResult::Loaded)
        return QString();
    const std::optional<QString> keyName = findKey(store, key);
    if (!keyName)
        return QString();
    const QJsonObject values = store.value(*keyName).toObject();
    const std::optional<QString> valueName = findMember(values, name);
    if (!valueName)
        return QString();
    const QJsonValue v = values.value(*valueName);
    if (!v.isString())
        return QString();
    return v.toString() + QChar(u'\0');
}

bool PosixRegistry::writeString(Root root, const QString &key, const QString &name,
                                const QString &text)
{
    const QString path = storeFile(root);
    QJsonObject store;
    if (loadStore(path, store) == LoadResult::Damaged)
        return false;
    if (normalizedKey(key).isEmpty())
        return false;

    const QString keyName = findKey(store, key).value_or(normalizedKey(key));
    QJsonObject values = store.value(keyName).toObject();
    const QString valueName = findMember(values, name).value_or(name);
    values.insert(valueName, text);
    store.insert(keyName, values);

    if (!QDir().mkpath(storeFolder(root)))
        return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QJsonDocument(store).toJson(QJsonDocument::Indented));
    return out.commit();
}
