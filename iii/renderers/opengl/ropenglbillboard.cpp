// Billboards: meshes that always face the screen (rGeoSet::Facing) and,
// with rGeoSet::ConstantSize, keep their size in pixels however far the
// camera is. The notes of the components are drawn this way: a picture at
// the centre of a node that stays readable at any zoom.
#include <GL/gl.h>

#include <QOpenGLContext>
#include <vector>

#include "ropengltraverser.h"
#include "scene/rbitmap.h"
#include "scene/rdsgcamera.h"
#include "scene/rlayer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"

unsigned rOpenGLTraverser::FindTexture(const rBitmap* bitmap) {
  if (!bitmap || bitmap->IsEmpty()) return 0;
  const void* context = QOpenGLContext::currentContext();
  const auto key = std::make_pair(context, bitmap->GetSerial());
  auto found = textures_.find(key);
  // A context made anew at the address of a dead one knows none of the old
  // names.
  if (found != textures_.end() && glIsTexture(found->second)) return found->second;
  GLuint name = 0;
  glGenTextures(1, &name);
  if (!name) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  // Pixels map one to one onto the screen: no smoothing.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  // GL's first row is the bottom one; the bitmap's rows run from the top.
  const int rowSize = bitmap->GetRowSize();
  std::vector<unsigned char> rows(std::size_t(rowSize) * std::size_t(bitmap->GetHeight()));
  for (int y = 0; y < bitmap->GetHeight(); ++y) {
    const unsigned char* from = bitmap->GetRow(bitmap->GetHeight() - 1 - y);
    std::copy(from, from + rowSize, rows.begin() + std::ptrdiff_t(y) * rowSize);
  }
  const GLenum format = bitmap->GetComponents() == 4 ? GL_RGBA : bitmap->GetComponents() == 3 ? GL_RGB : GL_LUMINANCE;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), bitmap->GetWidth(), bitmap->GetHeight(), 0, format,
               GL_UNSIGNED_BYTE, rows.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  textures_[key] = name;
  return name;
}

// Picked where it shows: at its element's origin, turned to the screen, at
// its size in pixels and in front of everything, as DrawBillboard draws it.
void rOpenGLTraverser::SelectBillboard(const rPolyMesh* mesh, int filter, bool each) {
  if (!camera_) return;
  if (rLayer* layer = mesh->GetLayer(); layer && !layer->GetVisibility()) return;
  GLdouble mv[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  const rVector at(mv[12], mv[13], mv[14]);
  if (!camera_->IsOrthographic() && at.z >= -near_) return;
  const double scale = mesh->TestFlags(rGeoSet::ConstantSize) ? MarkerScale(at) : 1.0;
  if (!(scale > 0.0)) return;
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT);
  glPushMatrix();
  glLoadIdentity();
  glTranslated(at.x, at.y, at.z);
  glScaled(scale, scale, scale);
  glDisable(GL_CULL_FACE);
  glDepthRange(0.0, 0.0);
  // The eye, seen from the turned and scaled set, lies on its front side.
  SelectMeshPrimitives(mesh, filter, each, rVector(-at.x, -at.y, -at.z) * (1.0 / scale));
  glPopMatrix();
  glPopAttrib();
}

void rOpenGLTraverser::DrawBillboard(const rPolyMesh* mesh) {
  if (shadowPass_ || !camera_) return;
  if (rLayer* layer = mesh->GetLayer(); layer && !layer->GetVisibility()) return;
  // The element's origin in eye coordinates is where the picture sits.
  GLdouble mv[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, mv);
  const rVector at(mv[12], mv[13], mv[14]);
  const bool ortho = camera_->IsOrthographic();
  if (!ortho && at.z >= -near_) return;  // at or behind the eye
  const double scale = mesh->TestFlags(rGeoSet::ConstantSize) ? MarkerScale(at) : 1.0;

  rMaterial* material = mesh->GetMaterial();
  const unsigned texture = material ? FindTexture(material->GetTexture1()) : 0;
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT |
               GL_CURRENT_BIT);
  glPushMatrix();
  glLoadIdentity();
  glTranslated(at.x, at.y, at.z);
  glScaled(scale, scale, scale);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  // Nearest of all: the picture is never hidden inside the geometry of the
  // node it belongs to, and what is drawn later stays behind it. Clear
  // texels are left out so that they hide nothing.
  glDepthRange(0.0, 0.0);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  if (texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  } else if (material) {
    glColor4fv(material->GetDiffuse());
  }
  for (const rPolygon* p : mesh->Polygons()) {
    DrawTexturedPolygon(p);
    ++drawnPolygons_;
  }
  if (texture) glBindTexture(GL_TEXTURE_2D, 0);
  glPopMatrix();
  glPopAttrib();
  // The attribute stack restored the lighting switch behind the cache's back.
  lighting_ = glIsEnabled(GL_LIGHTING) ? 1 : 0;
}
