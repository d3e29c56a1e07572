/*
 * Keeps one program-wide list of layers with distinct names, and a default layer chosen from it.
 * NewLayer and AddLayer put layers on the list, which holds a counted reference to each;
 * SetDefault goes through AddLayer first.
 */
#include "scene/rlayercontrol.h"

#include <cstring>
#include <vector>

#include "rt/rtsmartrefptr.h"
#include "scene/rlayer.h"

namespace {

struct LayerRegister {
  std::vector<rTSmartRefPtr<rLayer>> layers;
  // Not counted itself: the list's reference keeps the default layer alive.
  rLayer* defaultLayer = nullptr;

  ~LayerRegister() {
    // Sub-layers are not owned by their parents, so any release order is
    // safe; unlink first so no layer dies with a dangling parent.
    for (auto& l : layers) l->Detach();
  }
};

// Built on first use, so static initialisers elsewhere can already call it.
LayerRegister& Register() {
  static LayerRegister reg;
  return reg;
}

bool IsRegistered(const rLayer* layer) {
  for (auto& l : Register().layers)
    if (l.Get() == layer) return true;
  return false;
}

}  // namespace

rLayer* rLayerControl::FindLayer(const char* name) {
  if (!name) return nullptr;
  for (auto& l : Register().layers)
    if (std::strcmp(l->GetName().c_str(), name) == 0) return l.Get();
  return nullptr;
}

// An existing layer of that name is returned instead of a second one.
rLayer* rLayerControl::NewLayer(const char* name) {
  if (!name || !*name) return nullptr;
  if (rLayer* found = FindLayer(name)) return found;
  rLayer* layer = new rLayer(name);
  Register().layers.emplace_back(layer);
  return layer;
}

// Adding a registered layer again succeeds; a different layer with a taken name is refused.
bool rLayerControl::AddLayer(rLayer* layer) {
  if (!layer || layer->GetName().IsEmpty()) return false;
  if (IsRegistered(layer)) return true;
  if (FindLayer(layer->GetName().c_str())) return false;
  Register().layers.emplace_back(layer);
  return true;
}

// Null clears the default.
bool rLayerControl::SetDefault(rLayer* layer) {
  if (layer && !AddLayer(layer)) return false;
  Register().defaultLayer = layer;
  return true;
}

rLayer* rLayerControl::GetDefault() { return Register().defaultLayer; }

int rLayerControl::GetLayerCount() { return int(Register().layers.size()); }

rLayer* rLayerControl::GetLayer(int index) {
  auto& layers = Register().layers;
  return index >= 0 && index < int(layers.size()) ? layers[std::size_t(index)].Get() : nullptr;
}
