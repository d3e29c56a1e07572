/*
 * Searches for interface sections that can be plugged together and drives a drag through snapping,
 * docking and undocking. BeginPlugPlay collects the dragged interfaces and runs a first search; a
 * drag step then goes through TranslatePlugPlay, which says how far to move, and UpdatePlugPlay,
 * which searches again, and EndPlugPlay connects what snapped. CheckProximity is the core: it
 * fills candidates_ on the screen or in the world, draws their indicators and moves the selection
 * on entering the magnet range. The status at the start and the current one together decide
 * whether a component is held, pulled off or docked.
 */
#include "simulation/interface/rplugplayhelper.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "foundation/rassert.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/interface/rsiminterfacefield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/resource/rsimnode.h"

namespace {

constexpr int IndicatorLevel = 32000;
constexpr std::uint32_t IndicatorSetFlags = rGeoSet::Auxiliary | rGeoSet::Shown;

const rMatrix* FrameOf(const rSimInterfaceSection* s) {
  const rFrame* f = s ? s->GetFrame() : nullptr;
  return f ? &f->GetMatrix() : nullptr;
}

rSimNode* NodeOf(const rSimInterfaceSection* s) {
  rSimInterface* i = s ? s->GetInterface() : nullptr;
  return i ? i->GetNode() : nullptr;
}

// Reads the world matrix as it stands, without updating the graph; UpdateWorld or UpdateGraph has
// to run first after a placement changed.
const rMatrix& HelperWorldOf(rSimNode* node) { return node->Transform()->GetWorldMatrix(); }

double SquaredLength(const rVector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

double AngleOf(const rMatrix& m) {
  double x = 0, y = 0, z = 0, a = 0;
  m.GetAxisAngle(&x, &y, &z, &a);
  return a;
}

rTSmartRefPtr<rMaterial> LineMaterial(float r, float g, float b) {
  rTSmartRefPtr<rMaterial> m(new rMaterial());
  m->SetAmbient(r, g, b, 1.0f);
  m->SetDiffuse(r, g, b, 1.0f);
  m->SetBlendMode(3);
  m->SetDepthSelector(1);  // always: drawn over everything
  return m;
}

// Whether s may be connected to t as far as their present links go: each is
// free or already connected to the other.
bool FreeOrLinked(const rSimInterfaceSection* s, const rSimInterfaceSection* t) {
  return (!s->IsConnected() || s->GetConnectedSection() == t) && (!t->IsConnected() || t->GetConnectedSection() == s);
}

// The ray-point measure of the screen search: the point must lie beside the
// segment (between its ends); r is its position along the ray from the
// near plane and q its squared distance from the ray, scaled so that after
// the search's near-plane correction q·n/(n + r) it reads k·p², p being the
// distance in pixels on the screen.
bool RayPointMeasure(const rRay& ray, const rVector& point, double k, double n, double& q, double& r) {
  if (k <= 0.0) return false;
  const rVector rel = point - ray.GetOrigin();
  r = rel.x * ray.GetDirection().x + rel.y * ray.GetDirection().y + rel.z * ray.GetDirection().z;
  if (r < 0.0 || r > ray.GetLength()) return false;
  // Pythagoras on the unit ray direction; the maximum keeps rounding from making the square
  // negative.
  const double d2 = std::max(0.0, SquaredLength(rel) - r * r);
  // With n = 1, r = 9, k = 0.01 and a squared distance of 1, q is 10; the correction by n / (n +
  // r) gives 1. On the screen that is 10 pixels, and k * 10 * 10 is 1 as well.
  q = d2 * n / ((n + r) * k);
  return true;
}

}  // namespace

// --- records -----------------------------------------------------------------------

rPlugPlayHelper::rPlugInfo::rPlugInfo() = default;

rPlugPlayHelper::rPlugInfo::~rPlugInfo() {
  // Each marker owns its geometry (the line lives in the peer marker's).
  delete ownMarker;
  delete peerMarker;
}

// Takes a record from the free list or builds one with its two markers and line. A recycled record
// keeps its old sections, distance, angle and offset; shadowed alone is reset, so the caller has
// to set the rest it uses.
rPlugPlayHelper::rPlugInfo* rPlugPlayHelper::NewPlugInfo() {
  rPlugInfo* info = nullptr;
  if (free_.Count() > 0) {
    info = free_[free_.Count() - 1];
    free_.RemoveAt(free_.Count() - 1);
  } else {
    info = new rPlugInfo();
    for (rDsgGroup** marker : {&info->ownMarker, &info->peerMarker}) {
      // No bound of its own: never culled, and no part of the bound of the
      // component it hangs in.
      auto* e = new rDsgGroup("PlugPlayIndicator");
      e->AllocGeometry();
      e->AllocTransform();
      e->SetLevel(IndicatorLevel);
      *marker = e;
    }
    auto* line = new rLineSet();
    line->SetFlags(IndicatorSetFlags);
    line->SetMaterial(candidateMaterial_.Get());
    line->SetInheritance(rMaterial::InheritDescendants);
    rLinePoint* a = line->AddPoint(rVector(0.0, 0.0, 0.0));
    rLinePoint* b = line->AddPoint(rVector(0.0, 0.0, 0.0));
    rLine* l = line->NewLine();
    l->AddPoint(a);
    l->AddPoint(b);
    info->peerMarker->GetGeoContainer()->AddSet(line);
    info->line = line;
  }
  info->shadowed = false;
  return info;
}

// Records go to the free list, with their markers and lines, and are not deleted. DetachIndicators
// has to run first, because it finds the markers through candidates_.
void rPlugPlayHelper::FlushPlugged() {
  for (int i = 0; i < candidates_.Count(); ++i) free_.Add(candidates_[i]);
  candidates_.Clear();
}

void rPlugPlayHelper::FlushUnplugged() {
  for (int i = 0; i < plugList_.Count(); ++i) free_.Add(plugList_[i]);
  plugList_.Clear();
}

// --- life ---------------------------------------------------------------------------

rPlugPlayHelper::rPlugPlayHelper() { Init(); }

rPlugPlayHelper::~rPlugPlayHelper() {
  DetachIndicators();
  for (int i = 0; i < candidates_.Count(); ++i) delete candidates_[i];
  for (int i = 0; i < plugList_.Count(); ++i) delete plugList_[i];
  for (int i = 0; i < free_.Count(); ++i) delete free_[i];
}

void rPlugPlayHelper::Init() {
  screenSpace_ = true;
  tie_ = 0.1;
  SetIndicateDistance(600.0);
  SetMagnetDistance(250.0);
  startPlacement_ = rMatrix();
  prompt_ = "Select Component to plug-n-play";
  candidateMaterial_ = LineMaterial(0.0f, 1.0f, 0.0f);
  shadowedMaterial_ = LineMaterial(0.0f, 0.0f, 1.0f);
  screenIndicate_ = 200;
  screenMagnet_ = 50;
  screenIndicateThreshold_ = 0.0;
  screenMagnetThreshold_ = 0.0;
}

void rPlugPlayHelper::SetIndicateDistance(const double d) {
  indicate_ = d;
  indicate2_ = d * d;
}

void rPlugPlayHelper::SetMagnetDistance(const double d) {
  magnet_ = d;
  magnet2_ = d * d;
}

// Both limits are in the measure of the matching search: a scaled squared pixel distance on the
// screen, a squared length in the world. A candidate's distance is comparable only with the limit
// of the mode that produced it.
double rPlugPlayHelper::MagnetThreshold() const { return screenSpace_ ? screenMagnetThreshold_ : magnet2_; }

void rPlugPlayHelper::UpdateWorld() {
  if (world_) world_->UpdateGraph(false);
}

// World size of one pixel at the near plane. With near 1, focal length 2 and a height of 1000
// pixels: 2 * 1 / (2 * 1000) = 0.001. An unusable view gives 0, with which RayPointMeasure finds
// nothing.
double rPlugPlayHelper::PixelScale(const r3dWindowData* window) {
  if (!window) return 0.0;
  const int h = window->GetViewportHeight();
  const double f = window->GetFocalLength();
  if (h <= 0 || !(f > 0.0)) return 0.0;
  // The view's height spans 2/f at unit depth, so 2·near/f at the near plane.
  return 2.0 * window->GetNear() / (f * h);
}

// --- collecting ----------------------------------------------------------------------

void rPlugPlayHelper::BuildInterfaceList(rSimResourceSelection* selection) {
  interfaces_.Clear();
  if (!selection) return;
  for (int i = 0, n = selection->Count(); i < n; ++i)
    if (rSimNode* node = selection->GetNode(i)) BuildNodesInterfaceList(node);
}

// Collects the subtree in pre-order. Connected interfaces stay in the list, because
// CheckIfNeedsToUnconnect looks for them there.
void rPlugPlayHelper::BuildNodesInterfaceList(rSimNode* node) {
  for (rSimInterface* i = node->IterateInterfaces(nullptr); i; i = node->IterateInterfaces(i))
    if (!i->IsAbstract()) interfaces_.Add(i);
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) BuildNodesInterfaceList(c);
}

// Adds one ray for each dragged interface, in the order of interfaces_, even when it has no usable
// section: ConsiderPair finds the ray by the interface's index. The ray runs from the eye through
// a section's origin and covers the near to the far distance.
void rPlugPlayHelper::BuildInterfaceRays(r3dWindowData* window) {
  rays_.Clear();
  if (!rASSERT(window)) return;
  const rVector eye = window->GetEye();
  const double n = window->GetNear(), f = window->GetFar();
  rRay last;
  last.Set(rVector(0, 0, 0), rVector(0, 0, 1), 0.0);  // unset: finds nothing
  for (int i = 0; i < interfaces_.Count(); ++i) {
    rSimInterface* face = interfaces_[i];
    rSimNode* node = face->GetNode();
    for (int s = 0; node && s < face->SectionCount(); ++s) {
      const rMatrix* frame = FrameOf(face->GetSection(s));
      if (!frame) continue;
      rVector u = HelperWorldOf(node).Transform(frame->GetP()) - eye;
      const double len = std::sqrt(SquaredLength(u));
      if (!(len > 0.0)) continue;
      u = u * (1.0 / len);
      last.SetSegment(eye + u * n, eye + u * f);
    }
    rays_.Add(last);
  }
}

// --- searching -----------------------------------------------------------------------

void rPlugPlayHelper::ConsiderPair(rSimInterface* own, rSimInterface* peer, rSimNode* node, const rMatrix& invNode,
                                   r3dWindowData* window, bool allowConnected) {
  // With allowConnected, connected interfaces go on to the section checks, where FreeOrLinked
  // admits a docked pair but no section held by a third one.
  if (!allowConnected && (own->IsConnected() || peer->IsConnected())) return;
  rSimNode* ownNode = own->GetNode();
  if (!ownNode) return;
  const bool screen = window != nullptr;
  double bestAngle = 1000.0, bestDistance = 1e37;
  rSimInterfaceSection* bestOwn = nullptr;
  rSimInterfaceSection* bestPeer = nullptr;
  rVector bestOffset(0, 0, 0);
  // Takes own coordinates into those of the peer's node, where the frames of both sides are
  // compared.
  const rMatrix R = invNode * HelperWorldOf(ownNode);
  const int ownIndex = screen ? interfaces_.Find(own) : -1;
  for (int a = 0; a < own->SectionCount(); ++a) {
    rSimInterfaceSection* s = own->GetSection(a);
    const rMatrix* fs = FrameOf(s);
    if (!fs) continue;
    double tolerance = own->GetAngleTolerance();
    rMatrix M = R * *fs;
    const rMatrix invM = ~M;
    for (int b = 0; b < peer->SectionCount(); ++b) {
      rSimInterfaceSection* t = peer->GetSection(b);
      const rMatrix* ft = FrameOf(t);
      if (!ft) continue;
      const rVector d = ft->GetP() - M.GetP();
      double D = 0.0;
      if (screen) {
        if (ownIndex < 0 || ownIndex >= rays_.Count()) continue;
        const rVector W = HelperWorldOf(node).Transform(ft->GetP());
        double q = 0.0, r = 0.0;
        if (!RayPointMeasure(rays_[ownIndex], W, pixelScale_, near_, q, r)) continue;
        // Second half of the perspective correction begun in RayPointMeasure, which makes q
        // comparable with the pixel thresholds.
        if (r > 0.0) q = q * near_ / (near_ + r);
        if (!(q < screenIndicateThreshold_)) continue;
        D = q;
      } else {
        D = SquaredLength(d);
        if (D > indicate2_) continue;
      }
      const double angle = AngleOf(*ft * invM);
      tolerance = std::min(tolerance, peer->GetAngleTolerance());
      if (angle > tolerance) continue;
      // The screen search passes no placement, since sections that meet on the screen can lie far
      // apart in depth.
      if (!s->Match(t, screen ? nullptr : &M)) continue;
      if (!FreeOrLinked(s, t)) continue;
      // Distances that differ by less than tie_ (0.1) count as equal and the smaller angle
      // decides: against a best of 5.00, a pair at 5.05 wins if its angle is smaller, while one at
      // 5.20 loses outright.
      const double gap = std::fabs(D - bestDistance);
      const bool better = gap >= tie_ ? D < bestDistance : angle < bestAngle;
      if (!better) continue;
      bestDistance = D;
      bestAngle = angle;
      bestOwn = s;
      bestPeer = t;
      // Turned into the axes of the peer's frame, where AttachIndicators draws the line.
      bestOffset = (~*ft).TransformNormal(d);
    }
  }
  if (!bestOwn) return;
  rPlugInfo* info = NewPlugInfo();
  candidates_.Add(info);
  info->own = bestOwn;
  info->peer = bestPeer;
  info->distance = bestDistance;
  info->angle = bestAngle;
  info->offset = bestOffset;
}

// Dragging a component together with one of its own descendants finds
// nothing (it would find itself); asked once per search, not per node.
bool rPlugPlayHelper::SelectionNestsItself() const {
  for (int i = 0, n = selection_->Count(); i < n; ++i)
    if (selection_->HasSelectedAncestor(selection_->GetNode(i))) return true;
  return false;
}

void rPlugPlayHelper::CheckNodeProximity(rSimNode* node, const bool allowConnected) {
  if (!node || !selection_ || SelectionNestsItself()) return;
  WalkNodes(node, nullptr, allowConnected);
}

void rPlugPlayHelper::CheckNodeProximityAtScreenSpace(rSimNode* node, r3dWindowData* window,
                                                      const bool allowConnected) {
  if (!rASSERT(window) || !node || !selection_ || SelectionNestsItself()) return;
  WalkNodes(node, window, allowConnected);
}

// Considers every interface of node and its subtree (the dragged components
// themselves left out) against the dragged interfaces; with a window on the
// screen, else in the world.
void rPlugPlayHelper::WalkNodes(rSimNode* node, r3dWindowData* window, const bool allowConnected) {
  if (selection_->IsNodeIncluded(node)) return;
  bool inverted = false;
  rMatrix inv;
  for (int k = 0; k < interfaces_.Count(); ++k) {
    for (rSimInterface* p = node->IterateInterfaces(nullptr); p; p = node->IterateInterfaces(p)) {
      if (p->IsAbstract()) continue;
      if (!inverted) {
        inv = ~HelperWorldOf(node);
        inverted = true;
      }
      ConsiderPair(interfaces_[k], p, node, inv, window, allowConnected);
    }
  }
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) WalkNodes(c, window, true);
}

// --- deciding ------------------------------------------------------------------------

rPlugPlayHelper::plug_status rPlugPlayHelper::CheckProximity(r3dWindowData* window, const bool applySnap,
                                                             const bool allowConnected) {
  if (!selection_ || selection_->Count() == 0) return NothingSelected;
  DetachIndicators();
  FlushPlugged();
  rASSERT(world_);
  if (screenSpace_) {
    if (!rASSERT(window)) return NoCandidate;
    // Recomputed for each search, as zoom and viewport size can change during a drag. At a pixel
    // scale of 0.001, 50 pixels give a magnet threshold of 2.5 and 200 pixels an indicate
    // threshold of 40.
    pixelScale_ = PixelScale(window);
    near_ = window->GetNear();
    screenMagnetThreshold_ = pixelScale_ * double(screenMagnet_) * double(screenMagnet_);
    screenIndicateThreshold_ = pixelScale_ * double(screenIndicate_) * double(screenIndicate_);
    BuildInterfaceRays(window);
    CheckNodeProximityAtScreenSpace(world_, window, allowConnected);
  } else {
    CheckNodeProximity(world_, allowConnected);
  }

  // Work counters: how many candidates name each section.
  for (int i = 0; i < candidates_.Count(); ++i) {
    // All counters are cleared before any is raised: several candidates can share a section, and
    // clearing within the counting loop would lose their counts.
    candidates_[i]->own->WorkCounter() = 0;
    candidates_[i]->peer->WorkCounter() = 0;
  }
  for (int i = 0; i < candidates_.Count(); ++i) {
    ++candidates_[i]->own->WorkCounter();
    ++candidates_[i]->peer->WorkCounter();
  }
  bool ownTwice = false, peerTwice = false;
  for (int i = 0; i < candidates_.Count(); ++i) {
    ownTwice = ownTwice || candidates_[i]->own->WorkCounter() > 1;
    peerTwice = peerTwice || candidates_[i]->peer->WorkCounter() > 1;
  }
  // Runs when the sharing is on one side alone; with shared sections on both sides no candidate is
  // shadowed.
  if (ownTwice != peerTwice) {
    // Of the candidates sharing one section, only the nearest is shown as
    // the one to connect.
    auto key = [ownTwice](const rPlugInfo* c) { return ownTwice ? c->own : c->peer; };
    for (int i = 0; i < candidates_.Count(); ++i) {
      rPlugInfo* c = candidates_[i];
      if (key(c)->WorkCounter() < 2) continue;
      int nearest = -1;
      for (int j = 0; j < candidates_.Count(); ++j) {
        if (key(candidates_[j]) != key(c)) continue;
        // Strictly smaller, so of equally near candidates the first stays nearest. With distances
        // 4, 9 and 4 on one section, the second and third are shadowed.
        if (nearest < 0 || candidates_[j]->distance < candidates_[nearest]->distance) nearest = j;
      }
      c->shadowed = nearest != i;
    }
  }
  AttachIndicators();

  plug_status status = NoCandidate;
  lastAllDocked_ = false;
  if (candidates_.Count() > 0) {
    rPlugInfo* best = nullptr;
    bool allDocked = true;
    for (int i = 0; i < candidates_.Count(); ++i) {
      rPlugInfo* c = candidates_[i];
      if (c->own->GetConnectedSection() != c->peer) allDocked = false;
      if (c->shadowed) continue;
      if (!best || c->distance < best->distance) best = c;
    }
    lastAllDocked_ = allDocked;
    if (!best || best->distance > MagnetThreshold()) {
      status = BeyondMagnet;
    } else {
      status = WithinMagnet;
      // currentStatus_ still holds the result of the previous search, as the callers assign it
      // after the return. The snap therefore happens on entering the magnet range and not again on
      // each step within it.
      if (!allDocked && currentStatus_ != WithinMagnet) {
        rSimNode* peerNode = NodeOf(best->peer);
        rSimNode* ownNode = NodeOf(best->own);
        if (peerNode && ownNode) {
          // The placement the own node needs for both frames to coincide: T * own frame equals the
          // peer's frame in the world. J is the step from its present placement W to it, as W * J
          // = T.
          rMatrix T = HelperWorldOf(peerNode) * *FrameOf(best->peer) * ~*FrameOf(best->own);
          T.ResetLastColumn();
          const rMatrix J = ~HelperWorldOf(ownNode) * T;
          if (applySnap) {
            for (int i = 0, n = selection_->Count(); i < n; ++i) {
              rSimNode* c = selection_->GetNode(i);
              if (!c || selection_->HasSelectedAncestor(c)) continue;
              rMatrix local = c->Transform()->GetLocalMatrix() * J;
              local.Uniform();
              c->Transform()->SetLocalMatrix(local);
            }
          }
          UpdateWorld();
        }
      }
    }
  }
  IndicatePlugPlay(status);
  return status;
}

// Copies the candidates within the magnet range into records of their own, because the next search
// recycles candidates_ while ElementUnDocked and GetBeforeInterfaceSection still need the pairs.
void rPlugPlayHelper::BuildPlugList() {
  FlushUnplugged();
  const double limit = MagnetThreshold();
  for (int i = 0; i < candidates_.Count(); ++i) {
    const rPlugInfo* c = candidates_[i];
    if (c->shadowed || c->distance > limit) continue;
    rPlugInfo* p = NewPlugInfo();
    p->own = c->own;
    p->peer = c->peer;
    p->distance = c->distance;
    plugList_.Add(p);
  }
}

// --- the drag --------------------------------------------------------------------------

void rPlugPlayHelper::DecideStart(r3dWindowData* window) {
  currentStatus_ = CheckProximity(window, true, true);
  startStatus_ = currentStatus_;
  // Snapped right at the start onto sections it is not connected to: the
  // pointer pulls it off as it pulls off a docked one, so it can be moved
  // anywhere. Only a drop connects it where it snapped; a user's own press
  // and release leave it unconnected.
  pressSnapped_ = connectWhereSnapped_ && currentStatus_ == WithinMagnet && !lastAllDocked_;
  BuildPlugList();
}

bool rPlugPlayHelper::BeginPlugPlay(rSimResourceSelection* selection, r3dWindowData* window, bool connectWhereSnapped) {
  // The return value says whether connections were broken, not whether the drag runs: false also
  // comes back from a normal start, with active_ set.
  connectWhereSnapped_ = connectWhereSnapped;
  selection_ = selection;
  if (!rASSERT(selection) || selection->Count() == 0) return false;
  BuildInterfaceList(selection);
  DecideStart(window);
  if (rSimNode* first = selection->GetNode(0)) {
    first->UpdateGraph(true);
    // From here on this is where the pointer would have the first component; TranslatePlugPlay
    // adds the offsets to it while the component itself is held.
    startPlacement_ = HelperWorldOf(first);
  }
  active_ = true;
  if (!CheckIfNeedsToUnconnect(window)) return false;
  // Breaking connections frees sections, so the search and the start status are worked out once
  // more.
  DecideStart(window);
  return true;
}

// Breaks connections whose two frames lie more than 1 apart in the world. For gaps of 0.5, 3, 2
// and 5 in list order, the interfaces at 3 and 5 are chosen.
bool rPlugPlayHelper::CheckIfNeedsToUnconnect(r3dWindowData*) {
  double limit = 1.0;
  rTQTable<rSimInterface*> chosen;
  for (int i = 0; i < interfaces_.Count(); ++i) {
    rSimInterface* face = interfaces_[i];
    if (!face->IsConnected() || face->IsAbstract()) continue;
    rSimInterfaceSection* own = face->GetConnectedSection(0);
    rSimInterface* other = face->GetConnectedInterface(0);
    rSimInterfaceSection* peer = other ? other->GetConnectedSection(0) : nullptr;
    const rMatrix* fo = FrameOf(own);
    const rMatrix* fp = FrameOf(peer);
    rSimNode* no = NodeOf(own);
    rSimNode* np = NodeOf(peer);
    if (!fo || !fp || !no || !np) continue;
    const double L = std::sqrt(SquaredLength(HelperWorldOf(no).Transform(fo->GetP()) - HelperWorldOf(np).Transform(fp->GetP())));
    // A running maximum: each chosen interface lies farther apart than the
    // ones chosen before it.
    if (L > limit) {
      chosen.Add(face);
      limit = L;
    }
  }
  if (chosen.Count() == 0) return false;
  for (int i = 0; i < chosen.Count(); ++i) {
    rSimInterface* face = chosen[i];
    // Tested again, because breaking one connection can free another chosen interface at its other
    // end.
    if (face->GetConnectedSectionCount() > 0 && face->GetConnectedSection(0))
      face->UnConnect(face->GetConnectedInterface(0));
  }
  if (selection_) selection_->RefreshSelection();
  undocked_.Signal(selection_);
  return true;
}

bool rPlugPlayHelper::TranslatePlugPlay(const rMatrix& current, const rVector& offset, rVector& result,
                                        r3dWindowData* window) {
  if (!active_) return false;
  UpdateWorld();
  // Docked or snapped since the press: the component is held while startPlacement_ follows the
  // pointer. It comes free past the magnet distance, in pixels by the larger of the two axes: with
  // a limit of 50, 40 by 40 holds and 51 by 0 frees.
  if (startStatus_ == WithinMagnet && currentStatus_ == WithinMagnet) {
    startPlacement_.SetPosition(startPlacement_.GetP() + offset);
    const rVector d = startPlacement_.GetP() - current.GetP();
    bool free = false;
    if (!screenSpace_ || !window) {
      free = SquaredLength(d) > magnet2_;
    } else {
      double sx = 0, sy = 0, cx = 0, cy = 0;
      window->WorldToWindow(startPlacement_.GetP(), sx, sy);
      window->WorldToWindow(current.GetP(), cx, cy);
      const int dx = std::abs(int(sx) - int(cx)), dy = std::abs(int(sy) - int(cy));
      free = std::max(dx, dy) > screenMagnet_;
    }
    if (free) {
      // Pulled off: wherever it comes to rest now, it was not snapped there.
      pressSnapped_ = false;
      // The whole way gathered so far, not just this step's offset, so the component catches up
      // with the pointer at once.
      result = d;
      return true;
    }
    result = rVector(0, 0, 0);
    return false;
  }
  if (startStatus_ == WithinMagnet || currentStatus_ != WithinMagnet) {
    result = offset;
    return true;
  }
  result = rVector(0, 0, 0);
  return false;
}

bool rPlugPlayHelper::UpdatePlugPlay(rSimResourceSelection* selection, const bool skipSearch, r3dWindowData* window) {
  if (!selection || selection->Count() == 0 || !active_) return false;
  UpdateWorld();
  if (!skipSearch) currentStatus_ = CheckProximity(window, true, true);
  switch (currentStatus_) {
    case NothingSelected: prompt_ = "Select Component to plug-n-play"; break;
    case NoCandidate: prompt_ = "Move Component to plug-n-play"; break;
    case BeyondMagnet: prompt_ = "Attachment impossible, select another Component"; break;
    case WithinMagnet:
      if (startStatus_ != WithinMagnet || pressSnapped_)
        prompt_ = "Release mouse to finialize attachment or move Component away to detach it";
      break;
  }
  // The component has left the magnet range it started in. Setting startStatus_ makes this happen
  // once, and a later snap then counts as new for EndPlugPlay. plugList_ still holds the pairs
  // from the start.
  if (startStatus_ == WithinMagnet && currentStatus_ != WithinMagnet) {
    startStatus_ = currentStatus_;
    pressSnapped_ = false;
    ElementUnDocked();
  }
  return true;
}

bool rPlugPlayHelper::EndPlugPlay(rSimResourceSelection*, bool& docked, r3dWindowData*) {
  DetachIndicators();
  // Docks what snapped during this drag, or at its press and stayed there.
  const bool snapped = currentStatus_ == WithinMagnet && (startStatus_ != WithinMagnet || pressSnapped_);
  pressSnapped_ = false;
  if (!snapped) {
    active_ = false;
    return false;
  }
  startStatus_ = currentStatus_;
  docked = ElementDocked();
  prompt_ = "Component attached, Select new Component to plug-n-play";
  return true;
}

// Ends a drag without docking. The candidates stay in their list until the next search recycles
// them; their markers are taken out of the scene here.
bool rPlugPlayHelper::ClearPlugPlay(rSimResourceSelection* selection, r3dWindowData*) {
  active_ = false;
  pressSnapped_ = false;
  selection_ = selection;
  DetachIndicators();
  FlushUnplugged();
  interfaces_.Clear();
  return true;
}

bool rPlugPlayHelper::ElementDocked() {
  bool result = false;
  if (candidates_.Count() > 0) {
    // Built before the signal, so that listeners of beforeDock_ can ask GetBeforeInterfaceSection
    // for the pairs about to be connected.
    BuildPlugList();
    beforeDock_.Signal(selection_);
    // Connect stands before the || so that each pair is tried even after one has succeeded; one
    // success is enough for a true result.
    for (int i = 0; i < plugList_.Count(); ++i)
      result = plugList_[i]->own->Connect(plugList_[i]->peer) || result;
  }
  if (selection_ && selection_->Count() > 0)
    if (rSimNode* first = selection_->GetNode(0)) {
      first->UpdateGraph(true);
      startPlacement_ = HelperWorldOf(first);
    }
  if (selection_) selection_->RefreshSelection();
  docked_.Signal(selection_);
  return result;
}

void rPlugPlayHelper::ElementUnDocked() {
  if (plugList_.Count() > 0) {
    beforeUndock_.Signal(selection_);
    for (int i = 0; i < plugList_.Count(); ++i) {
      rPlugInfo* p = plugList_[i];
      // A pair in the list may never have been connected, or may have been freed by a listener or
      // an earlier round.
      if (p->own->IsConnected()) p->own->UnConnect(p->peer);
    }
  }
  if (selection_) selection_->RefreshSelection();
  undocked_.Signal(selection_);
}

// --- indicators -----------------------------------------------------------------------

void rPlugPlayHelper::AttachIndicators() {
  for (int i = 0; i < candidates_.Count(); ++i) {
    rPlugInfo* c = candidates_[i];
    rSimNode* ownNode = NodeOf(c->own);
    rSimNode* peerNode = NodeOf(c->peer);
    if (!ownNode || !peerNode) continue;
    ownNode->Visualization()->AddChild(c->ownMarker);
    c->ownMarker->GetTransforms()->SetLocalMatrix(*FrameOf(c->own));
    peerNode->Visualization()->AddChild(c->peerMarker);
    c->peerMarker->GetTransforms()->SetLocalMatrix(*FrameOf(c->peer));
    c->line->GetPoint(0)->position = rVector(0, 0, 0);
    // The line lies in the peer's frame and runs from its origin to the own section: offset points
    // from own to peer, hence the minus sign.
    c->line->GetPoint(1)->position = -c->offset;
    c->line->SetMaterial(c->shadowed ? shadowedMaterial_.Get() : candidateMaterial_.Get());
    c->line->SetChanged();
  }
}

void rPlugPlayHelper::DetachIndicators() {
  for (int i = 0; i < candidates_.Count(); ++i) {
    candidates_[i]->ownMarker->Detach();
    candidates_[i]->peerMarker->Detach();
  }
}

// --- queries ----------------------------------------------------------------------------

void rPlugPlayHelper::GetBeforeInterfaceSection(const int index, rSimInterfaceSection** own,
                                                rSimInterfaceSection** peer) const {
  // Either output may be null. An index out of range yields null sections, which EndDrag relies on
  // when no pair was recorded.
  const bool valid = index >= 0 && index < plugList_.Count();
  if (own) *own = valid ? plugList_[index]->own : nullptr;
  if (peer) *peer = valid ? plugList_[index]->peer : nullptr;
}

bool rPlugPlayHelper::NoRecordedConnectionYet(rSimInterfaceSection* section) const {
  for (int i = 0; i < candidates_.Count(); ++i)
    if (candidates_[i]->peer == section) return false;
  return true;
}

// Pairs the direct interfaces of a and b, not those of child nodes. World matrices are read as
// they stand, so both must be up to date.
void rPlugPlayHelper::ConnectAllInterfaces(rSimNode* a, rSimNode* b, double tolerance) {
  if (!a || !b) return;
  for (rSimInterface* A = a->IterateInterfaces(nullptr); A; A = a->IterateInterfaces(A)) {
    if (A->IsConnected() || A->IsAbstract()) continue;
    for (int i = 0; i < A->SectionCount(); ++i) {
      rSimInterfaceSection* s = A->GetSection(i);
      const rMatrix* fs = FrameOf(s);
      if (!fs) continue;
      for (rSimInterface* B = b->IterateInterfaces(nullptr); B; B = b->IterateInterfaces(B)) {
        if (B->IsConnected() || B->IsAbstract()) continue;
        for (int j = 0; j < B->SectionCount(); ++j) {
          rSimInterfaceSection* t = B->GetSection(j);
          const rMatrix* ft = FrameOf(t);
          if (!ft) continue;
          rMatrix inB = ~HelperWorldOf(b) * HelperWorldOf(a) * *fs;
          if (!s->Match(t, &inB)) continue;
          // Becomes the identity when both frames coincide in the world. The comparison is strict,
          // so a tolerance of 0 connects nothing.
          const rMatrix gap = HelperWorldOf(a) * *fs * ~*ft * ~HelperWorldOf(b);
          if (std::sqrt(SquaredLength(gap.GetP())) < tolerance) A->Connect(B);
        }
      }
    }
  }
}

// Finds where b has to stand so that one of its sections meets one of a; b is not moved. On false,
// result holds the placement of the last pair tried, or the default matrix if no pair got that
// far.
bool rPlugPlayHelper::CalcPlugPlayPosition(rSimNode* a, rSimNode* b, rMatrix& result, const bool checkFlow) {
  result = rMatrix();
  if (!a || !b) return false;
  auto flowRefused = [](rSimInterfaceSection* s, int needed) {
    for (int f = 0; f < s->FieldCount(); ++f) {
      auto* flow = dynamic_cast<rSimFlowField*>(s->GetField(f));
      if (!flow) continue;
      rFunctionality* owner = flow->GetFunctionality();
      rSimConnection* c = owner ? owner->GetConnection(flow->GetPort()) : nullptr;
      // Refuses a flow field whose connection lacks the needed direction; a field without a
      // connection is no obstacle.
      if (c && !(c->GetType() & needed)) return true;
    }
    return false;
  };
  for (rSimInterface* A = a->IterateInterfaces(nullptr); A; A = a->IterateInterfaces(A)) {
    if (A->IsAbstract()) continue;
    for (int i = 0; i < A->SectionCount(); ++i) {
      rSimInterfaceSection* s = A->GetSection(i);
      const rMatrix* fs = FrameOf(s);
      if (!fs) continue;
      for (rSimInterface* B = b->IterateInterfaces(nullptr); B; B = b->IterateInterfaces(B)) {
        if (B->IsAbstract()) continue;
        for (int j = 0; j < B->SectionCount(); ++j) {
          rSimInterfaceSection* t = B->GetSection(j);
          const rMatrix* ft = FrameOf(t);
          if (!ft || !s->Match(t, nullptr)) continue;
          // Flow is taken to run from a to b: a's section must give output and b's must take
          // input.
          if (checkFlow && (flowRefused(s, rSimConnection::Output) || flowRefused(t, rSimConnection::Input))) continue;
          if (!FreeOrLinked(s, t)) continue;
          a->UpdateGraph(true);
          // Solves b's placement * t's frame = a's placement * s's frame for b.
          result = HelperWorldOf(a) * *fs * ~*ft;
          b->UpdateGraph(true);
          rMatrix inB = ~HelperWorldOf(b) * HelperWorldOf(a) * *fs;
          // This second Match uses b's present placement; if it fails, the search goes on with the
          // next pair.
          if (s->Match(t, &inB)) return true;
        }
      }
    }
  }
  return false;
}
