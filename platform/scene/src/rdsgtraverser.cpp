#include "scene/rdsgtraverser.h"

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
  if (!chosen) chosen = default_.Get();
  current_ = chosen;
  if (chosen) ApplyMaterial(chosen);
  return chosen;
}

// ---- rPick -------------------------------------------------------------------

rPick::~rPick() = default;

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

bool rDsgTraverser::IsInPass(const rGeoSet* set) const {
  std::uint32_t f = set->GetFlags() & (NormalPass | FrontPass);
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
