#pragma once

#include <QString>

struct ProgressState;

// The texts of the progress window, chosen where it is shown.
namespace ProgressCaptions {

// Kind names of the kind line: 1 "DDL", 2 "Triggeri", 3 "Procedure", 4 "Exec. Procedure",
// 5 "Exec. Program".
QString kindName(int kind);
// "DDL: 1/3"; empty while no kind is under way.
QString kindLine(const ProgressState &state);
// The "Total:" text: the value rounded to two decimals, shortest form, in the system's
// number format, followed by "%".
QString percentText(double percent);
// That of the state; empty until the first command.
QString totalPercent(const ProgressState &state);

} // namespace ProgressCaptions
