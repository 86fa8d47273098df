#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The editor's font colour as the settings keep it: the name of a standard colour
// ("clNavy"), otherwise "$" and eight hexadecimal digits 00BBGGRR. A colour is held as that
// same number, 0x00BBGGRR, so that no part here needs the windowing library.
namespace ColourText {

// "Automatic" in the palette: the system's window text colour.
constexpr quint32 WindowText = 0xFF000008;

// The sixteen colours of the palette, in the palette's order, by the names its hints show
// ("Black", "Gray", ...).
QStringList paletteNames();
std::optional<quint32> paletteColour(const QString &hintName);

QString ToText(quint32 colour);
// Names (any case), "$" hexadecimal and decimal numbers; nothing for anything else.
std::optional<quint32> FromText(const QString &text);
// The colour a text stands for, black when it stands for none.
quint32 FromTextOrBlack(const QString &text);

// 0x00BBGGRR as red, green and blue; the window text colour is black on the editor's paper.
int red(quint32 colour);
int green(quint32 colour);
int blue(quint32 colour);
quint32 fromRgb(int r, int g, int b);

} // namespace ColourText
