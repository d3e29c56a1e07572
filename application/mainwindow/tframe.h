#pragma once
// TFrame: the base of the program's frames, reusable panels that a window
// holds and that carry their own names, skins, captions and hidden elements.
// The loaders and the skin-template export treat a TFrame inside a window as
// a unit of its own (its controls are named after the frame, not the window).
// The scene library has a geometric rFrame; one program cannot hold two
// classes of one name, so this one keeps the class library's name.
#include <QFrame>

class TFrame : public QFrame {
  Q_OBJECT
public:
  explicit TFrame(QWidget* parent = nullptr);
  ~TFrame() override;
};
