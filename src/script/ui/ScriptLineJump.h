#pragma once

#include <QString>

#include <functional>

// Opens a script at the line a syntax error names.
namespace ScriptLineJump {

// Opens the file with the system's default application; true when that succeeded.
using FileOpener = std::function<bool(const QString &path)>;
bool openWithSystem(const QString &path);

// errorLine is a line of the syntax-error list ("57:1; ..."): kind 0 opens the Config
// script, any other kind the Firma script. On Windows the file is opened with the shell,
// and Notepad's edit control is scrolled to the line and the line selected; elsewhere the
// file is only opened (no editor of ours exists yet). Nothing happens when the line cannot
// be read, the file cannot be opened or no Notepad window appears. Returns whether the
// file was opened.
bool JumpToScriptLine(const QString &errorLine, const QString &configPath, const QString &firmaPath,
                      const FileOpener &opener = openWithSystem);

} // namespace ScriptLineJump
