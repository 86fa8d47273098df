#include "cli/CliCommands.h"

#include "script/ScriptParser.h"

#include <QFileInfo>

#include <cstdio>

namespace {

const char *const kUsage =
    "usage: trelvo-cli check --config FILE --firma FILE --ext FOLDER"
    " [--start-date DD.MM.YYYY] [--json]\n"
    "  Parses the Config script (kind 0), then the Firma script (kind 1), from the start date\n"
    "  (default 01.01.2009) and lists the syntax errors and the number of commands per list.\n"
    "  Exit code: 0 no syntax errors, 1 syntax errors, 2 wrong arguments or a missing script.\n";

void writeOut(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int usage(const QString &problem)
{
    if (!problem.isEmpty())
        writeOut(stderr, problem.toUtf8() + '\n');
    writeOut(stderr, kUsage);
    return 2;
}

void appendJsonString(QByteArray &out, const QString &s)
{
    out += '"';
    const QByteArray utf8 = s.toUtf8();
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void appendJsonList(QByteArray &out, const char *name, const CommandList &list)
{
    out += ", \"";
    out += name;
    out += "\": [";
    for (qsizetype i = 0; i < list.size(); ++i) {
        const CommandStruct &c = list[i];
        if (i > 0)
            out += ", ";
        out += "{\"Title\": ";
        appendJsonString(out, c.Title);
        out += ", \"VersionDate\": ";
        appendJsonString(out, c.VersionDate.isValid() ? c.VersionDate.toString(QStringLiteral("dd.MM.yyyy")) : QString());
        out += ", \"Text\": ";
        appendJsonString(out, c.Text);
        out += ", \"Version\": ";
        appendJsonString(out, c.Version);
        out += ", \"ScriptKind\": ";
        out += QByteArray::number(c.ScriptKind);
        out += '}';
    }
    out += ']';
}

struct ListName {
    const char *name;
    BlockKind kind;
};
const ListName kLists[] = {
    {"MessageList", bkMessage},         {"DdlList", bkDdl},
    {"TriggerList", bkTrigger},         {"ProcedureList", bkProcedure},
    {"ExecProcedureList", bkExecProcedure}, {"ExecProgramList", bkExecProgram},
};

} // namespace

int runCheckCommand(const QStringList &args)
{
    QString configPath, firmaPath, extFolder, startText;
    bool json = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--json")) {
            json = true;
            continue;
        }
        QString *target = nullptr;
        if (a == QLatin1String("--config"))
            target = &configPath;
        else if (a == QLatin1String("--firma"))
            target = &firmaPath;
        else if (a == QLatin1String("--ext"))
            target = &extFolder;
        else if (a == QLatin1String("--start-date"))
            target = &startText;
        else
            return usage(QStringLiteral("unknown argument: ") + a);
        if (i + 1 >= args.size())
            return usage(QStringLiteral("missing value for ") + a);
        *target = args[++i];
    }
    if (configPath.isEmpty() || firmaPath.isEmpty() || extFolder.isEmpty())
        return usage(QStringLiteral("--config, --firma and --ext are required"));

    ParserSettings settings;
    settings.ExtFolder = extFolder;
    if (!startText.isEmpty() && !ParseScriptDate(startText, settings.StartDate))
        return usage(QStringLiteral("not a date: ") + startText);

    CommandLists lists;
    ScriptErrorList errors;
    const struct {
        const QString &path;
        ScriptKind kind;
    } scripts[] = {{configPath, skConfig}, {firmaPath, skFirma}};
    for (const auto &script : scripts) {
        if (!QFileInfo(script.path).isFile()) {
            writeOut(stderr, (QStringLiteral("Fajl ") + script.path + QStringLiteral(" ne postoji!\n")).toUtf8());
            return 2;
        }
        try {
            ParseScript(script.path, script.kind, settings, lists, errors);
        } catch (const ScriptFileError &e) {
            writeOut(stderr, (e.message() + QLatin1Char('\n')).toUtf8());
            return 2;
        }
    }

    QByteArray out;
    if (json) {
        out += "{\"errors\": [";
        for (qsizetype i = 0; i < errors.count(); ++i) {
            if (i > 0)
                out += ", ";
            appendJsonString(out, errors.lines()[i]);
        }
        out += ']';
        for (const ListName &l : kLists)
            appendJsonList(out, l.name, lists.list(l.kind));
        out += "}\n";
    } else {
        for (const QString &line : errors.lines()) {
            out += line.toUtf8();
            out += '\n';
        }
        for (const ListName &l : kLists) {
            out += l.name;
            out += ": ";
            out += QByteArray::number(lists.list(l.kind).size());
            out += '\n';
        }
    }
    writeOut(stdout, out);
    std::fflush(stdout);
    return errors.isEmpty() ? 0 : 1;
}
