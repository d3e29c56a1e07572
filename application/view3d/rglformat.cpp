/*
 * Fills one surface format and installs it as Qt's default, which windows and contexts created
 * later start from.
 */
#include "view3d/rglformat.h"

#include <QSurfaceFormat>

void SetDefaultGLFormat() {
  QSurfaceFormat f;
  f.setRenderableType(QSurfaceFormat::OpenGL);
  f.setVersion(2, 1);
  f.setProfile(QSurfaceFormat::CompatibilityProfile);
  f.setOption(QSurfaceFormat::DeprecatedFunctions);
  f.setDepthBufferSize(24);
  f.setStencilBufferSize(8);
  QSurfaceFormat::setDefaultFormat(f);
}
