#pragma once
// A one-line label that never runs past its place: a text longer than the
// room it is given ends in "..." (the label's tool tip stays its own); its
// minimum width does not grow with the text, so a long message cannot push
// the window's other parts aside. The status bar's message
// line ("LabelStatus") and the selected item's name ("SelItemLabel") are
// such labels.
#include <QLabel>

class rElidedLabel : public QLabel {
public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;
  // The text as drawn in the label's current width.
  QString ShownText() const;

protected:
  void paintEvent(QPaintEvent* event) override;
};
