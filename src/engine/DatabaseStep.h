#pragma once

#include <QString>

#include <functional>

// A database of the run starts, ends, or cannot be opened (the unattended run and the
// run's report follow the run with it).
struct DatabaseStep {
    enum Kind { Started, Finished, NotOpened, PassedOver };
    Kind kind = Started;
    QString alias;
    int scriptKind = 0;   // skConfig for the configuration database, skFirma otherwise
    QString why;          // PassedOver: the reason, as logged
};

using DatabaseStepObserver = std::function<void(const DatabaseStep &)>;
