#pragma once
// rDsgCamera: the camera a view of the display graph is drawn with.
//
// Placement: the view matrix is the camera's pose in world coordinates (eye
// at P; the camera looks along -A with O up and N to the right, as in GL).
// Its inverse, the world-to-camera matrix, is the modelview the traverser
// loads; in camera coordinates a point in front has a negative z and its
// depth is -z.
//
// Projection: perspective from the vertical field of view (degrees), the
// aspect ratio (width / height) and the near and far distances, or, with the
// orthographic flag, from the four orthographic extents (left, right,
// bottom, top; the traverser keeps them in step with the view) and near and
// far. Both are the GL matrices (glFrustum / glOrtho), column-major in an
// rMatrix, mapping the view volume to the cube -1..1.
#include "foundation/rmatrix.h"
#include "scene/rdsgnode.h"

class rDsgCamera : public rDsgNode {
public:
  rDsgCamera() = default;
  explicit rDsgCamera(const char* name) : rDsgNode(name) {}

  double GetNear() const { return near_; }
  void SetNear(double d) { near_ = d; }
  double GetFar() const { return far_; }
  void SetFar(double d) { far_ = d; }

  // Vertical field of view in degrees; values outside (0, 180) are refused
  // (the answer is false and the old value stays).
  double GetFieldOfView() const { return fov_; }
  bool SetFieldOfView(double degrees);
  // Width / height; values that are not positive are refused.
  double GetAspect() const { return aspect_; }
  bool SetAspect(double aspect);

  bool IsOrthographic() const { return ortho_ != 0; }
  void SetOrthographic(bool on) { ortho_ = on ? 1 : 0; }
  void SetOrthoExtents(double left, double right, double bottom, double top);
  double GetLeft() const { return left_; }
  double GetRight() const { return right_; }
  double GetBottom() const { return bottom_; }
  double GetTop() const { return top_; }

  // The pose (camera to world). A singular matrix is refused: the answer is
  // false and the camera stays where it was.
  const rMatrix& GetViewMatrix() const { return view_; }
  bool SetViewMatrix(const rMatrix& pose);
  // World to camera: the inverse of the pose.
  const rMatrix& GetWorldToCamera() const { return worldToCamera_; }
  // Places the eye at eye looking at target, with up giving the upward
  // direction (projected into the view plane). When up lies along the line
  // of sight another up is chosen. Eye and target at one point are refused.
  bool LookAt(const rVector& eye, const rVector& target, const rVector& up);

  // The distance at which the view is 2 units high: 1 / tan(fov / 2). A
  // camera-space point (x, y, z) shows at height y·f / depth in -1..1.
  double GetFocalLength() const;

  // The projection matrix for the current mode. Answers false, and the
  // identity in m, when the view volume is empty: perspective needs
  // 0 < near < far; orthographic needs near != far, left != right and
  // bottom != top; every value finite.
  bool GetProjection(rMatrix& m) const;

private:
  double near_ = 1.0;
  double far_ = 100000.0;
  double fov_ = 45.0;
  double aspect_ = 1.0;
  unsigned char ortho_ = 0;
  double left_ = -1.0;
  double right_ = 1.0;
  double bottom_ = -1.0;
  double top_ = 1.0;
  rMatrix view_;
  rMatrix worldToCamera_;
};
