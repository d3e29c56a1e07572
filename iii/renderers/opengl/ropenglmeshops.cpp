// The traverser's mesh cache operations: building, dropping and drawing the
// GL-side cache of a triangle mesh.
#include <GL/gl.h>

#include <QMessageBox>
#include <QString>

#include "ropenglmeshcache.h"
#include "ropenglrenderer.h"
#include "ropengltraverser.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"

namespace {

void ReportContextFailure(int line) {
  const QString text = QString::asprintf("FILE:%s \nLINE:%d \nMSG :'%s'", "iii/renderers/opengl/ropengltraverser",
                                         line, "rOpenGLTraverser::UnOptimize:  wglMakeCurrent 2) failed");
  QMessageBox::warning(nullptr, QStringLiteral("FUNCTIONALITY NOT IMPLEMENTED YET"), text, QMessageBox::Ok);
}

}  // namespace

void rOpenGLTraverser::Optimize(rPolyMesh* mesh) {
  if (!mesh) return;
  // One array draw takes one material: a mesh without its own takes the one
  // all its polygons share, and stays uncached when they differ.
  if (!mesh->GetMaterial() && mesh->PolygonCount() > 0) {
    rMaterial* shared = mesh->GetPolygon(0)->GetMaterial();
    for (const rPolygon* p : mesh->Polygons())
      if (p->GetMaterial() != shared) return;
    mesh->SetMaterial(shared);
  }
  BuildGeoCache(mesh);
}

bool rOpenGLTraverser::BuildGeoCache(rPolyMesh* mesh) {
  auto* geo = new rOpenGlGeo;
  if (!geo->Build(mesh)) {
    delete geo;
    return false;
  }
  mesh->SetCache(geo);
  return true;
}

void rOpenGLTraverser::UnOptimize(rPolyMesh* mesh) {
  if (!mesh || !mesh->GetCache()) return;
  const bool wasCurrent = owner_ && owner_->IsCurrent();
  if (!wasCurrent && (!owner_ || !owner_->MakeCurrent())) {
    ReportContextFailure(6217);
    return;
  }
  if (auto* geo = dynamic_cast<rOpenGlGeo*>(mesh->GetCache())) geo->DeleteList();
  mesh->SetCache(nullptr);
  if (!wasCurrent) owner_->DoneCurrent();
}

bool rOpenGLTraverser::DrawCachedMesh(rPolyMesh* mesh) {
  if (!rRenderPlatform::GetOptimization()) return false;
  auto* geo = dynamic_cast<rOpenGlGeo*>(mesh->GetCache());
  if (!geo) return false;
  if (!mesh->IsCacheCurrent()) {
    // The mesh changed since the cache was built: its arrays and list are
    // stale. A mesh that no longer qualifies draws plainly from now on.
    geo->DeleteList();
    mesh->SetCache(nullptr);
    if (!BuildGeoCache(mesh)) return false;
    geo = static_cast<rOpenGlGeo*>(mesh->GetCache());
  }
  const bool twoSided = mesh->GetUseBackface() || !backFaceCulling_;
  // Facing is left to GL: back faces are culled unless the mesh shows them.
  if (twoSided) {
    glDisable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  } else {
    glEnable(GL_CULL_FACE);
  }
  geo->Draw();
  drawnPolygons_ += geo->polygonCount;
  if (twoSided) {
    if (backFaceCulling_) glEnable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, backFaceCulling_ ? 0 : 1);
  }
  return true;
}
