/*
 * Presents the nodes of a node selection as whole components or groups and draws their highlight.
 * Queries go through BuildIndex, which maps the nodes with FindGroup to a list of distinct
 * entries. Additions and removals are passed on to nodes_, whose changing and changed events
 * return to two handlers that move the highlight from the old entries to the new. Highlighting a
 * component also hangs pooled interface markers on its nodes' displays, and RefreshSelection gives
 * them colour, text and place. The clip list stands apart: weak pointers to nodes that DeleteClip
 * and ClearClip destroy.
 */
#include "simulation/commands/rsimresourceselection.h"

#include "scene/rdsgnode.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rlayer.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtextset.h"
#include "scene/rtransforms.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacefield.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

// Geometry flags of the marker sets: shown, auxiliary (never part of the
// component's own geometry).
constexpr std::uint32_t MarkerSetFlags = rGeoSet::Auxiliary | rGeoSet::Shown;
constexpr int MarkerInheritance = rMaterial::InheritDescendants;
constexpr int BlendMode = 3;
constexpr int DepthAlways = 1;
constexpr int DepthGreater = 6;

// The hidden variant uses opacity 0.4 and the DepthGreater test, so it appears just where other
// geometry lies in front of the marker. Init passes it a darker colour, 0.8 instead of 1.0 per lit
// channel.
rTSmartRefPtr<rMaterial> MarkerMaterial(float r, float g, float b, bool hiddenPart) {
  rTSmartRefPtr<rMaterial> m(new rMaterial());
  m->SetAmbient(r, g, b, 1.0f);
  m->SetDiffuse(r, g, b, hiddenPart ? 0.4f : 1.0f);
  m->SetBlendMode(BlendMode);
  if (hiddenPart) {
    m->SetTransparencyMode(1);
    m->SetTransparent(true);
    m->SetOpacity(0.4f);
    m->SetDepthSelector(DepthGreater);
  }
  return m;
}

// The tip lies at the origin, which MarkSection places on the section's frame.
// NewConnectionHilight calls this twice, as the open and the hidden face need different materials.
rPolyMesh* MarkerFace() {
  auto* mesh = new rPolyMesh();
  rPolyPoint* tip = mesh->AddPoint(0.0, 0.0, 0.0);
  rPolyPoint* left = mesh->AddPoint(-50.0, 50.0, 0.0);
  rPolyPoint* right = mesh->AddPoint(-50.0, -50.0, 0.0);
  rPolygon* p = mesh->NewPolygon();
  p->AddVertex(tip);
  p->AddVertex(left);
  p->AddVertex(right);
  mesh->Update(true);
  mesh->SetFlags(MarkerSetFlags);
  mesh->SetInheritance(MarkerInheritance);
  return mesh;
}

const rMatrix* SectionFrameMatrix(rSimInterfaceSection* section) {
  rFrame* frame = section ? section->GetFrame() : nullptr;
  return frame ? &frame->GetMatrix() : nullptr;
}

}  // namespace

const char* const rSimResourceSelection::ClassID = "SimResourceSelection";

// --- markers ---------------------------------------------------------------------

rSimResourceSelection::rConnectionHilight::rConnectionHilight() = default;

rSimResourceSelection::rConnectionHilight::~rConnectionHilight() {
  // The element owns its geometry and with it the four sets; under a node's
  // display group it leaves its parent as it dies.
  delete element;
}

// --- construction ----------------------------------------------------------------

rSimResourceSelection::rSimResourceSelection() : rVisualSelection(ClassID) { Init(); }

rSimResourceSelection::rSimResourceSelection(const rString& alias) : rVisualSelection(ClassID, alias.c_str()) {
  Init();
}

rSimResourceSelection::~rSimResourceSelection() {
  // The clipboard's trees belong to the selection.
  ClearClip();
  // Handlers are cut before ownNodes_ is deleted, so nothing it reports while dying can reach this
  // half-destroyed selection.
  nodeEvents_.DisconnectAll();
  markers_.DeleteAll();
  delete ownNodes_;
}

void rSimResourceSelection::Init() {
  markerLayer_ = new rLayer("InterfaceMarkers");
  markerLayer2_ = new rLayer("InterfaceMarkersHidden");
  textLayer_ = new rLayer("InterfaceMarkerTexts");
  FlushConnections();
  textMaterial_ = new rMaterial();
  textMaterial_->SetDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
  textMaterial_->SetBlendMode(BlendMode);
  textMaterial_->SetDepthSelector(DepthAlways);
  connectedMaterial_ = MarkerMaterial(0.0f, 1.0f, 0.0f, false);
  unconnectedMaterial_ = MarkerMaterial(1.0f, 1.0f, 0.0f, false);
  connectedHiddenMaterial_ = MarkerMaterial(0.0f, 0.8f, 0.0f, true);
  unconnectedHiddenMaterial_ = MarkerMaterial(0.8f, 0.8f, 0.0f, true);
  textLayer_->SetVisibility(false);
  ownNodes_ = new rSimNodeSelection();
  // Null picks ownNodes_, which therefore has to be created first. nodes_ is still null here, so
  // the call gets past its equality test and connects the events.
  SetNodeSelection(nullptr);
}

// --- coupling --------------------------------------------------------------------

void rSimResourceSelection::SetNodeSelection(rSimNodeSelection* nodes) {
  if (!nodes) nodes = ownNodes_;
  if (nodes == nodes_) return;
  nodeEvents_.DisconnectAll();
  nodes_ = nodes;
  stale_ = true;
  Connect(nodes->GetSelectionChangingEvent(), this, &rSimResourceSelection::OnNodeSelChanging, &nodeEvents_);
  Connect(nodes->GetSelectionChangedEvent(), this, &rSimResourceSelection::OnNodeSelChanged, &nodeEvents_);
}

// A change of the node selection is a change of this one. The highlight
// follows whichever way the node selection was changed (through this
// selection or directly).
// A node that dies takes its highlight and markers with it; while its death
// is reported nothing of the selection's drawing is touched.
void rSimResourceSelection::OnNodeSelChanging(rSelection*) {
  // Opens the change that OnNodeSelChanged closes with EndSelection, so the two events must arrive
  // in pairs. stale_ is set last because UnHilightAll needs the index of the entries that were
  // highlighted, not a rebuilt one.
  BeginSelection();
  if (IsActive() && !nodes_->IsReportingDeath()) UnHilightAll();
  stale_ = true;
}

void rSimResourceSelection::OnNodeSelChanged(rSelection*) {
  // Set again, and before HilightAll, because a query made between the two events may have rebuilt
  // the index from a node selection still in change. EndSelection comes last, when the new
  // highlight is in place.
  stale_ = true;
  if (IsActive() && !nodes_->IsReportingDeath()) HilightAll();
  EndSelection();
}

// --- index -----------------------------------------------------------------------

rSimNode* rSimResourceSelection::FindGroup(rSimNode* node) {
  if (!node) return nullptr;
  rSimNode* c = node->GetResource();
  if (!c) return dynamic_cast<rSimGroup*>(node) ? node : nullptr;
  // The walk starts above the component and stops at the first group met: for a component in group
  // G1, itself inside group G2, the result is G1.
  for (rSimNode* p = c->GetParent(); p; p = p->GetParent())
    if (dynamic_cast<rSimGroup*>(p)) return p;
  return c;
}

rSimNode* rSimResourceSelection::NodeOfHit(const rHitInfo& hit) { return rSimNodeSelection::NodeOfHit(hit); }

void rSimResourceSelection::BuildIndex() const {
  // A node that died has left the node selection; its index entry is
  // cleared by its weak pointer.
  bool dead = false;
  for (const auto& p : index_) dead = dead || p.IsNull();
  if (!stale_ && !dead) return;
  index_.clear();
  for (int i = 0, n = nodes_->Count(); i < n; ++i) {
    rSimNode* g = FindGroup(nodes_->GetNode(i));
    if (!g) continue;
    bool known = false;
    // Nodes a1, b1, a2, with a1 and a2 in component A and b1 in B, give the index A, B: the second
    // node of A adds nothing.
    for (const auto& p : index_) known = known || p.Get() == g;
    if (!known) index_.emplace_back(g);
  }
  stale_ = false;
}

int rSimResourceSelection::Count() const {
  BuildIndex();
  return int(index_.size());
}

rSimNode* rSimResourceSelection::GetNode(int i) const {
  BuildIndex();
  return i >= 0 && i < int(index_.size()) ? index_[std::size_t(i)].Get() : nullptr;
}

rSimNode* rSimResourceSelection::GetActiveNode() const { return GetNode(0); }

rString rSimResourceSelection::GetItemName(int index) const {
  rSimNode* node = GetNode(index);
  const char* name = node ? node->GetName(nullptr) : nullptr;
  return rString(name ? name : "");
}

bool rSimResourceSelection::IsNodeIncluded(rSimNode* node) const {
  rSimNode* g = FindGroup(node);
  if (!g) return false;
  BuildIndex();
  for (const auto& p : index_)
    if (p.Get() == g) return true;
  return false;
}

bool rSimResourceSelection::HasSelectedAncestor(rSimNode* node) const {
  if (!node) return false;
  BuildIndex();
  for (rSimNode* p = node->GetParent(); p; p = p->GetParent())
    for (const auto& q : index_)
      if (q.Get() == p) return true;
  return false;
}

// --- items -----------------------------------------------------------------------

bool rSimResourceSelection::AddItem(rHitInfo& hit) {
  rSimNode* node = NodeOfHit(hit);
  rSimNode* g = FindGroup(node);
  if (!g || IsNodeIncluded(g)) return false;
  // The record names the picked node, not its group: the node selection keeps the node, and
  // BuildIndex derives the entry from it.
  rHitInfo item = rSimNodeSelection::HitOfNode(node);
  if (IsActive()) HilightElement(item);
  return nodes_->AddItem(item);
}

bool rSimResourceSelection::RemoveItem(rHitInfo& hit) {
  rSimNode* g = FindGroup(NodeOfHit(hit));
  if (!g || !IsNodeIncluded(g)) return false;
  rHitInfo item = rSimNodeSelection::HitOfNode(g);
  if (IsActive()) UnHilightElement(item);
  // Every node of the node selection that stands for this component goes.
  nodes_->BeginSelection();
  // Runs backwards because a removal shifts the entries behind it, which have been visited
  // already. With nodes a1, b1, a2 and g = A, i = 2 drops a2, i = 1 keeps b1 and i = 0 drops a1.
  for (int i = nodes_->Count() - 1; i >= 0; --i)
    if (FindGroup(nodes_->GetNode(i)) == g) {
      rHitInfo picked = rSimNodeSelection::HitOfNode(nodes_->GetNode(i));
      nodes_->RemoveItem(picked);
    }
  nodes_->EndSelection();
  return true;
}

bool rSimResourceSelection::IsItemIncluded(rHitInfo& hit) { return FindItem(hit) >= 0; }

int rSimResourceSelection::FindItem(rHitInfo& hit) {
  rSimNode* g = FindGroup(NodeOfHit(hit));
  if (!g) return -1;
  BuildIndex();
  for (std::size_t i = 0; i < index_.size(); ++i)
    if (index_[i].Get() == g) return int(i);
  return -1;
}

bool rSimResourceSelection::HitsEqual(const rHitInfo& a, const rHitInfo& b) {
  if (!a.GetElement() || !b.GetElement()) return false;
  return FindGroup(NodeOfHit(a)) == FindGroup(NodeOfHit(b));
}

void rSimResourceSelection::Clear() {
  if (IsActive()) UnHilightAll();
  nodes_->Clear();
}

void rSimResourceSelection::SetActiveNode(rSimNode* node) {
  if (!node) {
    Clear();
    return;
  }
  // The first entry already: the selection stays as it is, others included.
  if (Count() > 0 && GetNode(0) == node) return;
  rHitInfo hit = rSimNodeSelection::HitOfNode(node);
  ClearAndAddItem(&hit);
}

bool rSimResourceSelection::AddNode(rSimNode* node) {
  rHitInfo hit = rSimNodeSelection::HitOfNode(node);
  return node && AddItem(hit);
}

bool rSimResourceSelection::RemoveNode(rSimNode* node) {
  rHitInfo hit = rSimNodeSelection::HitOfNode(node);
  return node && RemoveItem(hit);
}

// --- clip list -------------------------------------------------------------------

int rSimResourceSelection::ClipCount() const {
  // Counting also drops the entries whose node died, which is why clip_ is mutable. An index
  // obtained before such a death can name another entry afterwards.
  std::erase_if(clip_, [](const rTSmartPtr<rSimNode>& p) { return p.IsNull(); });
  return int(clip_.size());
}

rSimNode* rSimResourceSelection::GetClipNode(int i) const {
  return i >= 0 && i < ClipCount() ? clip_[std::size_t(i)].Get() : nullptr;
}

bool rSimResourceSelection::AddClipItem(rHitInfo& hit) {
  rSimNode* g = FindGroup(NodeOfHit(hit));
  if (!g) return false;
  for (int i = 0, n = ClipCount(); i < n; ++i)
    if (clip_[std::size_t(i)].Get() == g) return false;
  clip_.emplace_back(g);
  return true;
}

// Destroys the node itself, not just the entry. An index out of range yields null, for which
// delete does nothing.
void rSimResourceSelection::DeleteClip(int index) {
  // The entry leaves the list as its node dies.
  delete GetClipNode(index);
}

// The count is taken anew before each deletion, so a node that died along with an earlier one has
// left the list and is not deleted twice.
void rSimResourceSelection::ClearClip() {
  while (int n = ClipCount()) delete clip_[std::size_t(n - 1)].Get();
}

// --- highlight -------------------------------------------------------------------

void rSimResourceSelection::Hilight(rSimNode* g, bool on) {
  // HilightNodeInterfaces reads this flag to tell connections inside the selection from those
  // leaving it, so it has to be set before the markers are made.
  g->SetNodeSelected(on);
  if (on)
    g->Visualization()->SetFlag(HilightFlag);
  else
    g->Visualization()->UnsetFlag(HilightFlag);
}

void rSimResourceSelection::HilightElement(rHitInfo& hit) {
  rSimNode* g = FindGroup(NodeOfHit(hit));
  if (!g) return;
  Hilight(g, true);
  if (!connectionStatus_) return;
  // Markers show for the component highlighted last.
  FlushConnections();
  // A group shows the interfaces whose connection leaves the selection or that have none; a single
  // component shows those of its own nodes, connected or not.
  if (dynamic_cast<rSimGroup*>(g))
    HilightNodeInterfaces(g);
  else if (g->GetNodeType() == rSimNode::ResourceType)
    InterfaceTraverseHelper(g);
  // A marker from the pool can still carry the colours, name and group data of an earlier use;
  // this brings them up to date.
  RefreshSelection();
}

void rSimResourceSelection::UnHilightElement(rHitInfo& hit) {
  rSimNode* g = FindGroup(NodeOfHit(hit));
  if (!g) return;
  Hilight(g, false);
  if (connectionStatus_) FlushConnections();
}

void rSimResourceSelection::HilightAll() {
  BuildIndex();
  // A copy, so that a rebuild of index_ during the calls cannot upset the loop. With entries A, B,
  // C, each call flushes the markers of the one before, and those of C remain.
  const auto entries = index_;
  for (const auto& p : entries) {
    rHitInfo hit = rSimNodeSelection::HitOfNode(p.Get());
    if (p.Get()) HilightElement(hit);
  }
}

void rSimResourceSelection::UnHilightAll() {
  BuildIndex();
  const auto entries = index_;
  for (const auto& p : entries) {
    rHitInfo hit = rSimNodeSelection::HitOfNode(p.Get());
    if (p.Get()) UnHilightElement(hit);
  }
}

// The flag goes to the display of the hit node itself, not of its group. It is separate from
// HilightFlag, so neither clears the other.
void rSimResourceSelection::IndicateElement(rHitInfo& hit) {
  if (rSimNode* node = NodeOfHit(hit)) node->Visualization()->SetFlag(IndicateFlag);
}

void rSimResourceSelection::UnIndicateElement(rHitInfo& hit) {
  if (rSimNode* node = NodeOfHit(hit)) node->Visualization()->UnsetFlag(IndicateFlag);
}

// --- interface markers -------------------------------------------------------------

void rSimResourceSelection::SetInterfaceMarkerVisibility(bool on) {
  markerLayer_->SetVisibility(on);
  markerLayer2_->SetVisibility(on);
}

bool rSimResourceSelection::GetInterfaceMarkerVisibility() const { return markerLayer_->GetVisibility(1); }

void rSimResourceSelection::SetInterfaceMarkerTextVisibility(bool on) { textLayer_->SetVisibility(on); }

bool rSimResourceSelection::GetInterfaceMarkerTextVisibility() const { return textLayer_->GetVisibility(1); }

// The lambda builds a new marker for the pool. It sets nothing that depends on a section, because
// the marker is used again for others: MarkSection and RefreshSelection fill that in.
rSimResourceSelection::rConnectionHilight* rSimResourceSelection::NewConnectionHilight() {
  return markers_.Take([this] {
    auto* marker = new rConnectionHilight();
    auto* element = new rDsgGroup("InterfaceMarker");
    element->AllocBound();
    element->AllocGeometry();
    element->AllocTransform();
    element->SetLevel(MarkerLevel);
    rGeoContainer* geo = element->GetGeoContainer();

    auto* outline = new rLineSet();
    outline->SetFlags(MarkerSetFlags);
    outline->SetMaterial(textMaterial_.Get());
    outline->SetInheritance(MarkerInheritance);
    outline->SetLayer(markerLayer_.Get());
    rLinePoint* a = outline->AddPoint(rVector(0.0, 0.0, 0.0));
    rLinePoint* b = outline->AddPoint(rVector(-50.0, 50.0, 0.0));
    rLinePoint* c = outline->AddPoint(rVector(-50.0, -50.0, 0.0));
    // A second point at the tip closes the outline: tip, (-50, 50), (-50, -50), tip.
    rLinePoint* d = outline->AddPoint(rVector(0.0, 0.0, 0.0));
    rLine* line = outline->NewLine();
    line->AddPoint(a);
    line->AddPoint(b);
    line->AddPoint(c);
    line->AddPoint(d);

    rPolyMesh* face = MarkerFace();
    face->SetLayer(markerLayer_.Get());
    rPolyMesh* hidden = MarkerFace();
    hidden->SetLayer(markerLayer_.Get());

    auto* text = new rText2DSet();
    text->SetFlags(MarkerSetFlags);
    text->SetMaterial(textMaterial_.Get());
    text->SetInheritance(MarkerInheritance);
    text->SetLayer(textLayer_.Get());
    text->AddText(rString(), rVector(0.0, 0.0, 0.0));

    // From here the geometry owns the sets; the pointers copied into marker below are for access
    // and must not be deleted.
    geo->AddSet(outline);
    geo->AddSet(face);
    geo->AddSet(hidden);
    geo->AddSet(text);
    marker->element = element;
    marker->outline = outline;
    marker->face = face;
    marker->hiddenFace = hidden;
    marker->text = text;
    return marker;
  });
}

void rSimResourceSelection::FlushConnections() { markers_.Flush(); }

void rSimResourceSelection::MarkSection(rSimInterfaceSection* section, rSimNode* node) {
  const rMatrix* frame = SectionFrameMatrix(section);
  if (!frame || !node) return;
  rConnectionHilight* marker = NewConnectionHilight();
  marker->section = section;
  // As a child of the node's display the marker moves with the node, so the frame's matrix can
  // serve unchanged as its local matrix.
  node->Visualization()->AddChild(marker->element);
  marker->element->GetTransforms()->SetLocalMatrix(*frame);
  marker->text->SetText(section->GetName());
}

void rSimResourceSelection::InterfaceTraverseHelper(rSimNode* node) {
  const int type = node->GetNodeType();
  if (type != rSimNode::ResourceType && type != rSimNode::LinkType) return;
  for (rSimInterface* i = node->IterateInterfaces(nullptr); i; i = node->IterateInterfaces(i)) {
    if (i->IsAbstract()) continue;
    for (int s = 0; s < i->SectionCount(); ++s) MarkSection(i->GetSection(s), i->GetNode());
  }
  rSimResource* own = node->GetResource();
  // Children that belong to another component are skipped with their subtrees, so a component
  // mounted on this one shows no markers.
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (c->GetResource() == own) InterfaceTraverseHelper(c);
}

void rSimResourceSelection::HilightNodeInterfaces(rSimNode* node) {
  for (rSimInterface* i = node->IterateInterfaces(nullptr); i; i = node->IterateInterfaces(i)) {
    // A connection inside the selection gets no marker.
    rSimInterface* peer = i->GetConnectedInterfaceCount() > 0 ? i->GetConnectedInterface(0) : nullptr;
    rSimNode* peerNode = peer ? peer->GetNode() : nullptr;
    // Take group G with A and B joined to each other, and A joined to C outside: A and B have the
    // selected G above them, so their connection is skipped, while A's interface to C is marked.
    // An unconnected interface has no peer and is marked too.
    if (peerNode && (peerNode->GetNodeSelected() || peerNode->GetAnyParentSelected())) continue;
    for (int s = 0; s < i->SectionCount(); ++s) MarkSection(i->GetSection(s), i->GetNode());
  }
  // Unlike InterfaceTraverseHelper, the descent does not stop at component borders, since a
  // group's interfaces sit on the components inside it.
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) HilightNodeInterfaces(c);
}

// Can run again while markers show, to pick up changed connections, names or frames. Detached
// markers are sorted out first, so the second loop does not read their sections.
void rSimResourceSelection::RefreshSelection() {
  // A marker cut loose from its node (the node died with it shown) marks a
  // section that is gone: it goes back to the pool untouched.
  for (int i = markers_.Count() - 1; i >= 0; --i)
    if (!markers_.Get(i)->element->parent) markers_.PutBack(i);
  for (int i = 0; i < markers_.Count(); ++i) {
    rConnectionHilight* marker = markers_.Get(i);
    rSimInterfaceSection* section = marker->section;
    if (!section) continue;
    // The colour is decided per section, so one interface can show green and yellow markers side
    // by side.
    const bool connected = section->GetConnectedSection() != nullptr;
    marker->face->SetMaterial(connected ? connectedMaterial_.Get() : unconnectedMaterial_.Get());
    marker->hiddenFace->SetMaterial(connected ? connectedHiddenMaterial_.Get() : unconnectedHiddenMaterial_.Get());
    marker->text->SetMaterial(textMaterial_.Get());
    rSimInterface* interface = section->GetInterface();
    const char* name = interface ? interface->GetName() : nullptr;
    marker->text->SetText(rString(name ? name : ""));
    marker->text->SetPosition(rVector(0.0, 0.0, 0.0));
    marker->text->SetChanged();
    // The element's name can differ from the visible text: it is the connection's name where there
    // is one, while the text shows the interface's.
    marker->element->SetName(GetInterfaceMarkerText(interface).c_str());
    marker->element->SetGroupData(section);
    // Read again so that the marker follows a frame changed since MarkSection; without a frame it
    // keeps its last place.
    if (const rMatrix* frame = SectionFrameMatrix(section)) marker->element->GetTransforms()->SetLocalMatrix(*frame);
  }
}

rString rSimResourceSelection::GetInterfaceMarkerText(rSimInterface* interface) {
  if (!interface) return rString();
  for (int s = 0; s < interface->SectionCount(); ++s) {
    rSimInterfaceSection* section = interface->GetSection(s);
    for (int f = 0; section && f < section->FieldCount(); ++f) {
      // Fields of other kinds turn into null here and are passed over; the first connection in
      // section and field order wins. If section 0 has no flow field and section 1 has one whose
      // port holds connection K, the result is K's name.
      auto* flow = dynamic_cast<rSimFlowField*>(section->GetField(f));
      rFunctionality* behaviour = flow ? flow->GetFunctionality() : nullptr;
      rSimConnection* connection = behaviour ? behaviour->GetConnection(flow->GetPort()) : nullptr;
      if (connection) return connection->GetName();
    }
  }
  const char* name = interface->GetName();
  return rString(name ? name : "");
}
