#include "cli/CliSupport.h"

#include <QFileInfo>

namespace Cli {

void writeOut(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int usage(const char *usageText, const QString &problem)
{
    if (!problem.isEmpty())
        writeOut(stderr, problem.toUtf8() + '\n');
    writeOut(stderr, usageText);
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

QString parseOptions(const QStringList &args, const QStringList &valueNames, const QStringList &flagNames,
                     Options &out)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (flagNames.contains(a)) {
            out.flags.insert(a);
            continue;
        }
        if (!valueNames.contains(a))
            return QStringLiteral("unknown argument: ") + a;
        if (i + 1 >= args.size())
            return QStringLiteral("missing value for ") + a;
        out.values.insert(a, args[++i]);
    }
    return QString();
}

int loadScripts(const QString &configPath, const QString &firmaPath, const ParserSettings &settings,
                CommandLists &lists, ScriptErrorList &errors)
{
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
    return 0;
}

} // namespace Cli
