#pragma once
// A panel's background in a colour of the product's scheme.
//
// The palette alone does not hold under a style sheet: the panels of the top
// bar lie below one, and a style sheet puts back the palette it found when it
// first polished a widget at every later polish, so a colour set after that
// was drawn grey. The colour is therefore also a style sheet rule of the panel
// itself (by its object name, so its children keep their own look), which
// every polish keeps.
#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>

inline void rSetPanelColour(QWidget* w, const QColor& colour) {
  if (!w) return;
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
  w->setAutoFillBackground(true);
  if (w->objectName().isEmpty()) return;
  w->setAttribute(Qt::WA_StyledBackground, true);
  w->setStyleSheet(w->styleSheet() + QStringLiteral("\n#%1 { background-color: %2; }")
                                         .arg(w->objectName(), colour.name(QColor::HexRgb)));
}
