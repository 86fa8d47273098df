#include "cli/CliCommands.h"

int runCheckCommand(const QStringList &) { return 2; }
