#pragma once
// The data of one view that commands receive with its input events: the
// viewport and the cursor. The 3D view's data (camera, ray, plane mapping)
// derives it; commands that need it test for it.
//
// Window points are client coordinates of the view: origin at the top-left
// corner, x to the right, y down.
class rWindowData {
public:
  rWindowData() = default;
  rWindowData(const rWindowData&) = default;
  rWindowData& operator=(const rWindowData&) = default;
  virtual ~rWindowData();

  // The view's place in its parent (left, top) and its size.
  void SetViewport(int left, int top, int width, int height) {
    vpLeft_ = left;
    vpTop_ = top;
    vpWidth_ = width;
    vpHeight_ = height;
  }
  int GetViewportLeft() const { return vpLeft_; }
  int GetViewportTop() const { return vpTop_; }
  int GetViewportWidth() const { return vpWidth_; }
  int GetViewportHeight() const { return vpHeight_; }
  // Width / height; 1 while the viewport has no width or height.
  double GetAspect() const {
    if (vpWidth_ <= 0 || vpHeight_ <= 0) return 1.0;
    return double(vpWidth_) / double(vpHeight_);
  }

  // Cursor: the current and the previous window point. UpdateCursor moves
  // the current point to the previous one and sets the new current point;
  // SetPreviousCursor sets the previous one alone (a press that starts a
  // drag makes both the same).
  void UpdateCursor(int x, int y) {
    prevX_ = curX_;
    prevY_ = curY_;
    curX_ = x;
    curY_ = y;
  }
  void SetPreviousCursor(int x, int y) {
    prevX_ = x;
    prevY_ = y;
  }
  int GetX() const { return curX_; }
  int GetY() const { return curY_; }
  int GetPreviousX() const { return prevX_; }
  int GetPreviousY() const { return prevY_; }

private:
  int vpLeft_ = 0;
  int vpTop_ = 0;
  int vpWidth_ = 0;
  int vpHeight_ = 0;
  int curX_ = 0;
  int curY_ = 0;
  int prevX_ = 0;
  int prevY_ = 0;
};
