#pragma once

#include "app/MainState.h"
#include "app/SettingsStore.h"
#include "platform/PosixRegistry.h"

#include "RecordingNotifier.h"
#include "RecordingOperator.h"

#include <QTemporaryDir>

#include <memory>

// The main state on a registry and settings file of its own; the registry names the server
// and holds its password.
struct StateHarness {
    QTemporaryDir dir;
    PosixRegistry registry;
    std::unique_ptr<SettingsStore> settings;
    RecordingNotifier notifier;
    RecordingOperator op;
    std::unique_ptr<MainState> state;

    StateHarness(const QString &serverName, const QString &password);
    MainState &s() { return *state; }
};
