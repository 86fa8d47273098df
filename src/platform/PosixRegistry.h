#pragma once

#include "platform/Registry.h"

// The registry on systems without one: each root is a JSON file, "registry.json", in a
// folder of its own:
//   CurrentUser   $TRELVO_REGISTRY_USER_DIR, else $XDG_CONFIG_HOME/DRAVIX Computers
//                 (XDG_CONFIG_HOME defaults to ~/.config)
//   LocalMachine  $TRELVO_REGISTRY_MACHINE_DIR, else /etc/xdg/DRAVIX Computers
// The file maps each key to an object of value name -> text:
//   { "Software\\DRAVIX Computers": { "server_name": "SRV1" } }
// The file holds the text; the terminating zero the registry stores is added on reading.
// Keys and value names are matched without regard to case and the spelling first written
// is kept. The file is read on every call, so other processes' writes are seen, and
// replaced atomically on every write. A file that is not valid JSON reads as empty and is
// never overwritten: writes to it fail.
class PosixRegistry : public Registry
{
public:
    PosixRegistry();

    QString readData(Root root, const QString &key, const QString &name) const override;
    bool writeString(Root root, const QString &key, const QString &name,
                     const QString &text) override;

    // Redirects a root's store to another folder (tests, the demo).
    void setStoreFolder(Root root, const QString &folder);
    QString storeFolder(Root root) const;
    QString storeFile(Root root) const;

    static QString defaultStoreFolder(Root root);

private:
    QString m_userFolder;
    QString m_machineFolder;
};
