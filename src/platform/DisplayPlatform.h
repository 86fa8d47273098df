#pragma once

#include <QByteArray>
#include <QString>

// Which Qt platform plugin the program asks for before its application object exists.
// On a Unix machine without a display (neither DISPLAY nor WAYLAND_DISPLAY set) an
// unattended run must still work, so the offscreen platform is chosen; an explicit
// QT_QPA_PLATFORM always wins. Elsewhere (Windows, macOS) nothing is chosen.
namespace DisplayPlatform {

// The environment that decides, so tests can pass their own.
struct Environment {
    QByteArray display;        // DISPLAY
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM

    static Environment current();
};

// "offscreen" when the program has to choose it, empty otherwise.
QByteArray ChoosePlatform(const Environment &env);

// There is no display for a window a person could use: the program chose offscreen.
bool Headless(const Environment &env);

// Whether a window shown on the platform Qt runs on can be seen by anyone: not on the
// offscreen or minimal platforms, chosen by the program or asked for explicitly.
bool ShowsWindows(const QString &platformName);

// Notices of the offscreen platform about window features it lacks (and of the missing
// runtime folder of a session nobody is logged into): without a display they say nothing
// a person or a log collector following standard error could use.
bool IsOffscreenNoise(const QString &message);

} // namespace DisplayPlatform
