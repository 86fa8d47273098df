#pragma once

// The tabs of the window a run brings forward (the main state's runShowTab).
struct RunWindow {
    enum Tab { TabScript, TabGreske, TabUpisVerzije };
};
