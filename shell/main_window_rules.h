#pragma once
// The arithmetic of the main window, without a window: the screen bands of
// the block layout, the background picture chosen by screen width, the font
// sizes of the labels and block captions, and the background pictures
// themselves (drawn by us at their fixed sizes).

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

namespace vocaris {

// Screen-width bands of the left offsets: 0 for 600-700, 1 for 701-900, 2
// for 901-1200, 3 for any other width (bounds belong to the bands).
int WidthBand(int screenWidth);
// Screen-height bands of the top offsets: 0 for 400-500, 1 for 501-700, 2
// for any other height.
int HeightBand(int screenHeight);

// "VocarFond" (2280 x 1280) from 1210 pixels wide, else "Vocarflittle"
// (1200 x 800).
QString BackgroundPictureName(int screenWidth);
QSize BackgroundPictureSize(const QString& name);
// The picture, drawn at its own size.
QImage MakeBackgroundPicture(const QString& name);
// The window's background: black, screen-sized, the picture at (0, 0)
// unscaled (cut at the right and bottom, or with black margins).
QImage MakeBackgroundBitmap(QSize screen);

// Font sizes (points) of the main window, from the screen width W, the
// client height Hc and the window's pixels per inch p.
struct TMainWindowFonts {
  int exitLabel;     // Label2: round(W x 0.022 x 96 / p)
  int baseLabel;     // Label3: round(Hc x 0.013671875)
  int actionLabel;   // Label_action: round(Hc x 0.015)
  int blockCaption;  // intervals, intonation, melody, rhythm, user: round(W x 0.0175 x 96 / p)
  int helpCaption;   // help: round(W x 0.01625 x 96 / p)
};
TMainWindowFonts MainWindowFonts(int screenWidth, int clientHeight, int pixelsPerInch);

// Where the labels go, given their sizes and the client size.
struct TLabelPlaces {
  QPoint status;  // Label1 (spans the client width)
  QPoint exit;    // Label2
  QPoint base;    // Label3
  QPoint action;  // Label_action
};
TLabelPlaces PlaceLabels(QSize client, int screenHeight, QSize status, QSize exit, QSize base);

}  // namespace vocaris
