#include "app/AppLocations.h"
#include "app/CommandLine.h"
#include "app/MainState.h"
#include "app/QtSerbianTexts.h"
#include "app/SettingsStore.h"
#include "app/ui/MainController.h"
#include "app/ui/TMainForm.h"
#include "app/ui/WindowActivity.h"
#include "catalog/fb/FbClient.h"
#include "engine/CancellableCall.h"
#include "platform/CompanionNotifier.h"
#include "platform/DisplayPlatform.h"
#ifndef Q_OS_WIN
#include "platform/PosixRegistry.h"
#endif
#include "platform/Registry.h"
#include "platform/TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QtMessageHandler g_qtHandler = nullptr;

void headlessMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg && DisplayPlatform::IsOffscreenNoise(message))
        return;
    if (g_qtHandler)
        g_qtHandler(type, context, message);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList rawArgs;
    for (int i = 1; i < argc; ++i)
        rawArgs << QString::fromLocal8Bit(argv[i]);
    // Our own options first: --version needs no display, and a bad option starts nothing.
    const ProgramOptions options = ExtractProgramOptions(rawArgs);
    if (!options.Error.isEmpty()) {
        std::fprintf(stderr, "trelvo: %s\nupotreba: trelvo [-A -D folder [--report FAJL.json]] [--location program|user|system] [--version]\n",
                     options.Error.toLocal8Bit().constData());
        return 2;
    }
    if (options.Version) {
        std::printf("trelvo %s\n", TRELVO_VERSION);
        return 0;
    }
    if (options.ReportFile) {
        // Found out now, not after the whole update.
        const QFileInfo report(*options.ReportFile);
        if (report.isDir() || !report.absoluteDir().exists()) {
            std::fprintf(stderr, "trelvo: izveštaj ne može da se upiše u %s: %s\n",
                         options.ReportFile->toLocal8Bit().constData(),
                         report.isDir() ? "to je direktorijum" : "direktorijum ne postoji");
            return 2;
        }
    }
    rawArgs = options.Arguments;

    // Without a display an unattended run still works, on Qt's offscreen platform. A window
    // nobody can see would wait for ever, so an interactive start is refused there.
    const QByteArray platform = DisplayPlatform::ChoosePlatform(DisplayPlatform::Environment::current());
    if (!platform.isEmpty() && !ParseCommandLine(SwitchTextFromArguments(rawArgs)).AutoMode) {
        std::fputs("trelvo: nema ekrana (DISPLAY ni WAYLAND_DISPLAY nije postavljen); "
                   "bez ekrana program radi samo automatski (-A -D folder)\n",
                   stderr);
        return 2;
    }
    static char platformOption[] = "-platform";
    std::vector<char *> qtArgs(argv, argv + argc);
    if (!platform.isEmpty()) {
        g_qtHandler = qInstallMessageHandler(headlessMessages);
        static QByteArray platformName = platform;
        qtArgs.push_back(platformOption);
        qtArgs.push_back(platformName.data());
    }
    qtArgs.push_back(nullptr);
    int qtArgc = int(qtArgs.size()) - 1;

    QApplication app(qtArgc, qtArgs.data());
    // Qt's own dialogs and buttons speak the window's language.
    QtSerbianTexts qtTexts;
    QCoreApplication::installTranslator(&qtTexts);
    QApplication::setApplicationName(QStringLiteral("Trelvo"));
    QApplication::setApplicationVersion(QStringLiteral(TRELVO_VERSION));
    WindowActivity windowActivity;
    windowActivity.watchIfAsked();

    QString locationError;
    const AppLocations where = AppLocations::choose(options.Location.value_or(QString()),
                                                    QCoreApplication::applicationFilePath(),
                                                    AppLocations::Environment::current(), &locationError);
    if (!locationError.isEmpty()) {
        std::fprintf(stderr, "trelvo: %s\n", locationError.toLocal8Bit().constData());
        return 2;
    }
    if (where.mode != AppLocations::Mode::Program)
        QDir().mkpath(QFileInfo(where.settingsFile).absolutePath());

    std::unique_ptr<Registry> registry = Registry::createNative();
#ifndef Q_OS_WIN
    if (auto *posix = dynamic_cast<PosixRegistry *>(registry.get());
        posix && !where.registryUserFolder.isEmpty() && qEnvironmentVariableIsEmpty("TRELVO_REGISTRY_USER_DIR"))
        posix->setStoreFolder(Registry::CurrentUser, where.registryUserFolder);
#endif
    SettingsStore settings(where.settingsFile, where.logFolder);
    CompanionNotifier notifier;
    MainController controller(*registry, settings, notifier);
    controller.state().runReport().setReportFile(options.ReportFile.value_or(QString()));
    // Our handlers after the client's own, which would end every attachment on a signal.
    FbClient::Initialize();
    controller.watchTerminationSignals(TerminationSignals::install());

    // Qt has taken its own options (-platform, -style, ...) out of these.
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    controller.create(SwitchTextFromArguments(ExtractProgramOptions(args).Arguments));
    // A window shown ends the program when it closes; without one the controller says so.
    QObject::connect(&controller, &MainController::closedWithoutWindow, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    controller.start();
    const int result = app.exec();
    windowActivity.report();
    // Unattended, the status tells the outcome (0 done, 1 failures remain, 2 nothing updated).
    const int status = controller.state().AutoMode ? controller.exitStatus() : result;
    if (CancellableCall::LeftBehind() > 0) {
        // A call to a server that does not answer is still inside the client library: the
        // destructors and the client's own shutdown at the exit would wait on it, or pull
        // its state from under it. Everything the run writes is written by now.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
