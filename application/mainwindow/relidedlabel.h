#pragma once
// A one-line label that never runs past its place: a text longer than the
// room it is given ends in "..." (the label's tool tip stays its own); its
// minimum width does not grow with the text, so a long message cannot push
// the window's other parts aside. The status bar's message
// line ("LabelStatus") and the selected item's name ("SelItemLabel") are
// such labels.
//
// A label lays out its whole text whenever its window lays out its parts,
// and the ellipsis is found by laying out the whole text too: a name of
// megabytes takes tens of seconds at every click. Names go into labels cut
// by rShownText first, so that a label holds no more than it could show.
#include <QLabel>
#include <QString>

// The text as one line of a label shows it at most: a text with more
// characters than the widest screen has pixels (no character is narrower
// than a pixel) is cut there and ends in an ellipsis; a shorter one is
// unchanged.
QString rShownText(const QString& text);

class rElidedLabel : public QLabel {
public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override;
  // The text as drawn in the label's current width.
  QString ShownText() const;

protected:
  void paintEvent(QPaintEvent* event) override;
};
