#pragma once

#include <QString>

// Where a line of the syntax-error list points: "57:1; Broj verzije nije u redu" is
// line 57 of the Firma script (kind 1).
struct SyntaxErrorRef {
    int line = 0;       // 1-based line of the script file
    int scriptKind = 0; // 0 Config, anything else Firma

    // Reads the digits before the first ":" and the kind between it and the next ";".
    // False when either is not a whole number or the line number is below 1.
    static bool parse(const QString &errorLine, SyntaxErrorRef *out);
};
