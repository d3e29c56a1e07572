// Late operations of the OpenGL traverser: geometry queued during the walk
// and drawn after it, so that transparent surfaces blend over everything
// opaque, far ones first.
#include <GL/gl.h>

#include <cstring>

#include "ropengltraverser.h"
#include "scene/rflexmesh.h"
#include "scene/rframe.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtextset.h"

namespace {
bool SameMatrix(const rMatrix& a, const rMatrix& b) { return std::memcmp(a.Data(), b.Data(), 16 * sizeof(double)) == 0; }
}  // namespace

void rOpenGLTraverser::QueueLateOperation(rGeoSet* set, const rPolygon* polygon) {
  rLateOperation* op = latePool_.head;
  if (op)
    latePool_.Remove(op);
  else
    op = new rLateOperation;
  op->world = GetTopTransform();
  op->set = set;
  op->polygon = polygon;
  op->material = GetCurrentMaterial();
  rVector ref = set ? set->GetBBox().GetCenter() : rVector(0.0);
  if (polygon && polygon->VertexCount() > 0) ref = polygon->GetVertex(0)->GetPoint()->position;
  const rVector d = LocalEye(op->world) - ref;
  op->distance = d.Dot(d);
  switch (lateMode_) {
    case 1:
      // Ascending distance from the head; a record goes in front of those of
      // equal distance, so drawing from the tail keeps the queueing order
      // among them.
      lateSorted_.InsertSorted(
          op, [](const rLateOperation* a, const rLateOperation* b) { return a->distance < b->distance; }, &sortHint_);
      break;
    case 2:
      lateFirst_.AddTail(op);
      break;
    case 3:
      lateLast_.AddTail(op);
      break;
    default:
      // No list takes it: back to the pool at once.
      latePool_.AddTail(op);
      break;
  }
}

bool rOpenGLTraverser::DeferPolygon(rGeoSet* set, const rPolygon* polygon) {
  if (!IsLate()) return false;
  QueueLateOperation(set, polygon);
  return true;
}

void rOpenGLTraverser::RunLateOperations() {
  glPushMatrix();
  for (rTDLinkList<rLateOperation>* list : {&lateFirst_, &lateSorted_, &lateLast_}) {
    if (!list->head) continue;
    ResetState();
    lateMode_ = 0;
    DrawLateList(*list);
  }
  glPopMatrix();
  sortHint_ = nullptr;
}

void rOpenGLTraverser::DrawLateList(rTDLinkList<rLateOperation>& list) {
  const bool wasMain = inMainPass_;
  // Drawn outside the main pass: the kind operations draw at once, and a
  // transparent material switches blending on.
  inMainPass_ = false;
  const rLateOperation* previous = nullptr;
  for (rLateOperation* op = list.tail; op; op = rTDLinkList<rLateOperation>::Prev(op)) {
    if (!previous || !SameMatrix(previous->world, op->world)) {
      rMatrix m = baseView_ * op->world;
      m.ResetLastColumn();
      glLoadMatrixd(m.Data());
      PopTransform();
      PushTransform(op->world);
    }
    previous = op;
    if (op->polygon) {
      UseMaterial(op->polygon->GetMaterial() ? op->polygon->GetMaterial() : op->material, rMaterial::UseUnlessForced);
      DrawPolygon(op->polygon);
      continue;
    }
    UseMaterial(op->material, rMaterial::UseUnlessForced);
    switch (op->set->GetKind()) {
      case rGeoSet::MeshSet:
        RenderPolyMesh(static_cast<rPolyMesh*>(op->set));
        break;
      case rGeoSet::LineSet:
        RenderLineSet(static_cast<rLineSet*>(op->set));
        break;
      case rGeoSet::FrameSet:
        RenderFrames(static_cast<rFrameSet*>(op->set));
        break;
      case rGeoSet::Text2DSet:
        RenderText2D(static_cast<rTextSet*>(op->set));
        break;
      case rGeoSet::Text3DSet:
        RenderText3D(static_cast<rTextSet*>(op->set));
        break;
      default:
        // The flexible mesh shares its kind number with the floor, which is
        // never queued.
        if (auto* flex = dynamic_cast<rFlexMesh*>(op->set)) RenderFlexMesh(flex);
        break;
    }
  }
  while (rLateOperation* op = list.head) {
    list.Remove(op);
    latePool_.AddTail(op);
  }
  inMainPass_ = wasMain;
}

void rOpenGLTraverser::DrawPolygon(const rPolygon* polygon) {
  glShadeModel(GL_SMOOTH);
  const bool textured = TexturedNow();
  glBegin(GL_POLYGON);
  for (const rVertex* v : polygon->Vertices()) {
    glNormal3fv(v->GetNormal());
    const rPolyPoint* q = v->GetPoint();
    if (textured) glTexCoord2f(q->u, q->v);
    glVertex3d(q->position.x, q->position.y, q->position.z);
  }
  glEnd();
  // Counted with its mesh when the mesh queued it.
}

void rOpenGLTraverser::DrawTexturedPolygon(const rPolygon* polygon) {
  glBegin(GL_POLYGON);
  for (const rVertex* v : polygon->Vertices()) {
    const rPolyPoint* q = v->GetPoint();
    glTexCoord2f(q->u, q->v);
    glVertex3d(q->position.x, q->position.y, q->position.z);
  }
  glEnd();
}
