#pragma once
// An input event of a view, as the command manager hands it to the command
// that waits for input. The view makes one per mouse or key event: mouse
// events (press, release, move) carry the pointer's client x and y, key
// events the virtual-key code; both carry the state bits. On a release the
// released button's bit is set too, and Click when the release closely
// follows the press.
class rCommandEvent {
public:
  enum EventType {
    None = 0,
    Press = 2,     // a mouse button went down
    Release = 3,   // a mouse button went up
    Move = 4,      // the pointer moved
    KeyDown = 8,
    KeyUp = 9,
    Shortcut = 10  // a shortcut code (key with its modifier bits)
  };
  // State bits: modifier keys and mouse buttons at the time of the event.
  enum StateBits {
    Shift = 1,
    Alt = 2,
    Ctrl = 4,
    LeftButton = 8,
    MiddleButton = 16,
    RightButton = 32,
    DoubleClick = 64,
    Click = 128
  };
  enum StateMasks {
    ModifierMask = Shift | Alt | Ctrl,
    ButtonMask = LeftButton | MiddleButton | RightButton
  };

  rCommandEvent() = default;
  rCommandEvent(int type, int state, int key, int x, int y) : type_(type), state_(state), key_(key), x_(x), y_(y) {}

  // Back to an empty event (type None, everything 0): the view reuses one
  // event and resets it before filling it.
  void Reset() { *this = rCommandEvent(); }
  void Set(int type, int state, int key, int x, int y) { *this = rCommandEvent(type, state, key, x, y); }

  int GetType() const { return type_; }
  bool IsMouseEvent() const { return type_ == Press || type_ == Release || type_ == Move; }
  bool IsKeyEvent() const { return type_ == KeyDown || type_ == KeyUp; }
  void SetType(int t) { type_ = t; }
  int GetState() const { return state_; }
  void SetState(int s) { state_ = s; }
  // True when every bit of mask is set.
  bool TestState(int mask) const { return (state_ & mask) == mask; }
  int GetKey() const { return key_; }
  void SetKey(int k) { key_ = k; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  void SetX(int x) { x_ = x; }
  void SetY(int y) { y_ = y; }
  void SetPosition(int x, int y) {
    x_ = x;
    y_ = y;
  }

  friend bool operator==(const rCommandEvent&, const rCommandEvent&) = default;

private:
  int type_ = None;
  int state_ = 0;
  int key_ = 0;
  int x_ = 0;
  int y_ = 0;
};
