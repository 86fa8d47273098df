#pragma once

#include <QDate>
#include <QList>
#include <QString>

// Kinds of block a script version holds; the numbers are also icon indices 0..5.
enum BlockKind : int {
    bkMessage = 0,
    bkDdl = 1,
    bkTrigger = 2,
    bkProcedure = 3,
    bkExecProcedure = 4,
    bkExecProgram = 5,
};

// Which script a command came from: Config (the configuration database) or Firma.
enum ScriptKind : qint16 {
    skConfig = 0,
    skFirma = 1,
};

// One parsed command. A null VersionDate is the "zero date" (no header date read yet).
struct CommandStruct {
    QString Title;
    QDate VersionDate;
    QString Text;
    QString Version;
    qint16 ScriptKind = skConfig;
};

using CommandList = QList<CommandStruct>;

// The six command lists; both scripts are parsed into the same lists, Config first.
struct CommandLists {
    CommandList MessageList;
    CommandList DdlList;
    CommandList TriggerList;
    CommandList ProcedureList;
    CommandList ExecProcedureList;
    CommandList ExecProgramList;

    CommandList &list(BlockKind kind);
    const CommandList &list(BlockKind kind) const;
    // Destroys every record of the six lists.
    void FreeCommandLists();
    qsizetype totalCount() const;
};
