#pragma once

#include <QtGlobal>

// What execution made of a row of the script view, of a trigger or procedure file, a
// procedure call or a program (the run's table of executed objects and the failed-objects
// list keep it too). The values are the numbers the grids' status icons go by.
enum class RowStatus : qint8 {
    None = -1,
    Done = 6,     // executed
    Failed = 7,   // failed
    Partly = 9,   // some statements of the file executed, some not
};
