#pragma once

#include <functional>

// What a long operation looks at between its steps: the window's pending events are
// processed (pump), and a termination signal that has arrived ends it. Either may be empty.
struct RunSignals {
    std::function<void()> pump;
    std::function<bool()> terminationRequested;

    void pumpEvents() const { if (pump) pump(); }
    bool terminating() const { return terminationRequested && terminationRequested(); }
};
