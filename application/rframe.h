#pragma once
// The base of the program's frames: reusable panels that a window holds and
// that carry their own names, skins, captions and hidden elements. The
// loaders and the skin-template export treat an rFrame inside a window as a
// unit of its own (its controls are named after the frame, not the window).
#include <QFrame>

class rFrame : public QFrame {
  Q_OBJECT
public:
  explicit rFrame(QWidget* parent = nullptr);
  ~rFrame() override;
};
