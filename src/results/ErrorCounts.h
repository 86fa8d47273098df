#pragma once

#include "script/CommandStruct.h"

// Failures (or executions) of statements by block kind: of the database being updated, of
// each database of the run (RxBrojGresaka).
struct ErrorCounts {
    int Ddl = 0;
    int Trigger = 0;
    int Procedure = 0;
    int ExecProcedure = 0;
    int ExecProgram = 0;

    void reset() { *this = ErrorCounts(); }
    int total() const { return Ddl + Trigger + Procedure + ExecProcedure + ExecProgram; }
    // Counts one failure of a block kind; messages are never executed and count nothing.
    void increment(int blockKind)
    {
        switch (blockKind) {
        case bkDdl: ++Ddl; break;
        case bkTrigger: ++Trigger; break;
        case bkProcedure: ++Procedure; break;
        case bkExecProcedure: ++ExecProcedure; break;
        case bkExecProgram: ++ExecProgram; break;
        default: break;
        }
    }
    bool operator==(const ErrorCounts &o) const
    {
        return Ddl == o.Ddl && Trigger == o.Trigger && Procedure == o.Procedure
            && ExecProcedure == o.ExecProcedure && ExecProgram == o.ExecProgram;
    }
};
