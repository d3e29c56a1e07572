#include "view3d/rsnapfeedback.h"

#include <GL/gl.h>
#include <algorithm>
#include <vector>

#include "ropengltraverser.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeoset.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "service/rmatreader.h"

namespace {
template <class T>
bool Holds(const std::vector<T*>& list, const void* p) {
  return std::find(list.begin(), list.end(), static_cast<const T*>(p)) != list.end();
}
}  // namespace

void rSnapFeedback::Record::Clear() {
  primitive = nullptr;
  set = nullptr;
  element = nullptr;
}

void rSnapFeedback::Reset() {
  for (Record* r : {&new_, &shown_}) {
    r->Clear();
    r->matrix = rMatrix();
  }
  // Taken so that the focus material exists while a snap runs.
  rMatReader::FindMaterial("#FOCUS", true);
}

void rSnapFeedback::Update(const rSnapTargetReport& report) {
  new_.primitive = report.primitive;
  new_.set = report.primitive ? report.set : nullptr;
  new_.element = report.element;
  new_.point = report.point;
  if (report.hasDirection) new_.direction = report.direction;
  if (report.element) {
    new_.matrix = report.element->GetWorldMatrix();
    new_.matrix.ResetLastColumn();
  }
  new_.mark = report.mark;
  Redraw();
}

void rSnapFeedback::Redraw() {
  // Whether the marker on the view changes: another primitive, the same one
  // at another point, or none any more. The mark flag alone redraws nothing.
  bool changed = false;
  if (new_.primitive) {
    const bool moved = new_.point != shown_.point;
    changed = new_.primitive != shown_.primitive || moved;
  } else {
    changed = shown_.primitive != nullptr;
  }
  shown_.primitive = new_.primitive;
  shown_.set = new_.set.Get();
  shown_.element = new_.element;
  shown_.matrix = new_.matrix;
  shown_.point = new_.point;
  shown_.direction = new_.direction;
  shown_.mark = new_.mark;
  if (!changed) return;
  ++redraws_;
  if (repaint_) repaint_();
}

void rSnapFeedback::End() {
  const bool shown = shown_.primitive != nullptr;
  for (Record* r : {&new_, &shown_}) {
    r->Clear();
    r->mark = false;
  }
  if (!shown) return;
  ++redraws_;
  if (repaint_) repaint_();
}

void rSnapFeedback::Draw(rOpenGLTraverser* traverser) {
  if (!new_.primitive || !traverser) return;
  traverser->SetFrontBuffer(-1);
  traverser->BeginOverlay();
  glColor3f(1.0f, 1.0f, 1.0f);
  DrawTarget(*traverser, new_);
  traverser->EndOverlay();
  traverser->SetFrontBuffer(0);
}

bool rSnapFeedback::DrawTarget(rOpenGLTraverser& traverser, Record& record) {
  rGeoSet* set = record.set.Get();
  if (!set || !record.primitive) return false;
  enum { None, Face, Point, Line, Frame } kind = None;
  if (auto* mesh = dynamic_cast<rPolyMesh*>(set)) {
    if (Holds(mesh->Polygons(), record.primitive))
      kind = Face;
    else if (Holds(mesh->Points(), record.primitive))
      kind = Point;
  } else if (auto* lines = dynamic_cast<rLineSet*>(set)) {
    if (Holds(lines->Lines(), record.primitive)) kind = Line;
  } else if (auto* frames = dynamic_cast<rFrameSet*>(set)) {
    if (Holds(frames->Frames(), record.primitive)) kind = Frame;
  }
  // A primitive that left its set (or died with it) is dropped: it is never
  // read.
  if (kind == None) {
    record.primitive = nullptr;
    return false;
  }
  // Between the traverser's BeginOverlay and EndOverlay: the element's
  // matrix is the local transform of vertices, lines and frames; faces are
  // marked in world coordinates.
  glPushMatrix();
  switch (kind) {
    case Face:
      traverser.SetLocalTransform(rMatrix());
      traverser.DrawFaceMarker(record.point, record.direction, 1.0f, record.mark ? 0.0f : 1.0f,
                               record.mark ? 0.0f : 1.0f);
      break;
    case Point:
      traverser.SetLocalTransform(record.matrix);
      traverser.DrawPointMarker(static_cast<const rPolyPoint*>(record.primitive)->position, 1.0f, 1.0f, 1.0f);
      break;
    case Line:
      // A line is marked at the snap point, taken into the element's frame.
      traverser.SetLocalTransform(record.matrix);
      traverser.DrawPointMarker((~record.matrix).Transform(record.point), 1.0f, 1.0f, 1.0f);
      break;
    case Frame:
      traverser.SetLocalTransform(record.matrix);
      traverser.DrawFrameMarker(static_cast<rFrameSet*>(set),
                                const_cast<rFrame*>(static_cast<const rFrame*>(record.primitive)));
      break;
    case None:
      break;
  }
  glPopMatrix();
  return true;
}
