#pragma once

#include <QString>
#include <QStringList>

// The words the script editor's auto-completion offers: SQL words and the names of the
// company databases' tables, triggers and procedures, at most MaxWords of them.
namespace CompletionWords {

constexpr int MaxWords = 357;

// The SQL words and the object names every installation has.
QStringList builtIn();

// The names found in the external folder's trigger and procedure sources: each source's
// own name (its file name) and the tables and procedures its text names. Upper case, each
// once, sorted; SQL words left out.
QStringList namesInSources(const QString &extFolder);

// builtIn() and then the names of the folder, each once, cut at MaxWords, sorted without
// regard to case as the completion list needs them.
QStringList forFolder(const QString &extFolder);

// The words that start with the prefix, without regard to case.
QStringList matching(const QStringList &words, const QString &prefix);

} // namespace CompletionWords
