#pragma once
// The material preview of the material windows: a torus in one material
// over a checkerboard, on an OpenGL panel the user orbits (left button),
// zooms (middle) and pans (right), and the 32 x 32 icons of materials drawn
// off-screen with the same drawing.
//
// Icons: drawn in an offscreen OpenGL context of their own (a frame buffer
// of icon size); where no such context can be made (no display, no GL) the
// icon is shaded in software from the material's colours, so a list never
// goes without icons.
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"

class QGroupBox;
class QWidget;
class rMaterial;
class rOpenGLPanel;

// The preview camera: azimuth, elevation (degrees) and distance about a
// target point.
struct rMaterialPreviewCamera {
  double azimuth = 0.0;
  double elevation = -45.0;
  double distance = 800.0;
  rVector target;
  double fieldOfView = 35.0;
  double aspect = 1.0;
  double farPlane = 10000.0;
  double nearPlane = 100.0;
  rMatrix view;

  // The initial values, view matrix included.
  void Reset();
  // far = 3 x distance, near = 0.3 x distance; the view matrix from the
  // angles, distance and target.
  void UpdateViewMatrix();
  // A mouse move of dx, dy pixels with the button held: left orbits,
  // middle zooms, right pans. False for no button (nothing changes).
  bool Move(Qt::MouseButtons buttons, int dx, int dy);
};

class rMaterialPreview : public QObject {
  Q_OBJECT
 public:
  static constexpr int IconSize = 32;

  // The panel goes into parent (objectName "glpPreview").
  explicit rMaterialPreview(QWidget* parent);
  ~rMaterialPreview() override;

  rOpenGLPanel* Panel() const { return panel_; }
  rMaterialPreviewCamera& Camera() { return camera_; }
  // The material drawn (not owned; null draws the checkerboard only).
  void SetMaterial(const rMaterial* material) { material_ = material; }
  const rMaterial* GetMaterial() const { return material_; }
  // Blending of the torus by the material's transparency mode (the
  // assignment window's preview).
  void SetBlendTransparent(bool on) { blendTransparent_ = on; }
  void Repaint();

  // The software icon (the fall-back of rMaterialIconRenderer).
  static QImage ShadeIcon(const rMaterial* material);

  // Draws the preview into the current OpenGL context: on screen with the
  // checkerboard, as an icon without it and on the icon background.
  static void Draw(const rMaterial* material, const rMaterialPreviewCamera& camera, bool icon, bool blendTransparent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  rOpenGLPanel* panel_;
  rMaterialPreviewCamera camera_;
  const rMaterial* material_ = nullptr;
  bool blendTransparent_ = false;
  int lastX_ = 0;
  int lastY_ = 0;
};

// Draws material icons (IconSize square, 24-bit) off-screen: a surface, a
// context and a frame buffer made once per renderer; software-shaded where
// they cannot be made. GUI thread; the renderer must die before the
// application object.
class rMaterialIconRenderer {
 public:
  rMaterialIconRenderer();
  ~rMaterialIconRenderer();
  rMaterialIconRenderer(const rMaterialIconRenderer&) = delete;
  rMaterialIconRenderer& operator=(const rMaterialIconRenderer&) = delete;
  // Whether icons come from OpenGL (false: shaded in software).
  bool UsesOpenGL() const { return gl_ != nullptr; }
  QImage Render(const rMaterial* material, bool blendTransparent = false);

 private:
  struct Gl;
  std::unique_ptr<Gl> gl_;
};

// A class-library colour (red in the low byte) from a material colour and
// back (alpha 1).
unsigned MaterialColourToTColor(const float* colour);
void TColorToMaterialColour(unsigned colour, float out[4]);
