#pragma once

#include "results/ErrorCounts.h"

#include <QString>

// The summary line of one updated database, light HTML: the alias, "; Greške - " and five
// counts, each followed by two blanks, the ones above 0 in bold. Empty for an empty alias.
QString BuildErrorSummary(const QString &alias, int ddl, int trigger, int procedure,
                          int execProcedure, int execProgram);
QString BuildErrorSummary(const QString &alias, const ErrorCounts &counts);

// The alias a summary line shows for a database's alias (or of a line): the text before
// the first ";", trimmed.
QString SummaryLineAlias(const QString &text);
