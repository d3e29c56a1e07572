#pragma once
// The width a dialog of the modelling window needs for its caption to show
// whole in the window frame: the caption in the title bar's (bold) font and
// room for the frame's icon and buttons. A dialog sized to its fields alone
// ("Properties of Block: rPrimitiveBoxFeature" over a 200-pixel panel) has
// its caption cut by the window manager.
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QString>

inline int rCaptionWidth(const QString& caption) {
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(caption) + 120;
}
