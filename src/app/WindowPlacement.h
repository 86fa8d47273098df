#pragma once

#include <array>

class Registry;

// The main window's size and place as kept in the current user's registry, key
// "Software\DRAVIX Computers\Verzije\Glavni": Flags, ShowCmd, PixelsPerInch as decimal
// text, MinMaxPos and NormPos as "%d,%d,%d,%d". The window code fills and applies it.
struct WindowPlacement {
    int Flags = 0;
    int ShowCmd = 0;
    int PixelsPerInch = 0;
    std::array<int, 4> MinMaxPos{};   // minimised x, y, maximised x, y
    std::array<int, 4> NormPos{};     // normal left, top, right, bottom

    bool operator==(const WindowPlacement &o) const;
};

// False (and out unchanged) when no complete placement is stored.
bool LoadWindowPlacement(const Registry &registry, WindowPlacement &out);
bool SaveWindowPlacement(Registry &registry, const WindowPlacement &placement);
