#pragma once

#include "script/RowStatus.h"

#include <QIcon>

// The icon list shared by the script view, the log and the failed-objects list:
// 0..5 are the block kinds, 6 success, 7 error, 8 information, 9 partly done,
// 10 find, 11 search, 12 open file, 13 save.
namespace SharedIcons {
enum Index {
    Message = 0, Ddl = 1, Trigger = 2, Procedure = 3, ExecProcedure = 4, ExecProgram = 5,
    Success = 6, Failure = 7, Information = 8, PartlyDone = 9,
    Find = 10, Search = 11, OpenFile = 12, Save = 13,
};
constexpr int Count = 14;
// A null icon for an index outside the list.
QIcon icon(int index);
// The icon of an execution status; null for none.
QIcon statusIcon(RowStatus status);
}
