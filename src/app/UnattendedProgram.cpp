#include "app/UnattendedProgram.h"

#include "app/AppLocations.h"
#include "app/MainState.h"
#include "app/QtSerbianTexts.h"
#include "app/SettingsStore.h"
#include "app/UnattendedRun.h"
#include "catalog/FirebirdServerControl.h"
#include "catalog/fb/FbClient.h"
#include "engine/CancellableCall.h"
#include "platform/CompanionNotifier.h"
#include "platform/DisplayPlatform.h"
#ifndef Q_OS_WIN
#include "platform/PosixRegistry.h"
#endif
#include "platform/Registry.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

class UnseenProgressDisplay : public ProgressDisplay
{
public:
    void showState(const ProgressState &) override {}
    StopChoice askStopLevel() override { return scCancel; }
};

QtMessageHandler g_qtHandler = nullptr;

// Qt's notice of the runtime folder a session nobody is logged into lacks says nothing a
// person or a log collector following standard error could use.
void quietMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg && DisplayPlatform::IsOffscreenNoise(message))
        return;
    if (g_qtHandler)
        g_qtHandler(type, context, message);
}

} // namespace

ProgressDisplayFactory UnattendedProgram::UnseenProgress()
{
    return [](std::function<void()>) -> std::unique_ptr<ProgressDisplay> {
        return std::make_unique<UnseenProgressDisplay>();
    };
}

std::unique_ptr<Registry> UnattendedProgram::OpenRegistry(const AppLocations &where)
{
    std::unique_ptr<Registry> registry = Registry::createNative();
#ifndef Q_OS_WIN
    // The variable wins: tests and the fleet's hosts point the registry elsewhere.
    if (auto *posix = dynamic_cast<PosixRegistry *>(registry.get());
        posix && !where.registryUserFolder.isEmpty() && qEnvironmentVariableIsEmpty("TRELVO_REGISTRY_USER_DIR"))
        posix->setStoreFolder(Registry::CurrentUser, where.registryUserFolder);
#else
    Q_UNUSED(where);
#endif
    return registry;
}

void UnattendedProgram::PrepareFolders(const AppLocations &where)
{
    if (where.mode != AppLocations::Mode::Program)
        QDir().mkpath(QFileInfo(where.settingsFile).absolutePath());
}

QString UnattendedProgram::ReportFileProblem(const QString &file)
{
    const QFileInfo report(file);
    if (!report.isDir() && report.absoluteDir().exists())
        return QString();
    return QStringLiteral("izveštaj ne može da se upiše u %1: %2")
        .arg(file, report.isDir() ? QStringLiteral("to je direktorijum") : QStringLiteral("direktorijum ne postoji"));
}

UnattendedProgram::Outcome UnattendedProgram::RunOn(MainState &state, CompanionNotifier &notifier,
                                                    const std::function<bool()> &terminating)
{
    Outcome outcome;
    outcome.status = UnattendedRun::ExitNothingUpdated;
    if (!state.AutoMode || (terminating && terminating()))
        return outcome;
    UnattendedRun run(state, notifier);
    run.setTerminationCheck(terminating);
    outcome.status = run.Run();
    outcome.endedOnScriptErrors = run.endedOnScriptErrors();
    return outcome;
}

int UnattendedProgram::Run(const QString &switchText, const QString &reportFile, const AppLocations &where)
{
    g_qtHandler = qInstallMessageHandler(quietMessages);
    // Qt's file errors in the log and on standard error speak the program's language.
    QtSerbianTexts qtTexts;
    QCoreApplication::installTranslator(&qtTexts);
    PrepareFolders(where);
    const std::unique_ptr<Registry> registry = OpenRegistry(where);
    SettingsStore settings(where.settingsFile, where.logFolder);
    CompanionNotifier notifier;
    // Nobody to ask: every box becomes a log row and a standard-error line.
    MainState state(*registry, settings, notifier, nullptr);
    state.setPump([] { QCoreApplication::processEvents(); });
    const auto terminating = [] { return TerminationSignals::requested(); };
    state.setTerminationCheck(terminating);
    state.setProgressDisplayFactory(UnseenProgress());
    state.setServerControl(FirebirdServerControl::createNative(*registry, state.op()));
    state.runReport().setReportFile(reportFile);
    // Our handlers after the client's own, which would end every attachment on a signal.
    FbClient::Initialize();
    TerminationSignals::install();

    state.Create(switchText);
    const Outcome outcome = RunOn(state, notifier, terminating);
    // What the window's close does: nothing is written unattended, the lists are freed.
    state.SaveSettings();
    state.lists().FreeCommandLists();
    // Before the state's destructors, which would wait on a call left in the client.
    return EndProcess(outcome.status);
}

int UnattendedProgram::EndProcess(int status)
{
    if (CancellableCall::LeftBehind() > 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
