#pragma once

#include <QPixmap>

// The program's logo, drawn rather than shipped as a file: a database drum with an
// upward arrow, for the "Upis verzije" tab, the about box and the window icon.
namespace TrelvoLogo {
QPixmap pixmap(int size);
}
