#include "cli/CliCommands.h"

int runQueueCommand(const QStringList &) { return 2; }
