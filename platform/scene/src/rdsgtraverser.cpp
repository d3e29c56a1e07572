/*
 * Carries the state of a walk over a scene graph: the stack of group materials, the pick buffers
 * and the graph and camera in use. RenderBegin and SelectBegin store graph and camera and hand
 * control to the graph, which gets this traverser back as an argument. For picking, objects are
 * numbered, the numbers are read back from a colour buffer, and the one closest to the window
 * centre is turned into an object again. A global platform traverser receives the mesh
 * optimisation switch.
 */
#include "scene/rdsgtraverser.h"

#include <algorithm>

#include "scene/rdsggraph.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"

// ---- rMaterialContext --------------------------------------------------------

rMaterialContext::rMaterialContext() = default;
rMaterialContext::~rMaterialContext() = default;

void rMaterialContext::ResetContext(rMaterial* defaultMaterial) {
  default_ = defaultMaterial;
  stack_.clear();
  current_ = nullptr;
}

// A null material is pushed too, so each push can be matched by one pop; UseMaterial skips such
// entries.
void rMaterialContext::PushMaterial(rMaterial* material, int inheritance) {
  stack_.push_back({material, inheritance});
}

void rMaterialContext::PopMaterial() {
  if (!stack_.empty()) stack_.pop_back();
}

rMaterial* rMaterialContext::UseMaterial(rMaterial* own, int inheritance) {
  rMaterial* chosen = nullptr;
  // A forcing material of an enclosing group overrides everything below it,
  // unless the set itself forces.
  if (!(inheritance & rMaterial::Force)) {
    // The search runs from the innermost group outwards, so the nearest forcing material wins over
    // forcing ones further out.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
      if (it->material && (it->inheritance & rMaterial::Force)) {
        chosen = it->material;
        break;
      }
  }
  if (!chosen) chosen = own;
  if (!chosen)
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
      if (it->material) {
        chosen = it->material;
        break;
      }
  // The default comes last, when neither the set nor a group on the stack offers a material. If it
  // is null too, nothing is applied and null is returned.
  if (!chosen) chosen = default_.Get();
  current_ = chosen;
  if (chosen) ApplyMaterial(chosen);
  return chosen;
}

// ---- rPick -------------------------------------------------------------------

rPick::~rPick() = default;

// Ids start at 1 because 0 means no object. An id is the object's index in objects_ plus one, so
// the list and the map must grow and be cleared together. Asking again for the same object gives
// the same id.
std::uint32_t rPick::GetPickId(const void* object) {
  if (!object) return 0;
  auto it = ids_.find(object);
  if (it != ids_.end()) return it->second;
  objects_.push_back(object);
  auto id = static_cast<std::uint32_t>(objects_.size());
  ids_.emplace(object, id);
  return id;
}

const void* rPick::FindPickObject(std::uint32_t id) const {
  return id >= 1 && id <= objects_.size() ? objects_[id - 1] : nullptr;
}

void rPick::ClearPickIds() {
  ids_.clear();
  objects_.clear();
}

void rPick::SetPickWindow(int w, int h) {
  // Sizes below 1 become 1, so the buffers always hold at least one pixel. Each pixel takes four
  // colour bytes and one depth, where 1.0 is the farthest.
  pickW_ = w < 1 ? 1 : w;
  pickH_ = h < 1 ? 1 : h;
  colours_.assign(std::size_t(pickW_) * pickH_ * 4, 0);
  depths_.assign(std::size_t(pickW_) * pickH_, 1.0f);
}

void rPick::ClearPickBuffers() {
  std::fill(colours_.begin(), colours_.end(), 0);
  std::fill(depths_.begin(), depths_.end(), 1.0f);
}

std::uint32_t rPick::GetPickIdAt(int column, int row) const {
  if (column < 0 || row < 0 || column >= pickW_ || row >= pickH_) return 0;
  const unsigned char* b = &colours_[4 * (std::size_t(row) * pickW_ + column)];
  // The id is stored with its lowest byte first: bytes 2, 1, 0, 0 give 2 + 256 = 258.
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

float rPick::GetPickDepthAt(int column, int row) const {
  if (column < 0 || row < 0 || column >= pickW_ || row >= pickH_) return 1.0f;
  return depths_[std::size_t(row) * pickW_ + column];
}

// Chooses the id closest to the window centre within a circle, and by smaller depth where
// distances are equal. Distances stay squared: with radius 2, an offset of (1, 1) gives 2 and
// passes the limit of 4, while (2, 1) gives 5 and is left out.
std::uint32_t rPick::PickedAtRadius(int radius, float* depth) const {
  const int cx = pickW_ / 2, cy = pickH_ / 2;
  std::uint32_t best = 0;
  int bestDistance = 0;
  float bestDepth = 1.0f;
  for (int row = 0; row < pickH_; ++row) {
    for (int column = 0; column < pickW_; ++column) {
      const int dx = column - cx, dy = row - cy;
      const int d = dx * dx + dy * dy;
      if (d > radius * radius) continue;
      const std::uint32_t id = GetPickIdAt(column, row);
      if (id == 0) continue;
      const float z = GetPickDepthAt(column, row);
      if (best == 0 || d < bestDistance || (d == bestDistance && z < bestDepth)) {
        best = id;
        bestDistance = d;
        bestDepth = z;
      }
    }
  }
  if (depth) *depth = best ? bestDepth : 1.0f;
  return best;
}

// ---- rDsgTraverser -----------------------------------------------------------

rDsgTraverser::rDsgTraverser() = default;
rDsgTraverser::~rDsgTraverser() = default;

rMaterial* rDsgTraverser::SetDefaultMaterial(rMaterial* m) {
  ResetContext(m);
  return m;
}

bool rDsgTraverser::RenderBegin(rDsgGraph* graph, rDsgCamera* camera, rDsgNode* start) {
  SetGraph(graph);
  SetCamera(camera);
  return graph && graph->Render(this, start);
}

bool rDsgTraverser::SelectBegin(rDsgGraph* graph, rDsgCamera* camera, rDsgNode* start) {
  SetGraph(graph);
  SetCamera(camera);
  ClearPickIds();
  return graph && graph->BufferSelect(this, start);
}

// Runs a selection pass at x, y with temporary pick settings and puts settings, matrices, graph
// and camera back, whether or not it was drawn. Ids handed out before are lost, because
// SelectBegin clears them. A true result with found still null means the pass ran but hit nothing.
bool rDsgTraverser::PickNearest(rDsgGraph* graph, int x, int y, int radius, int mode, int filter, int textFilter,
                                const void*& found) {
  found = nullptr;
  if (!graph || !CanBufferSelect()) return false;
  rDsgCamera* camera = GetCamera();
  if (!camera) return false;
  rDsgGraph* const shownGraph = GetGraph();
  const int oldMode = GetPickMode(), oldFilter = GetPickFilter(), oldTextFilter = GetPickTextFilter();
  const int oldX = GetPickX(), oldY = GetPickY();
  const rMatrix oldProjection = projection, oldModelview = modelview;
  SetPickMode(mode);
  SetPickFilter(filter);
  SetPickTextFilter(textFilter);
  SetPickPosition(x, y);
  const bool drawn = SelectBegin(graph, camera, nullptr);
  if (drawn) {
    // Keeps the circle inside the window: a 9 by 9 window gives 9 / 2 - 1 = 3, so a radius of 5
    // becomes 3. A tiny window gives -1, which is raised to 0 because std::clamp needs an upper
    // limit not below the lower.
    const int reach = std::min(GetPickWindowWidth(), GetPickWindowHeight()) / 2 - 1;
    found = FindPickObject(PickedAtRadius(std::clamp(radius, 0, std::max(reach, 0))));
  }
  SetPickMode(oldMode);
  SetPickFilter(oldFilter);
  SetPickTextFilter(oldTextFilter);
  SetPickPosition(oldX, oldY);
  projection = oldProjection;
  modelview = oldModelview;
  SetGraph(shownGraph);
  SetCamera(camera);
  return drawn;
}

bool rDsgTraverser::IsInPass(const rGeoSet* set) const {
  std::uint32_t f = set->GetFlags() & (NormalPass | FrontPass);
  // A set that names neither pass belongs to the normal one; a set with both flags is drawn in
  // either pass.
  if (!f) f = NormalPass;
  return (f & passMask_) != 0;
}

const rMatrix& rDsgTraverser::GetTopTransform() const {
  return transforms_.empty() ? identity_ : transforms_.back();
}

// ---- rRenderPlatform ---------------------------------------------------------

namespace {
rDsgTraverser* gPlatform = nullptr;
bool gOptimization = false;

// Visits the given node, its following siblings and everything beneath them, which is why the
// caller treats the root by itself.
void ForEachMesh(rDsgNode* node, bool on, rDsgTraverser* t) {
  for (rDsgNode* n = node; n; n = n->next) {
    if (rDsgElement* e = n->AsElement())
      if (rGeoContainer* c = e->GetGeoContainer())
        for (int i = 0; i < c->Count(); ++i)
          if (auto* mesh = dynamic_cast<rPolyMesh*>(c->GetSet(i))) on ? t->Optimize(mesh) : t->UnOptimize(mesh);
    ForEachMesh(n->firstChild, on, t);
  }
}
}  // namespace

void rRenderPlatform::SetPlatform(rDsgTraverser* traverser) { gPlatform = traverser; }
rDsgTraverser* rRenderPlatform::GetPlatform() { return gPlatform; }
bool rRenderPlatform::GetOptimization() { return gOptimization; }

void rRenderPlatform::SetOptimization(bool on) {
  if (on == gOptimization) return;
  gOptimization = on;
  // Without a platform the switch is only remembered and no mesh is visited.
  if (!gPlatform) return;
  rDsgGraph* g = gPlatform->GetGraph();
  if (g && g->GetRootNode()) {
    rDsgNode* root = g->GetRootNode();
    // The root alone, then its subtree (its siblings are not part of it).
    if (rDsgElement* e = root->AsElement())
      if (rGeoContainer* c = e->GetGeoContainer())
        for (int i = 0; i < c->Count(); ++i)
          if (auto* mesh = dynamic_cast<rPolyMesh*>(c->GetSet(i)))
            on ? gPlatform->Optimize(mesh) : gPlatform->UnOptimize(mesh);
    ForEachMesh(root->firstChild, on, gPlatform);
  }
}
