/*
 * Turns mouse presses and rectangle drags into changes of the current selection. ProcessInput
 * drives the gesture: a press picks one thing through StartPick, and a drag that began on nothing
 * picks many through PickRect. Both take sorted candidates from CollectCandidates and pass them
 * through Filter. RunSelectType then applies picks_, either directly with ApplyPicks or through a
 * configured command that calls ApplyPicks back on this object. For that reason picks_ and
 * pickState_ must be set before RunSelectType runs.
 */
#include "service/rautoselectcommand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/rtexthook.h"
#include "rpickgeometry.h"
#include "rt/rtsmartptr.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rtextset.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rvisualselection.h"

namespace {

using SelectArgs = rTEventParam2<rAutoSelectCommand*, int>;

constexpr int kEscapeKey = 27;
// Frames count a little beyond the pick radius: their origin is a point, and
// the user aims at it with a cursor of a few pixels.
constexpr double kFrameSlack = 3.0;
// The most ray hits one pick collects.
constexpr int kRayHits = 32;

// The key means different things in the two lists that CollectCandidates sorts, so they are never
// merged by it. A clicked frame 2 pixels from the pointer and 5000 units from the eye gets 2e6 +
// 0.005, so pixels dominate; elsewhere the key is the squared distance from the eye.
struct Candidate {
  rHitEntry entry;
  double key = 0.0;  // smaller first
};

rApplicationData* AppDataOf(const rCommand& cmd) {
  return dynamic_cast<rApplicationData*>(cmd.GetSelectionClass(rApplicationData::ClassID));
}

// The nearest group (the element itself first) at most level steps up.
rDsgGroup* GroupOf(rDsgElement* element, int level) {
  // The limit is inclusive: level 0 tests only the element itself, level 2 also its parent and
  // grandparent. A null result does not drop a candidate, it only leaves the entry without a
  // group.
  int climbed = 0;
  for (rDsgNode* n = element; n && climbed <= level; n = n->parent, ++climbed)
    if (rDsgGroup* g = n->AsGroup()) return g;
  return nullptr;
}

}  // namespace

// The rubber band of a rectangle drag: a closed white line just beyond the
// near plane, under the display root, at the overlay level.
struct rAutoSelectRubberBand {
  // Watched: a display graph that dies during the drag takes the band.
  rTSmartPtr<rDsgGroup> group;
  // Belongs to the group's geometry once added, so it is valid only while the watched group lives.
  // Show checks the group, not this pointer, and builds both anew when the group is gone.
  rLineSet* lines = nullptr;

  // Runs on every move of a drag: the group and its material are built once, then only the points
  // and lines are replaced.
  void Show(r3dWindowData& view, rDsgGraph* graph, int x0, int y0, int x1, int y1) {
    if (!graph || !graph->GetRootNode()) return;
    if (!group.Get()) {
      auto* group = new rDsgGroup("RubberBand");
      // The local variable hides the member of the same name, so the member has to be set through
      // this. Otherwise the next Show would find no group and build a second band.
      this->group = group;
      group->SetLevel(rDsgGroup::OverlayLevel);
      group->AllocGeometry();
      lines = new rLineSet;
      lines->AddFlags(rGeoSet::NeverCulled);
      auto* m = new rMaterial("RubberBand");
      m->SetAmbient(1.0f, 1.0f, 1.0f);
      m->SetDiffuse(1.0f, 1.0f, 1.0f);
      m->SetEmissive(1.0f, 1.0f, 1.0f);
      lines->SetMaterial(m);
      group->GetGeoContainer()->AddSet(lines);
      graph->GetRootNode()->AddLastChild(group);
    }
    const rVector sight = view.GetViewDirection();
    // The band lies in a plane square to the line of sight. In perspective it sits at 1.5 times
    // the near distance, so near 0.1 gives 0.15; in a parallel view it sits halfway between the
    // eye and the look-at point.
    const rVector origin = view.GetEye() + sight * (view.IsOrthographic() ? view.GetDistance() * 0.5 : view.GetNear() * 1.5);
    // The corners run round the rectangle, so joining neighbours gives its sides and not its
    // diagonals.
    const int xs[4] = {x0, x1, x1, x0};
    const int ys[4] = {y0, y0, y1, y1};
    rVector corners[4];
    // MapXYToPlane returns the point relative to the plane's origin, hence the addition. If the
    // mapping fails it returns zero and the corner falls on the origin itself.
    for (int i = 0; i < 4; ++i) corners[i] = origin + view.MapXYToPlane(origin, sight, xs[i], ys[i]);
    lines->Clear();
    rLinePoint* first = lines->AddPoint(corners[0]);
    rLinePoint* prev = first;
    for (int i = 1; i < 4; ++i) {
      rLinePoint* p = lines->AddPoint(corners[i]);
      lines->NewLine(prev, p);
      prev = p;
    }
    lines->NewLine(prev, first);
    lines->SetChanged();
  }
  void Hide() {
    // The group is already null if the display graph died first; the delete then does nothing, and
    // lines must still be reset because it went with the group.
    delete group.Get();  // leaves its parent, with its geometry
    group = nullptr;
    lines = nullptr;
  }
};

rAutoSelectCommand::rAutoSelectCommand() : rCommand(Interactive) {
  SetName("selAutoSelect");
  SetDoesNotChangeWorld(true);
  AddState(&rAutoSelectCommand::StartState);
}

// Covers destruction without a preceding Close; after a Close the band is already null and the
// call does nothing.
rAutoSelectCommand::~rAutoSelectCommand() { HideRubberBand(); }

// RunSelectType is called with 0 for a click, 1 for a click with Shift and Ctrl, 2 for a plain
// drag and 3 for a drag with Shift or Ctrl. A null name is stored as empty, and an empty name with
// mode 0 means the type is not set.
void rAutoSelectCommand::SetSelectType(int index, const char* commandName, int mode) {
  if (index < 0 || index > 3) return;
  types_[index].command = rString(commandName ? commandName : "");
  types_[index].mode = mode;
}

const rString& rAutoSelectCommand::GetSelectTypeCommand(int index) const {
  // Static, because the method returns a reference that must outlive the call for a bad index.
  static const rString empty;
  return index >= 0 && index < 4 ? types_[index].command : empty;
}

int rAutoSelectCommand::GetSelectTypeMode(int index) const {
  return index >= 0 && index < 4 ? types_[index].mode : 0;
}

rSelection* rAutoSelectCommand::GetSelection() {
  rCommandManager* m = GetCommandManager();
  return m && m->GetSelectionPool() ? m->GetSelectionPool()->GetCurrent() : nullptr;
}

// With these defaults a click considers faces and texts but no frames or lines, a group is looked
// for up to 16 steps above the element, and Filter accepts each candidate.
int rAutoSelectCommand::GetPickFilter() { return PickFaces; }
int rAutoSelectCommand::GetPickLevel() { return 16; }
bool rAutoSelectCommand::Filter(rHitEntry&, rHitInfo&) { return true; }
void rAutoSelectCommand::SelectChange(rHitInfo&, bool) {}

// --- candidates -----------------------------------------------------------------

void rAutoSelectCommand::CollectCandidates(r3dWindowData* window, int x0, int y0, int x1, int y1, bool rect,
                                           std::vector<rHitEntry>& out) {
  // Cleared before the checks, so a missing window, an empty viewport or a missing graph gives an
  // empty result and not the old one. On success frames come first, then everything else, each
  // part sorted by key.
  out.clear();
  if (!window || window->GetViewportWidth() <= 0 || window->GetViewportHeight() <= 0) return;
  rApplicationData* app = AppDataOf(*this);
  rDsgGraph* graph = rsvcpick::GraphOf(window, app);
  if (!graph) return;
  const int filter = GetPickFilter();
  const int level = std::max(0, GetPickLevel());
  const double radius = std::max(0, app ? app->GetPickRadius() : 4);
  // A drag may run in either direction: a press at x 300 released at x 100 still gives left 100
  // and right 300.
  const double left = std::min(x0, x1), right = std::max(x0, x1);
  const double top = std::min(y0, y1), bottom = std::max(y0, y1);
  const auto inside = [&](double x, double y) { return x >= left && x <= right && y >= top && y <= bottom; };
  const rVector eye = window->GetEye();

  std::vector<Candidate> frames;
  std::vector<Candidate> others;

  const bool wantFrames = (filter & PickFrames) != 0;
  const bool wantLines = (filter & PickLines) != 0;
  const bool wantFaces = (filter & PickFaces) != 0;

  // Clicks that want only faces skip this walk, since the ray below finds them. Meshes are tested
  // here just for rectangles.
  if (wantFrames || wantLines || (wantFaces && rect)) {
    rsvcpick::ForEachShownElement(graph->GetRootNode(), [&](rDsgElement* element, const rMatrix& world) {
      rGeoContainer* container = element->GetGeoContainer();
      if (!container) return;
      for (int s = 0; s < container->Count(); ++s) {
        rGeoSet* set = container->GetSet(s);
        if (!rsvcpick::IsSetShown(set)) continue;
        if (wantFrames && set->GetKind() == rGeoSet::FrameSet) {
          auto* fs = static_cast<rFrameSet*>(set);
          for (rFrame* f : fs->Frames()) {
            if (!f->TestFlag(rFrame::Visible)) continue;
            const rVector p = world.Transform(f->GetMatrix().GetP());
            double px = 0.0, py = 0.0;
            if (!rsvcpick::ProjectToWindow(*window, p, px, py)) continue;
            const double d = std::hypot(px - x0, py - y0);
            // The slack applies to clicks only: with a pick radius of 4 a frame is taken up to 7
            // pixels away, while a rectangle needs its origin inside.
            if (rect ? !inside(px, py) : d > radius + kFrameSlack) continue;
            Candidate c;
            c.entry.group = GroupOf(element, level);
            c.entry.element = element;
            c.entry.set = set;
            c.entry.frame = f;
            c.entry.point = p;
            c.entry.distance2 = (p - eye).Square();
            // A click takes the frame nearest the pointer; the eye decides
            // between frames on the same spot.
            c.key = rect ? c.entry.distance2 : d * 1e6 + std::sqrt(c.entry.distance2) * 1e-6;
            frames.push_back(c);
          }
        } else if (wantLines && set->GetKind() == rGeoSet::LineSet) {
          auto* ls = static_cast<rLineSet*>(set);
          for (int li = 0; li < ls->LineCount(); ++li) {
            const rLine* line = ls->GetLine(li);
            // A line without points would otherwise pass the rectangle test, as no point could
            // clear the all flag, and GetPoint(0) would then be read below.
            if (!line || line->PointCount() == 0) continue;
            bool all = true;
            // Stays infinite when nothing could be measured, so the radius test below rejects the
            // line.
            double best = HUGE_VAL;
            rVector bestPoint(0.0);
            rVector prev(0.0);
            double ppx = 0.0, ppy = 0.0;
            bool prevOk = false;
            for (int k = 0; k < line->PointCount(); ++k) {
              const rVector p = world.Transform(line->GetPoint(k)->position);
              double px = 0.0, py = 0.0;
              const bool ok = rsvcpick::ProjectToWindow(*window, p, px, py);
              if (!ok || !inside(px, py)) all = false;
              if (!rect && ok) {
                // A segment is measured only when both its ends project into the window. One with
                // a failed end is skipped, and measuring resumes once two neighbouring points
                // succeed. A line of a single point is measured as a point.
                if (prevOk) {
                  double t = 0.0;
                  const double d = rsvcpick::SegmentDistance(x0, y0, ppx, ppy, px, py, t);
                  if (d < best) {
                    best = d;
                    bestPoint = prev + (p - prev) * t;
                  }
                } else if (line->PointCount() == 1) {
                  best = std::hypot(px - x0, py - y0);
                  bestPoint = p;
                }
              }
              prev = p;
              ppx = px;
              ppy = py;
              prevOk = ok;
            }
            // Crossing the rectangle is not enough: a line from x 120 to x 400 is dropped by a
            // rectangle from 100 to 300.
            if (rect ? !all : best > radius) continue;
            Candidate c;
            c.entry.group = GroupOf(element, level);
            c.entry.element = element;
            c.entry.set = set;
            c.entry.polygon = li;
            c.entry.point = rect ? world.Transform(line->GetPoint(0)->position) : bestPoint;
            c.entry.distance2 = (c.entry.point - eye).Square();
            // For a clicked line the pixel distance only decides whether it qualifies. Among those
            // within the radius the one nearer the eye comes first, unlike frames.
            c.key = c.entry.distance2;
            others.push_back(c);
          }
        } else if (wantFaces && rect && set->GetKind() == rGeoSet::MeshSet) {
          // A mesh counts when its whole box shows inside the rectangle.
          const rBBox& box = set->GetBBox();
          if (!box.IsValid()) continue;
          bool all = true;
          // The bits of k choose the minimum or maximum on each axis, so k = 5 is maximum x,
          // minimum y, maximum z. The loop stops at the first corner that falls outside.
          for (int k = 0; k < 8 && all; ++k) {
            const rVector corner((k & 1) ? box.GetMax().x : box.GetMin().x, (k & 2) ? box.GetMax().y : box.GetMin().y,
                                 (k & 4) ? box.GetMax().z : box.GetMin().z);
            double px = 0.0, py = 0.0;
            all = rsvcpick::ProjectToWindow(*window, world.Transform(corner), px, py) && inside(px, py);
          }
          if (!all) continue;
          Candidate c;
          c.entry.group = GroupOf(element, level);
          c.entry.element = element;
          c.entry.set = set;
          c.entry.point = world.Transform(box.GetCenter());
          c.entry.distance2 = (c.entry.point - eye).Square();
          c.key = c.entry.distance2;
          others.push_back(c);
        }
      }
    });
  }

  if (wantFaces && !rect && window->UpdateRay(x0, y0, r3dWindowData::UpdateRayOnly)) {
    rRayPicker& picker = window->GetRayPicker();
    // The picker belongs to the window, so its settings are saved and put back after the hits have
    // been copied. A return added in between would leave the widened settings behind for other
    // users of the window.
    const int oldMask = picker.GetMask(), oldLevel = picker.GetLevel(), oldBuffer = picker.GetBufferSize();
    // The picker drops a hit without a group in its climb; the pick level
    // only chooses the reported group, so the picker climbs to the root and
    // the group is found here.
    picker.SetMask(-1);
    picker.SetLevel(1 << 20);
    picker.SetBufferSize(kRayHits);
    graph->RaySelect(&picker);
    for (int i = 0; i < picker.GetHitCount(); ++i) {
      Candidate c;
      c.entry = *picker.GetHit(i);
      c.entry.group = GroupOf(c.entry.element, level);
      c.key = c.entry.distance2;
      others.push_back(c);
    }
    picker.SetMask(oldMask);
    picker.SetLevel(oldLevel);
    picker.SetBufferSize(oldBuffer);
    // A text under the pointer counts as its element's, at its anchor's
    // distance: a face nearer the eye still wins.
    if (rTextSet* text = rsvcpick::PickText(*window, graph, x0, y0, int(radius)); text && text->Count() > 0) {
      // PickText yields only the text set, so the graph is walked again to find the element that
      // holds it and the matrix that places it.
      rsvcpick::ForEachShownElement(graph->GetRootNode(), [&](rDsgElement* element, const rMatrix& world) {
        rGeoContainer* container = element->GetGeoContainer();
        if (!container || container->FindSet(text) < 0) return;
        Candidate c;
        c.entry.group = GroupOf(element, level);
        c.entry.element = element;
        c.entry.set = text;
        c.entry.point = world.Transform(text->GetItem(0)->placement.GetP());
        c.entry.distance2 = (c.entry.point - eye).Square();
        c.key = c.entry.distance2;
        others.push_back(c);
      });
    }
  }

  const auto byKey = [](const Candidate& a, const Candidate& b) { return a.key < b.key; };
  // Frames are sorted apart and put out first, so a frame within reach wins even over a face
  // nearer the eye. The stable sort keeps equal keys in the order they were found.
  std::stable_sort(frames.begin(), frames.end(), byKey);
  std::stable_sort(others.begin(), others.end(), byKey);
  for (const Candidate& c : frames) out.push_back(c.entry);
  for (const Candidate& c : others) out.push_back(c.entry);
}

namespace {
// The group and the distance are not carried over; a Filter that needs them must read the entry.
// For a line, the primitive is its index within the set.
void FillHit(const rHitEntry& e, rHitInfo& hit) {
  hit.Clear();
  hit.SetElement(e.element);
  hit.SetGeoSet(e.set);
  hit.SetPrimitive(e.polygon);
  hit.SetPoint(e.point);
  hit.SetFrame(e.frame);
}
}  // namespace

// Returns the first candidate that Filter accepts, in the order of CollectCandidates. The previous
// pick is forgotten first, so a miss leaves both hit and lastPick_ cleared. Each candidate gets a
// fresh hit, so what Filter wrote into a rejected one does not carry over.
bool rAutoSelectCommand::StartPick(r3dWindowData* window, int x, int y, rHitInfo& hit) {
  hasLastPick_ = false;
  lastPick_.Clear();
  hit.Clear();
  std::vector<rHitEntry> candidates;
  CollectCandidates(window, x, y, x, y, false, candidates);
  for (rHitEntry& e : candidates) {
    rHitInfo h;
    FillHit(e, h);
    if (!Filter(e, h)) continue;
    hit = h;
    lastPick_ = h;
    hasLastPick_ = true;
    return true;
  }
  return false;
}

void rAutoSelectCommand::SetPick(rDsgElement* element, int primitive) {
  lastPick_.Clear();
  hasLastPick_ = element != nullptr;
  if (!element) return;
  lastPick_.SetElement(element);
  lastPick_.SetPrimitive(primitive);
}

int rAutoSelectCommand::PickRect(r3dWindowData* window, int x0, int y0, int x1, int y1, std::vector<rHitInfo>& out) {
  out.clear();
  std::vector<rHitEntry> candidates;
  CollectCandidates(window, x0, y0, x1, y1, true, candidates);
  for (rHitEntry& e : candidates) {
    rHitInfo h;
    FillHit(e, h);
    if (!Filter(e, h)) continue;
    // One item per thing, even when a filter maps several candidates onto it.
    const bool seen = std::any_of(out.begin(), out.end(), [&](const rHitInfo& o) {
      // The point is not compared, so two hits on the same primitive at different places count as
      // one item.
      return o.GetElement() == h.GetElement() && o.GetGeoSet() == h.GetGeoSet() &&
             o.GetPrimitive() == h.GetPrimitive() && o.GetFrame() == h.GetFrame();
    });
    if (!seen) out.push_back(h);
  }
  return int(out.size());
}

// --- applying picks ----------------------------------------------------------------

void rAutoSelectCommand::ApplyPicks(const std::vector<rHitInfo>& picks, int mode, int state) {
  auto* selection = dynamic_cast<rVisualSelection*>(GetSelection());
  if (!selection) return;
  const bool shift = (state & rCommandEvent::Shift) != 0;
  const bool ctrl = (state & rCommandEvent::Ctrl) != 0;
  // Modifiers matter only when the mode is Replace: Shift alone then adds, Shift with Ctrl
  // toggles. In mode Add, Shift with Ctrl still adds.
  enum { Only, AddEach, ToggleEach } how = Only;
  if (mode == Add)
    how = AddEach;
  else if (mode == Toggle)
    how = ToggleEach;
  else if (shift && ctrl)
    how = ToggleEach;
  else if (shift || ctrl)
    how = AddEach;
  // Has to stand before Clear, so that an unknown mode leaves the selection as it was.
  if (mode != Replace && mode != Add && mode != Toggle) return;

  selection->BeginSelection();
  // With no picks this is all that happens, which is how a click on nothing empties the selection.
  // SelectChange is not called for the items cleared here.
  if (how == Only) selection->Clear();
  for (const rHitInfo& p : picks) {
    rHitInfo hit = p;
    if (how == ToggleEach && selection->IsItemIncluded(hit)) {
      if (selection->RemoveItem(hit)) SelectChange(hit, false);
    } else if (selection->AddItem(hit)) {
      SelectChange(hit, true);
    }
  }
  selection->EndSelection();
}

void rAutoSelectCommand::RunSelectType(int index) {
  // A type that is not set: clicks fall back to type 0, drags select nothing.
  if (types_[index].command.IsEmpty() && types_[index].mode == 0) {
    // The fallback changes the type but not pickState_, so a click with Shift and Ctrl that lands
    // on type 0 in mode Replace still toggles in ApplyPicks.
    if (index == 1)
      index = 0;
    else if (index == 3)
      index = 2;
  }
  if (types_[index].command.IsEmpty() && types_[index].mode == 0) {
    if (index >= 2) return;
    // Nothing configured at all: a click replaces as mode 1 does.
    ApplyPicks(picks_, Replace, pickState_);
    return;
  }
  const int mode = types_[index].mode ? types_[index].mode : int(Replace);
  rCommandManager* manager = GetCommandManager();
  const char* name = types_[index].command.c_str();
  // A name that does not resolve is no error: the picks are then applied directly with the same
  // mode.
  if (manager && *name && manager->ResolveCommand(name)) {
    Execute(name, new SelectArgs(this, mode));
    return;
  }
  ApplyPicks(picks_, mode, pickState_);
}

// --- the gesture -----------------------------------------------------------------------

void rAutoSelectCommand::StartState() {
  // A derived command's own prompt is kept.
  if (GetPrompt().IsEmpty())
    SetPrompt(rLocalText("Click or drag to select; hold Shift or Ctrl to add, Shift+Ctrl to toggle."));
  pressed_ = false;
  dragging_ = false;
  picks_.clear();
  ProcessEventMethod(&rAutoSelectCommand::ProcessInput);
}

void rAutoSelectCommand::Close() {
  HideRubberBand();
  pressed_ = false;
  dragging_ = false;
  rCommand::Close();
}

void rAutoSelectCommand::HideRubberBand() {
  if (rubberBand_) {
    // Must come before the delete: the struct merely watches its group, so deleting the struct
    // alone would leave the band in the display graph.
    rubberBand_->Hide();
    delete rubberBand_;
    rubberBand_ = nullptr;
  }
}

void rAutoSelectCommand::ProcessInput(rCommandEvent* event, rWindowData* window) {
  if (!event) return;
  if (event->GetType() == rCommandEvent::KeyDown && event->GetKey() == kEscapeKey) {
    SetNextState(nullptr);
    return;
  }
  // Null for a window of another kind. A press there finds nothing and acts like one on empty
  // space, and moves are ignored.
  auto* view = dynamic_cast<r3dWindowData*>(window);
  const int state = event->GetState();
  switch (event->GetType()) {
    case rCommandEvent::Press: {
      if ((state & rCommandEvent::RightButton) && !(state & rCommandEvent::LeftButton)) {
        SetNextState(nullptr);
        return;
      }
      if (!(state & rCommandEvent::LeftButton)) return;
      // The modifiers are fixed at the press; the release of a drag uses these, not the keys held
      // at that time.
      pickState_ = state & rCommandEvent::ModifierMask;
      pressX_ = event->GetX();
      pressY_ = event->GetY();
      dragging_ = false;
      picks_.clear();
      rHitInfo hit;
      const bool both = (pickState_ & rCommandEvent::Shift) && (pickState_ & rCommandEvent::Ctrl);
      if (StartPick(view, pressX_, pressY_, hit)) {
        // A press that hit something cannot start a rectangle, because Move returns while pressed_
        // is false.
        pressed_ = false;
        picks_.push_back(hit);
        RunSelectType(both ? 1 : 0);
      } else {
        // A press on nothing: a drag from here draws the rectangle; a plain
        // press clears (mode 1 with no modifier, as the type decides).
        pressed_ = true;
        RunSelectType(both ? 1 : 0);
      }
      BatchRender();
      return;
    }
    case rCommandEvent::Move: {
      if (!pressed_ || !view) return;
      const int dx = event->GetX() - pressX_, dy = event->GetY() - pressY_;
      // The threshold applies only until the drag has begun; moving back close to the press point
      // does not end it.
      if (!dragging_ && std::hypot(double(dx), double(dy)) < rCommandManager::DragThreshold) return;
      dragging_ = true;
      if (!rubberBand_) rubberBand_ = new rAutoSelectRubberBand;
      rubberBand_->Show(*view, rsvcpick::GraphOf(view, AppDataOf(*this)), pressX_, pressY_, event->GetX(),
                        event->GetY());
      BatchRender();
      return;
    }
    case rCommandEvent::Release: {
      // Kept before the flags are reset, since a release without a drag has nothing left to do:
      // its click was handled at the press.
      const bool wasDragging = dragging_;
      pressed_ = false;
      dragging_ = false;
      // Takes the band's line set out of the graph before PickRect walks that graph.
      HideRubberBand();
      if (!wasDragging) return;
      PickRect(view, pressX_, pressY_, event->GetX(), event->GetY(), picks_);
      // Either modifier is enough for type 3, whereas a click needs both for type 1.
      RunSelectType(pickState_ & (rCommandEvent::Shift | rCommandEvent::Ctrl) ? 3 : 2);
      BatchRender();
      return;
    }
    default:
      return;
  }
}

// --- the select type commands ----------------------------------------------------------

namespace {
// Only the caller and the mode travel in the arguments. The picks and modifiers are read from the
// caller when the step runs, so it must still exist and hold the same picks. Missing or foreign
// data does nothing.
void RunSelectArgs(rCommand& cmd) {
  auto* args = dynamic_cast<SelectArgs*>(static_cast<rEventParam*>(cmd.GetCommandData()));
  if (!args || !args->Get1()) return;
  rAutoSelectCommand* caller = args->Get1();
  caller->ApplyPicks(caller->GetPicks(), args->Get2(), caller->GetPickState());
}
}  // namespace

rClickSelectCommand::rClickSelectCommand() : rCommand(SubStep) {
  SetName("selClickSelect");
  SetDoesNotChangeWorld(true);
  AddState(&rClickSelectCommand::Start);
}
rClickSelectCommand::~rClickSelectCommand() = default;
void rClickSelectCommand::Start() { RunSelectArgs(*this); }

// Differs from rClickSelectCommand only in its name: ApplyPicks treats picks from a click and from
// a rectangle alike.
rRectSelectCommand::rRectSelectCommand() : rCommand(SubStep) {
  SetName("selRectSelect");
  SetDoesNotChangeWorld(true);
  AddState(&rRectSelectCommand::Start);
}
rRectSelectCommand::~rRectSelectCommand() = default;
void rRectSelectCommand::Start() { RunSelectArgs(*this); }
