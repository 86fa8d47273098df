#include "app/AppLocations.h"
#include "app/CommandLine.h"
#include "app/MainState.h"
#include "app/QtSerbianTexts.h"
#include "app/SettingsStore.h"
#include "app/UnattendedProgram.h"
#include "app/ui/MainController.h"
#include "app/ui/TMainForm.h"
#include "app/ui/WindowActivity.h"
#include "catalog/fb/FbClient.h"
#include "platform/CompanionNotifier.h"
#include "platform/DisplayPlatform.h"
#include "platform/Registry.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

#include <cstdio>
#include <optional>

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
        const QString problem = UnattendedProgram::ReportFileProblem(*options.ReportFile);
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "trelvo: %s\n", problem.toLocal8Bit().constData());
            return 2;
        }
    }
    rawArgs = options.Arguments;
    const bool autoMode = ParseCommandLine(SwitchTextFromArguments(rawArgs)).AutoMode;

    // A window nobody can see would wait for ever, so without a display an interactive
    // start is refused.
    const DisplayPlatform::Environment display = DisplayPlatform::Environment::current();
    const QByteArray platform = DisplayPlatform::ChoosePlatform(display);
    if (!platform.isEmpty() && !autoMode) {
        std::fputs("trelvo: nema ekrana (DISPLAY ni WAYLAND_DISPLAY nije postavljen); "
                   "bez ekrana program radi samo automatski (-A -D folder)\n",
                   stderr);
        return 2;
    }
    // The program's locations, once an application object knows the program's path.
    const auto chooseLocations = [&options]() -> std::optional<AppLocations> {
        QString locationError;
        const AppLocations where = AppLocations::choose(options.Location.value_or(QString()),
                                                        QCoreApplication::applicationFilePath(),
                                                        AppLocations::Environment::current(), &locationError);
        if (!locationError.isEmpty()) {
            std::fprintf(stderr, "trelvo: %s\n", locationError.toLocal8Bit().constData());
            return std::nullopt;
        }
        return where;
    };
    // Unattended where no window could be seen: the program of trelvo-cli update, without
    // a window system at all (laying out and painting windows nobody sees would cost the
    // run most of its own CPU).
    if (autoMode
        && !DisplayPlatform::ShowsWindows(QString::fromLocal8Bit(platform.isEmpty() ? display.qpaPlatform : platform))) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Trelvo"));
        QCoreApplication::setApplicationVersion(QStringLiteral(TRELVO_VERSION));
        const std::optional<AppLocations> where = chooseLocations();
        if (!where)
            return 2;
        const int status = UnattendedProgram::Run(SwitchTextFromArguments(rawArgs),
                                                  options.ReportFile.value_or(QString()), *where);
        qCDebug(lcWindows, "no window system");
        return status;
    }

    QApplication app(argc, argv);
    // Qt's own dialogs and buttons speak the window's language.
    QtSerbianTexts qtTexts;
    QCoreApplication::installTranslator(&qtTexts);
    QApplication::setApplicationName(QStringLiteral("Trelvo"));
    QApplication::setApplicationVersion(QStringLiteral(TRELVO_VERSION));
    WindowActivity windowActivity;
    windowActivity.watchIfAsked();

    const std::optional<AppLocations> chosen = chooseLocations();
    if (!chosen)
        return 2;
    const AppLocations &where = *chosen;
    UnattendedProgram::PrepareFolders(where);
    std::unique_ptr<Registry> registry = UnattendedProgram::OpenRegistry(where);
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
    return UnattendedProgram::EndProcess(status);
}
