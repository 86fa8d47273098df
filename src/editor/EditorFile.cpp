#include "editor/EditorFile.h"

#include "script/BlockDetail.h"
#include "script/ScriptFormat.h"

namespace EditorFile {

QString Read(const QString &path)
{
    return ScriptFormat::readTextFile(path);
}

void Write(const QString &path, const QString &text)
{
    WriteSourceFile(path, text);
}

} // namespace EditorFile
