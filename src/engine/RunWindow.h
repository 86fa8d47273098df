#pragma once

#include <functional>

// What the window does around a run; each may be empty (tests, the unattended run).
struct RunWindow {
    enum Tab { TabScript, TabGreske, TabUpisVerzije };
    std::function<void(Tab)> showTab;
    std::function<void(bool)> setScriptTabEnabled;
    std::function<void(bool)> setFiltrirajEnabled;
    // "Start" is disabled while the run works.
    std::function<void()> disableStart;
    // Scrolls the script view to a row; rowsPerPage is how many rows it shows at once.
    std::function<void(int)> scrollToRow;
    std::function<int()> rowsPerPage;
};
