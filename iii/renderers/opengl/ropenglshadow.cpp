// Stencil shadows: the silhouette of every polygon mesh, as seen from the
// last directional or point light, is extruded away from the light into a
// volume; front faces of the volumes count up and back faces down in the
// stencil buffer, and every pixel left non-zero lies in shadow and is
// darkened.
#include <GL/gl.h>

#include "ropengltraverser.h"
#include "scene/rdsgtraverser.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"

void rOpenGLTraverser::RenderShadows(rDsgNode* start) {
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
  glEnable(GL_NORMALIZE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  SetLighting(false);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  depthSelector_ = 3;
  glEnable(GL_STENCIL_TEST);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glStencilFunc(GL_ALWAYS, 1, ~0u);

  // The volumes' windings point outwards seen from the light, which is the
  // opposite of the meshes' own: front faces are clockwise here.
  glFrontFace(GL_CW);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  shadowPass_ = 1;
  const int options = GetRenderOptions();
  SetRenderOptions(options & ~KindFrameSets);
  RenderPass(start);
  glFrontFace(GL_CCW);
  glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
  shadowPass_ = 2;
  RenderPass(start);
  SetRenderOptions(options);
  shadowPass_ = 0;

  glFrontFace(GL_CW);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_CULL_FACE);
  const bool culling = backFaceCulling_;
  backFaceCulling_ = false;
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  glColor4f(0.0f, 0.0f, 0.0f, 0.4f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glStencilFunc(GL_NOTEQUAL, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, 1.0, 0.0, 1.0, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glVertex2d(0.0, 0.0);
  glVertex2d(1.0, 0.0);
  glVertex2d(1.0, 1.0);
  glVertex2d(0.0, 1.0);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_NORMALIZE);
  glPopAttrib();
  // The culling flag comes back with the culling itself: a pick after the
  // frame takes only the faces the view draws.
  backFaceCulling_ = culling;
  glDepthMask(GL_TRUE);
  glFrontFace(GL_CCW);
  // The attribute stack brought the caps back; the caches follow them.
  lighting_ = -1;
  blending_ = false;
}

void rOpenGLTraverser::ExtrudeShadowVolume(const rPolyMesh* mesh) {
  // The light in the mesh's coordinates: a point light as a point, a
  // directional light as its far point, which the inverse world matrix
  // turns without moving.
  const rMatrix inverse = ~GetTopTransform();
  const rVector far(lightVector_[0], lightVector_[1], lightVector_[2]);
  const rVector light = lightVector_[3] != 0.0 ? inverse.Transform(far) : inverse.TransformNormal(far);
  auto facesLight = [&light](const rPolygon* p, const rVector& p0) { return p->GetNormal().Dot(light - p0); };
  for (const rPolygon* p : mesh->Polygons()) {
    if (p->VertexCount() < 3) continue;
    const rVector& p0 = p->GetVertex(0)->GetPoint()->position;
    if (facesLight(p, p0) <= 0.0) continue;
    const int n = p->VertexCount();
    for (int i = 0; i < n; ++i) {
      const rVertex* v = p->GetVertex(i);
      if (!v->GetEdge()) continue;
      const rVertex* mate = v->GetMate();
      // An open edge, or one whose neighbour faces away, is on the
      // silhouette.
      if (mate && mate->GetPolygon() && facesLight(mate->GetPolygon(), p0) >= 0.0) continue;
      const rVector& a = v->GetPoint()->position;
      const rVector& b = p->GetVertex((i + 1) % n)->GetPoint()->position;
      const rVector a2 = a + 100.0 * (a - light);
      const rVector b2 = b + 100.0 * (b - light);
      // Polygons wind counter-clockwise seen from outside, so the side
      // starting at the edge's end faces out of the volume.
      glBegin(GL_TRIANGLE_STRIP);
      glVertex3d(b.x, b.y, b.z);
      glVertex3d(b2.x, b2.y, b2.z);
      glVertex3d(a.x, a.y, a.z);
      glVertex3d(a2.x, a2.y, a2.z);
      glEnd();
    }
  }
}
