/*
 * Keeps the mapping from block kind to list in one switch, which the non-const lookup reuses
 * through casts, and clears or counts the six lists together.
 */
#include "script/CommandStruct.h"

CommandList &CommandLists::list(BlockKind kind)
{
    return const_cast<CommandList &>(static_cast<const CommandLists *>(this)->list(kind));
}

const CommandList &CommandLists::list(BlockKind kind) const
{
    switch (kind) {
    case bkMessage: return MessageList;
    case bkDdl: return DdlList;
    case bkTrigger: return TriggerList;
    case bkProcedure: return ProcedureList;
    case bkExecProcedure: return ExecProcedureList;
    case bkExecProgram: return ExecProgramList;
    }
    // Reached only by a number outside the enumerators, such as one cast from an int.
    return MessageList;
}

void CommandLists::FreeCommandLists()
{
    MessageList.clear();
    DdlList.clear();
    TriggerList.clear();
    ProcedureList.clear();
    ExecProcedureList.clear();
    ExecProgramList.clear();
}

qsizetype CommandLists::totalCount() const
{
    return MessageList.size() + DdlList.size() + TriggerList.size() + ProcedureList.size()
        + ExecProcedureList.size() + ExecProgramList.size();
}
