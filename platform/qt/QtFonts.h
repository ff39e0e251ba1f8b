// The desktop's fonts by the names the system gives them. The system names its faces after an
// older desktop's ("Helv", "MS Sans Serif", "System", "Times New Roman"); each is made from the
// DejaVu face that stands in for it here, so that dialogs and reports look alike on every
// machine the fonts-dejavu-core package is installed on.
//
//   QFont buttons = platform::CreateFontByKind(1, 9, platform::kFontBold, true);  // 9 pt on screen
//   QFont report = platform::CreatePointFont(face, 10, platform::kFontItalic);   // 200 units high
//
// Sizes. A font's size is its character height, which Qt calls the pixel size (the height of the
// em, without the leading above the accents). CreatePointFont makes the height points x 20, for
// drawing on devices that count twips (1440 to the inch). The other two take the points as the
// height as they are, or, with the scale flag, convert them to the screen's pixels: points x the
// primary screen's vertical logical dots per inch / 72, rounded (96 dpi when there is no screen).
// A height comes out between 1 and 16000: Qt's metrics overflow not far above that.
//
// Faces. "Helv", "MS Sans Serif" and "System" give "DejaVu Sans", "Times New Roman" gives
// "DejaVu Serif" (names compared without regard to ASCII case); any other face is asked for as it
// is named, and the font matching of the system finds the nearest it has. Face names are stored
// texts, UTF-8 or an older file's Windows-1252.
//
// Qt's fonts need a QGuiApplication, and its GUI thread.
#pragma once

#include <string_view>

#include <QFont>
#include <QString>

namespace platform {

// The style bits: weight 700 when bold, else 400.
constexpr int kFontBold = 1;
constexpr int kFontUnderline = 2;
constexpr int kFontItalic = 4;

// 1 "Helv", 2 "Times New Roman", 3 "MS Sans Serif", any other "System".
const char* FontFaceOfKind(int kind);

// The face Qt is asked for in place of face.
QString QtFaceOf(std::string_view face);

QFont CreatePointFont(std::string_view face, int points, int style);
QFont CreateFontByKind(int kind, int points, int style, bool scaleToScreen);
QFont CreateFontByName(std::string_view face, int points, int style, bool scaleToScreen);

}  // namespace platform
