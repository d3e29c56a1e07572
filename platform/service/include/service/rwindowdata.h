#pragma once
// The data of one view that commands receive with its input events. This is
// the plain base; the 3D view's data (camera, picking, cursor) derives it.
class rWindowData {
public:
  rWindowData() = default;
  rWindowData(const rWindowData&) = default;
  rWindowData& operator=(const rWindowData&) = default;
  virtual ~rWindowData();
};
