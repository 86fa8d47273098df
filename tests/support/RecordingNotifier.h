#pragma once

#include "platform/CompanionNotifier.h"

#include <QList>

// Keeps the codes a companion would receive (only an unattended run sends any) instead of
// sending them.
class RecordingNotifier : public CompanionNotifier
{
public:
    QList<int> sent;
    bool NotifyCompanion(int code) override
    {
        if (autoMode())
            sent.append(code);
        return false;
    }
};
