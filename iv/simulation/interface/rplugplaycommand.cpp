/*
 * Turns a nested translate drag into plug-and-play, with rPlugPlayHelper deciding about movement,
 * snaps and connections. Open gathers the selection, the world root and the application data,
 * StartState runs the translate utility, NotifyEvents handles press, move and release in the view,
 * and Notify applies the drag steps to the selected components. Drops take another way in:
 * PlugDropAt aligns the component and PlugInPlace runs press and release in one call, which ends
 * in EndDrag as a mouse release does. Open has to come first, since it sets the pointers the other
 * steps test.
 */
#include "simulation/interface/rplugplaycommand.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "foundation/rassert.h"
#include "local/rxlt.h"
#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rcommandmanager.h"
#include "service/rdragcommands.h"
#include "service/rdragsupport.h"
#include "service/rselectioncontroller.h"
#include "simulation/commands/rresourceselectcommand.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodememento.h"
#include "simulation/resource/rsimresource.h"

namespace {

constexpr int HandleLevel = 0x10000;
constexpr std::uint32_t HandleSetFlags = rGeoSet::Auxiliary | rGeoSet::Shown;

// Builds one of the four arrow materials. The hidden-part variants draw where the arrow lies
// behind geometry; of these, the faces become see-through at opacity 0.4 while the outline stays
// opaque. The line width of 2 goes to the visible outline alone.
rTSmartRefPtr<rMaterial> ArrowMaterial(bool hiddenPart, bool outline) {
  rTSmartRefPtr<rMaterial> m(new rMaterial());
  m->SetAmbient(0.0f, 0.7f, 1.0f, 1.0f);
  m->SetDiffuse(0.0f, 0.7f, 1.0f, 1.0f);
  m->SetBlendMode(3);
  if (outline && !hiddenPart) m->SetLineWidth(2.0f);
  if (hiddenPart) {
    m->SetDepthSelector(6);  // greater: only where the arrow lies behind geometry
    if (!outline) {
      m->SetTransparencyMode(1);
      m->SetTransparent(true);
      m->SetOpacity(0.4f);
      m->SetDiffuse(0.0f, 0.7f, 1.0f, 0.4f);
    }
  }
  return m;
}

// Updates the graph at the node before reading, because local matrices change from step to step of
// a drag. The result is a reference into the node's transform, so copy it when the old placement
// is needed after a move, as Notify does.
const rMatrix& WorldOf(rSimNode* node) {
  node->UpdateGraph(true);
  return node->Transform()->GetWorldMatrix();
}

// Records the connection of every interface of node and of the nodes below
// it into memento (unconnected ones as "to be left unconnected").
void RecordConnections(rSimNodeMemento& memento, rSimNode* node) {
  for (rSimInterface* i = node->IterateInterfaces(nullptr); i; i = node->IterateInterfaces(i)) {
    if (i->IsAbstract()) continue;
    rSimNodeMemento::rSimInterfaceMemento entry;
    entry.interface = i;
    // One connection per interface is recorded, the one at index 0: its own section, the peer
    // interface and the section the peer lists first.
    if (i->IsConnected() && i->GetConnectedSectionCount() > 0) {
      entry.section = i->GetConnectedSection(0);
      rSimInterface* peer = i->GetConnectedInterface(0);
      entry.peer = peer;
      entry.peerSection = peer && peer->GetConnectedSectionCount() > 0 ? peer->GetConnectedSection(0) : nullptr;
      if (!entry.peerSection) entry.peer = nullptr;
    } else {
      entry.section = i->SectionCount() > 0 ? i->GetSection(0) : nullptr;
    }
    memento.Interfaces().Add(entry);
  }
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) RecordConnections(memento, c);
}

// A component directly below the root has no grandparent and gets no arrow. Null is accepted,
// which RecalculateHandles uses for owners that have died.
bool HasGrandparent(rSimNode* node) { return node && node->GetParent() && node->GetParent()->GetParent(); }

}  // namespace

// --- memento ------------------------------------------------------------------------

void rPlugPlayCommand::rPlugPlayMemento::RecordMore(rSimNodeMemento& memento, rSimNode* node) {
  RecordConnections(memento, node);
}

// --- life ---------------------------------------------------------------------------

rPlugPlayCommand::rPlugPlayCommand() : rCommand(Interactive) {
  SetName("PlugPlayComponent");
  AddState(&rPlugPlayCommand::StartState);
  Init();
}

rPlugPlayCommand::~rPlugPlayCommand() {
  // The arrows hang in the components' display groups: take them away.
  for (int i = 0; i < handles_.Count(); ++i) delete handles_[i];
  handles_.Clear();
  handleOwners_.clear();
}

void rPlugPlayCommand::Init() {
  Connect(helper_.GetDockedEvent(), this, &rPlugPlayCommand::OnDock, this);
  Connect(helper_.GetUnDockedEvent(), this, &rPlugPlayCommand::OnUnDock, this);
  lineVisible_ = ArrowMaterial(false, true);
  faceVisible_ = ArrowMaterial(false, false);
  lineHidden_ = ArrowMaterial(true, true);
  faceHidden_ = ArrowMaterial(true, false);
}

// Prepares a session that Close reverses: Push is matched by Pop, the saved reference coordinates
// and mode are written back, and the handles of the translate utility are shown again. The utility
// is resolved once and kept for later sessions.
void rPlugPlayCommand::Open() {
  if (!translate_) translate_ = rResolveDragUtility<rTranslateCommand>(*this, "simTranslate");
  selection_ = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  auto* worlds = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  appData_ = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  rASSERT(worlds);
  helper_.SetWorldNode(worlds ? worlds->GetWorldRootNode() : nullptr);
  rASSERT(selection_);
  if (translate_) translate_->SetHandleVisibility(false);
  if (rCommandManager* manager = GetCommandManager()) {
    manager->GetSelectionController()->Push();
    if (selection_) manager->GetSelectionPool()->SetCurrent(selection_);
  }
  helper_.ClearPlugPlay(selection_, nullptr);
  if (appData_) {
    savedRefCoord_ = appData_->GetRefCoordSystem();
    savedMode_ = appData_->GetMode();
    appData_->SetRefCoordSystem(0);
    appData_->SetMode(3);
  }
  // Until a view event arrives there is no window, and Notify ignores moves while it is null.
  window_ = nullptr;
  open_ = true;
  DrawHandles();
}

// Leaves selection_ set, because Undo can run after the command has closed and then refreshes that
// selection.
void rPlugPlayCommand::Close() {
  if (translate_) {
    translate_->SetHandleVisibility(true);
    rStopFollowingDragUtility(this, translate_);
    while (DisconnectFrom(translate_->GetInputEvent())) {
    }
  }
  if (rCommandManager* manager = GetCommandManager()) manager->GetSelectionController()->Pop();
  if (appData_) {
    appData_->SetRefCoordSystem(savedRefCoord_);
    appData_->SetMode(savedMode_);
  }
  ClearHandles();
  open_ = false;
  window_ = nullptr;
}

void rPlugPlayCommand::StartState() {
  if (rCommandManager* manager = GetCommandManager())
    if (selection_) manager->GetSelectionPool()->SetCurrent(selection_);
  Message(rxlt("Select Component to plug-n-play"));
  DrawHandles();
  if (!rASSERT(translate_)) return;
  rFollowDragUtility(this, translate_, &rPlugPlayCommand::Notify);
  if (selection_ && selection_->Count() > 0 && appData_) {
    rSimNode* first = selection_->GetNode(0);
    appData_->SetObjectMatrix(WorldOf(first));
    appData_->SetParentMatrix(first->GetParent() ? WorldOf(first->GetParent()) : rMatrix());
  }
  // The state can be entered again, so older connections go first; with two of them NotifyEvents
  // would run twice for one event and a press would begin two drags.
  while (DisconnectFrom(translate_->GetInputEvent())) {
  }
  Connect(translate_->GetInputEvent(), this, &rPlugPlayCommand::NotifyEvents, this);
  window_ = nullptr;
  Execute(translate_);
}

// --- view input ------------------------------------------------------------------------

void rPlugPlayCommand::NotifyEvents(rCommand*, rCommandEvent* event, rWindowData* window) {
  // A drag needs a 3D window and a scene graph, so their absence is reported by exception. A null
  // event is accepted and merely sets the window.
  if (!window || !appData_ || !appData_->GetDisplayRoot()) throw rCommandFailureException("No Window or scene graph");
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!view) throw rCommandFailureException("No r3dWindowData");
  window_ = view;
  if (!event) return;
  switch (event->GetType()) {
    case rCommandEvent::Press:
      if (event->TestState(rCommandEvent::LeftButton)) {
        if (!selection_ || selection_->Count() == 0) return;
        rSimNode* first = selection_->GetNode(0);
        appData_->SetObjectMatrix(WorldOf(first));
        appData_->SetParentMatrix(first->GetParent() ? WorldOf(first->GetParent()) : rMatrix());
        // The undo snapshot has to precede BeginPlugPlay, which may already snap the components or
        // disconnect interfaces that lie apart.
        CreateUndoStateNow();
        BatchRender();
        // True means that BeginPlugPlay disconnected something, not that the drag started; the
        // arrows are rebuilt then, as the parents may differ.
        if (helper_.BeginPlugPlay(selection_, window_)) {
          ClearHandles();
          DrawHandles();
          RecalculateHandles();
        }
      }
      break;
    case rCommandEvent::Release: EndDrag(); break;
    case rCommandEvent::Move: RecalculateHandles(); break;
    default: return;
  }
  lastEvent_ = *event;
}

namespace {

// Why a pair that plug-and-play showed snapped is not connected; empty when
// it is connected to each other.
rString PlugPairFault(rSimInterfaceSection* own, rSimInterfaceSection* peer) {
  if (!own || !peer) return rString(rxlt("no matching free sections were left to connect"));
  // Tested before the two checks below, since a pair joined to each other also counts as connected
  // and would be reported as a fault.
  if (own->GetConnectedSection() == peer) return rString();
  auto named = [](rSimInterfaceSection* s) {
    rSimInterface* i = s->GetInterface();
    rSimNode* n = i ? i->GetNode() : nullptr;
    rString text(n && n->GetName() ? n->GetName() : "");
    if (i && i->GetName()) text += rString("::") + i->GetName();
    return text;
  };
  if (own->IsConnected()) return rString(rxlt("%1 is already connected", named(own).c_str()));
  if (peer->IsConnected()) return rString(rxlt("%1 is already connected", named(peer).c_str()));
  return rString(rxlt("%1 and %2 refused the connection", named(own).c_str(), named(peer).c_str()));
}

}  // namespace

bool rPlugPlayCommand::EndDrag() {
  // What the user saw at the release: a snap promises a connection.
  const bool shown = helper_.GetCurrentStatus() == rPlugPlayHelper::WithinMagnet;
  // EndPlugPlay writes this when it docks and otherwise leaves it alone, so it has to start as
  // false.
  bool connected = false;
  helper_.EndPlugPlay(selection_, connected, nullptr);
  // The drag's steps marked the world already; a dock changes it too.
  if (connected) WorldChanged();
  auto fault = [this] {
    rString why;
    const int pairs = helper_.GetBeforeInterfaceSectionCount();
    // At least one round runs even with no recorded pair: index 0 then yields two null sections,
    // which PlugPairFault turns into its "no matching free sections" text. The loop stops at the
    // first pair with a fault.
    for (int i = 0; i < std::max(pairs, 1) && why.IsEmpty(); ++i) {
      rSimInterfaceSection* own = nullptr;
      rSimInterfaceSection* peer = nullptr;
      helper_.GetBeforeInterfaceSection(i, &own, &peer);
      why = PlugPairFault(own, peer);
    }
    return why;
  };
  if (shown && !connected && selection_ && selection_->Count() > 0) {
    const rString why = fault();
    // A component already docked where it snapped has nothing to report.
    if (!why.IsEmpty()) {
      rSimNode* first = selection_->GetNode(0);
      WarningMessage(rString(rxlt("Plug-and-play could not connect %1 to the interfaces it was released on",
                                  first ? first->GetName() : "")) +
                     ": " + why);
    }
  }
  ClearHandles();
  DrawHandles();
  if (selection_)
    for (int i = 0, n = selection_->Count(); i < n; ++i)
      if (rSimNode* c = selection_->GetNode(i)) c->SetModified(false);
  BatchRender();
  return connected;
}

// The true passed to BeginPlugPlay makes a snap found at the press count for docking in EndDrag.
// Its return value can be ignored, as false there also means that nothing had to be disconnected.
bool rPlugPlayCommand::PlugInPlace(r3dWindowData* window) {
  if (!open_ || !window || !selection_ || selection_->Count() == 0) return false;
  window_ = window;
  helper_.BeginPlugPlay(selection_, window_, true);
  return EndDrag();
}

namespace {

// Visits node and its subtree in pre-order, pruning the whole subtree of skip. Callbacks may use
// the section's frame without a test, since sections without one are filtered out.
void VisitFreeSections(rSimNode* node, const rSimNode* skip, const std::function<void(rSimInterfaceSection*)>& f) {
  if (node == skip) return;
  for (rSimInterface* i = node->IterateInterfaces(nullptr); i; i = node->IterateInterfaces(i)) {
    if (i->IsAbstract()) continue;
    for (int s = 0; s < i->SectionCount(); ++s) {
      rSimInterfaceSection* section = i->GetSection(s);
      if (section && section->GetFrame() && !section->GetConnectedSection()) f(section);
    }
  }
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) VisitFreeSections(c, skip, f);
}

rMatrix SectionWorld(rSimInterfaceSection* section) {
  return WorldOf(section->GetInterface()->GetNode()) * section->GetFrame()->GetMatrix();
}

}  // namespace

rSimInterfaceSection* rPlugPlayCommand::FreeSectionNear(rSimNode* world, const r3dWindowData* window, int x, int y,
                                                        int radius, const rSimNode* skip) {
  if (!world || !window || radius < 0) return nullptr;
  rSimInterfaceSection* best = nullptr;
  // Squares are compared to avoid a root. A section exactly at the radius still counts: with
  // radius 50 the limit is 2500, and an offset of 30 by 40 pixels gives 900 + 1600 = 2500.
  double bestSquare = double(radius) * double(radius);
  VisitFreeSections(world, skip, [&](rSimInterfaceSection* section) {
    rSimNode* node = section->GetInterface() ? section->GetInterface()->GetNode() : nullptr;
    if (!node || !node->GetResource()) return;
    double sx = 0, sy = 0;
    if (!window->WorldToWindow(SectionWorld(section).GetP(), sx, sy)) return;
    const double square = (sx - x) * (sx - x) + (sy - y) * (sy - y);
    if (square <= bestSquare) {
      bestSquare = square;
      best = section;
    }
  });
  return best;
}

rString rPlugPlayCommand::SectionLabel(const rSimInterfaceSection* section) {
  const rSimInterface* face = section ? section->GetInterface() : nullptr;
  if (!face) return rString();
  rSimNode* node = face->GetNode();
  rSimResource* owner = node ? node->GetResource() : nullptr;
  return rString(
      rxlt("%1 of %2", face->GetName() ? face->GetName() : "", owner && owner->GetName() ? owner->GetName() : ""));
}

bool rPlugPlayCommand::PlugDropAt(r3dWindowData* window, int x, int y) {
  if (!open_ || !window || !selection_ || selection_->Count() == 0) return false;
  rSimNode* dropped = selection_->GetNode(0);
  if (!dropped) return false;
  rSimNode* world = dropped;
  while (world->GetParent()) world = world->GetParent();
  dropped->UpdateGraph(true);
  // The dropped component's own subtree is skipped; its sections lie near the drop point and could
  // otherwise be found as their own peer.
  rSimInterfaceSection* peer = FreeSectionNear(world, window, x, y, DropRadius, dropped);
  if (peer) {
    rSimInterfaceSection* own = nullptr;
    // Takes the first matching section in pre-order that belongs to the dropped component itself,
    // not to a child component. Match gets no placement, because the component has not been moved
    // yet.
    VisitFreeSections(dropped, nullptr, [&](rSimInterfaceSection* s) {
      if (!own && s->GetInterface()->GetNode()->GetResource() == dropped && s->Match(peer, nullptr)) own = s;
    });
    if (own) {
      // The dropped component moves so that its section's frame lies on the
      // peer's, the same axes, as the snap of a drag puts it.
      rSimNode* ownNode = own->GetInterface()->GetNode();
      // The section's node may lie below the component, so its placement relative to the component
      // is taken out again in target: target * inComponent * own frame equals the peer's frame in
      // the world.
      const rMatrix inComponent = ~WorldOf(dropped) * WorldOf(ownNode);
      const rMatrix target = SectionWorld(peer) * ~own->GetFrame()->GetMatrix() * ~inComponent;
      rSimNode* parent = dropped->GetParent();
      rMatrix local = parent ? ~WorldOf(parent) * target : target;
      local.Uniform();
      local.ResetLastColumn();
      dropped->Transform()->SetLocalMatrix(local);
      // The helper reads world matrices without updating them, so the new placement has to be
      // spread through the graph before PlugInPlace searches.
      world->UpdateGraph(false);
    } else {
      WarningMessage(rString(rxlt("%1 has no interface that fits %2: it stays where it was dropped",
                                  dropped->GetName() ? dropped->GetName() : "", SectionLabel(peer).c_str())));
    }
  }
  // Runs also when no section was near the point or none matched: the helper makes its own search
  // and decides on the connection.
  return PlugInPlace(window);
}

void rPlugPlayCommand::Notify(rCommand*, rCommand::NotificationType type) {
  if (!(type & (DragChanged | TypedChanged))) return;
  if (!selection_ || selection_->Count() == 0 || !window_ || !translate_) return;
  const rVector offset = translate_->GetWorldOffset();
  rSimNode* first = selection_->GetNode(0);
  const rMatrix current = WorldOf(first);
  rVector result;
  if (helper_.TranslatePlugPlay(current, offset, result, window_)) {
    for (int i = 0, n = selection_->Count(); i < n; ++i) {
      rSimNode* c = selection_->GetNode(i);
      // A component below another selected one moves along with it; shifting both would double its
      // movement.
      if (!c || selection_->HasSelectedAncestor(c)) continue;
      rVector local = result;
      // The result is a world vector, so it is turned into the parent's axes without the parent's
      // translation. Under a parent turned by +90 degrees about z, (100, 0, 0) becomes (0, -100,
      // 0).
      if (rSimNode* parent = c->GetParent()) local = (~WorldOf(parent)).TransformNormal(result);
      rMatrix& m = c->Transform()->EditLocalMatrix();
      m.SetPosition(m.GetP() + local);
    }
  }
  helper_.UpdatePlugPlay(selection_, false, window_);
  BatchRender();
}

// --- docking ----------------------------------------------------------------------------

void rPlugPlayCommand::OnDock(rSimResourceSelection* selection) {
  // Configures the selected components against the simulation's engine before passing the event
  // on, so listeners of docked_ find them configured. Without a simulation the event is still
  // signalled.
  auto* app = dynamic_cast<KinetraApplicationData*>(appData_);
  Kinetra* sim = app ? app->GetSimulation() : nullptr;
  if (selection && sim)
    for (int i = 0, n = selection->Count(); i < n; ++i)
      if (auto* r = dynamic_cast<rSimResource*>(selection->GetNode(i))) r->Configure(sim->GetEngine());
  docked_.Signal(selection);
}

void rPlugPlayCommand::OnUnDock(rSimResourceSelection* selection) {
  auto* app = dynamic_cast<KinetraApplicationData*>(appData_);
  Kinetra* sim = app ? app->GetSimulation() : nullptr;
  if (selection && sim)
    for (int i = 0, n = selection->Count(); i < n; ++i)
      if (auto* r = dynamic_cast<rSimResource*>(selection->GetNode(i))) r->Configure(sim->GetEngine());
  undocked_.Signal(selection);
}

// --- undo --------------------------------------------------------------------------------

rCommandMemento* rPlugPlayCommand::CreateMemento() {
  pendingRedo_ = nullptr;
  if (!open_) {
    // The manager's snapshot right before an undo: filled by that Undo
    // with the nodes it puts back, so that redo moves the same nodes.
    auto* m = new rPlugPlayMemento;
    pendingRedo_ = m;
    return m;
  }
  if (!selection_ || selection_->Count() == 0) return nullptr;
  auto* m = new rPlugPlayMemento;
  for (int i = 0, n = selection_->Count(); i < n; ++i) m->Add(selection_->GetNode(i));
  return m;
}

int rPlugPlayCommand::Undo(rCommandMemento& memento) {
  auto* m = dynamic_cast<rPlugPlayMemento*>(&memento);
  if (!rASSERT(m)) return 0;
  // Has to run before Restore, so that the redo memento records the nodes as they are before the
  // undo. The comparison keeps a memento from being extended while it is read.
  if (pendingRedo_ && pendingRedo_ != m)
    for (int i = 0; i < m->Count(); ++i) pendingRedo_->Add(m->GetNode(i));
  pendingRedo_ = nullptr;
  if (!m->Restore()) return 0;
  if (selection_) selection_->RefreshSelection();
  return Restored;
}

// --- arrows ----------------------------------------------------------------------------

void rPlugPlayCommand::DrawHandles() {
  // Open and the start state both draw: the arrows drawn before go first,
  // so each component has one.
  ClearHandles();
  if (!selection_) return;
  for (int i = 0, n = selection_->Count(); i < n; ++i) {
    rSimNode* c = selection_->GetNode(i);
    if (!HasGrandparent(c)) continue;
    // Without a bound of its own: the arrow is never culled and is no part
    // of the component's bound, which it is measured from.
    auto* e = new rDsgGroup("PlugPlayArrow");
    e->AllocGeometry();
    e->AllocTransform();
    e->SetLevel(HandleLevel);
    rGeoContainer* geo = e->GetGeoContainer();
    // Each arrow consists of four geometry sets, an outline and a mesh for the visible part and
    // the same for the hidden part. All points start at the origin; RecalculateHandles places
    // them.
    for (rMaterial* material : {lineVisible_.Get(), lineHidden_.Get()}) {
      auto* lines = new rLineSet();
      lines->SetFlags(HandleSetFlags);
      lines->SetMaterial(material);
      lines->SetInheritance(rMaterial::InheritDescendants);
      rLine* line = lines->NewLine();
      // Seven corners and an eighth point that RecalculateHandles puts on the first one, which
      // closes the outline.
      for (int p = 0; p < 8; ++p) line->AddPoint(lines->AddPoint(rVector(0, 0, 0)));
      geo->AddSet(lines);
    }
    // Corner indices into the point order of RecalculateHandles: head, shaft, then both again in
    // reverse order, so the arrow has faces towards either side. A -1 pads the four-cornered shaft
    // and is skipped.
    static const int polygons[4][5] = {{3, 4, 5, 6, 2}, {0, 1, 2, 6, -1}, {3, 2, 6, 5, 4}, {0, 6, 2, 1, -1}};
    for (rMaterial* material : {faceVisible_.Get(), faceHidden_.Get()}) {
      auto* mesh = new rPolyMesh();
      for (int p = 0; p < 7; ++p) mesh->AddPoint(0.0, 0.0, 0.0);
      for (const auto& poly : polygons) {
        rPolygon* polygon = mesh->NewPolygon();
        for (int v : poly)
          if (v >= 0) polygon->AddVertex(mesh->GetPoint(v));
      }
      mesh->Update(true);
      mesh->SetFlags(HandleSetFlags);
      mesh->SetMaterial(material);
      mesh->SetInheritance(rMaterial::InheritDescendants);
      geo->AddSet(mesh);
    }
    c->Visualization()->AddChild(e);
    handles_.Add(e);
    handleOwners_.emplace_back(c);
  }
  RecalculateHandles();
}

void rPlugPlayCommand::RecalculateHandles() {
  if (handles_.Count() == 0) return;
  // Each arrow belongs to the component it hangs in (the selected ones with
  // a grandparent, in selection order); one whose component died is gone.
  for (int k = 0; k < handles_.Count(); ++k) {
    rSimNode* c = handleOwners_[std::size_t(k)].Get();
    if (!HasGrandparent(c)) continue;
    rDsgGroup* e = handles_[k];
    rSimNode* parent = c->GetParent();
    if (!c->GetBound()->IsValid() || !parent->GetBound()->IsValid()) continue;
    const rMatrix& world = WorldOf(c);
    const rVector pc = world.Transform(c->GetBound()->GetCenter());
    const rVector pp = WorldOf(parent).Transform(parent->GetBound()->GetCenter());
    const rVector d = pp - pc;
    const double L = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Coinciding centres give no direction, and dividing by L below would fail; the negated test
    // also catches a NaN.
    if (!(L > 0.0)) {
      e->SetShown(false);
      continue;
    }
    e->SetShown(true);
    // Head length h is half the distance, at most 200, and w is h / 2. For L = 1000: h = 200, w =
    // 100 and s = 0.8, so the shaft ends at 80 percent of the way. For L = 100: h = 50, w = 25 and
    // s = 0.5.
    const double h = std::min(L / 2.0, 200.0);
    const double w = 0.005 * 100.0 * h;
    // The arrow's width runs horizontally, at right angles to d. A vertical d has no heading, so 0
    // is used and the width runs along y.
    const double a = (d.x == 0.0 && d.y == 0.0) ? 0.0 : std::atan2(d.y, d.x);
    const rVector p(-std::sin(a) * w, std::cos(a) * w, 0.0);
    const rMatrix inv = ~world;
    const rVector o = world.GetP();
    // Directions into the component's axes, relative to its bound centre.
    const rVector t = inv.Transform(o + d) - inv.Transform(o);
    const rVector u = inv.Transform(o + p) - inv.Transform(o);
    const double s = (L - h) / L;
    const rVector pts[7] = {u * -0.5, u * 0.5, t * s + u * 0.5, t * s + u, t, t * s - u, t * s - u * 0.5};
    rGeoContainer* geo = e->GetGeoContainer();
    for (int set = 0; set < geo->Count(); ++set) {
      rGeoSet* g = geo->GetSet(set);
      if (auto* lines = dynamic_cast<rLineSet*>(g)) {
        for (int q = 0; q < 8; ++q) lines->GetPoint(q)->position = pts[q % 7];
        lines->SetChanged();
      } else if (auto* mesh = dynamic_cast<rPolyMesh*>(g)) {
        for (int q = 0; q < 7; ++q) mesh->GetPoint(q)->position = pts[q];
        mesh->Update(false);
      }
    }
    rMatrix m;
    m.SetPosition(c->GetBound()->GetCenter());
    e->GetTransforms()->SetLocalMatrix(m);
  }
  BatchRender();
}

void rPlugPlayCommand::ClearHandles() {
  const bool any = handles_.Count() > 0;
  for (int i = 0; i < handles_.Count(); ++i) delete handles_[i];
  handles_.Clear();
  handleOwners_.clear();
  if (any) BatchRender();
}

rSimNode* rPlugPlayCommand::PickResource(r3dWindowData* window) {
  if (!window || !window->UpdateRay(3)) return nullptr;
  const rHitEntry* hit = window->GetFirstHit();
  if (!hit) return nullptr;
  rRayHit info;
  if (!window->GetFirstHit(info) || !info.GetElement()) return nullptr;
  // The picked component, then the outermost group around it: plug-and-play
  // moves a group as a whole.
  rSimNode* picked = rResourceSelectCommand::ComponentOf(info.GetElement());
  // Does not stop at the first group: the last one met on the way to the root is the outermost.
  // With nothing picked the loop is skipped and null is returned.
  for (rSimNode* n = picked ? picked->GetParent() : nullptr; n; n = n->GetParent())
    if (dynamic_cast<rSimGroup*>(n)) picked = n;
  return picked;
}
