// libFuzzer target for the command line: any text as the switch text, and any argument list
// (the input cut at NUL bytes) through the way the program builds its switch text.

#include "app/CommandLine.h"

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool hasControlAtEnds(const QString &s)
{
    return s.isEmpty() || s.front().unicode() <= 32 || s.back().unicode() <= 32;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    // The switch text as it comes.
    const CommandLineSwitches s = ParseCommandLine(text);
    for (const QString &item : CommandLineItems(text)) {
        check(!item.isEmpty());
        (void)ItemValue(item);
    }
    if (s.ExternalFolder)
        check(s.ExternalFolder->size() <= text.size());
    (void)SwitchTextOf(text);

    // Arguments as the process gets them: the switch text built from them is the text after
    // the quoted program path of the raw command line.
    QStringList args;
    for (const QByteArray &part : bytes.split('\0'))
        args << QString::fromUtf8(part);
    // The program's own options come out, the companion's switches stay as they were.
    const ProgramOptions options = ExtractProgramOptions(args);
    check(options.Arguments.size() <= args.size());
    for (const QString &a : options.Arguments)
        check(args.contains(a));
    if (options.ReportFile)
        check(!options.ReportFile->isEmpty());
    // Nothing of ours is left in the rest: taking the options out again changes nothing.
    const ProgramOptions again = ExtractProgramOptions(options.Arguments);
    check(again.Arguments == options.Arguments && again.Error.isEmpty() && !again.ReportFile && !again.Location
          && !again.Version);
    const QString program = QStringLiteral("C:\\Program Files\\Trelvo\\trelvo.exe");
    check(SwitchTextOf(RawCommandLine(QStringList{program} + args)) == SwitchTextFromArguments(args));

    // "-D" and a folder as two arguments give that folder back, whatever "-" or blanks it
    // holds, as long as it can be quoted and has no blanks at its ends.
    const QString folder = args.first();
    const bool quotable = !(folder.contains(QLatin1Char('"')) && folder.contains(QLatin1Char('\'')));
    if (quotable && !hasControlAtEnds(folder) && !folder.startsWith(QLatin1Char('-'))) {
        const CommandLineSwitches d = ParseCommandLine(SwitchTextFromArguments({QStringLiteral("-A"), QStringLiteral("-D"), folder}));
        check(d.AutoMode);
        check(d.ExternalFolder && *d.ExternalFolder == folder);
    }
    return 0;
}
