#include "scene/rdsggraph.h"

#include <algorithm>

#include "scene/rdsgnode.h"
#include "scene/rtransforms.h"

bool rDsgGraph::Update(rDsgUpdateInfo& info) {
  bool any = false;
  if (root_) {
    rTransforms* top = info.TopTransforms();
    any = root_->Update(info, top && top->IsChanged());
  }
  updateEvent_.Signal(&info);
  return any;
}

rTransforms* rDsgGraph::FindNodeTransform(rDsgNode* node) {
  for (rDsgNode* n = node; n; n = n->parent)
    if (rTransforms* t = n->GetTransforms()) return t;
  return nullptr;
}

namespace {
template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
template <class T>
void RemoveItem(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

void rDsgGraph::AddCamera(rDsgCamera* c) { AddOnce(cameras_, c); }
void rDsgGraph::RemoveCamera(rDsgCamera* c) { RemoveItem(cameras_, c); }
void rDsgGraph::AddLight(rDsgLight* l) { AddOnce(lights_, l); }
void rDsgGraph::RemoveLight(rDsgLight* l) { RemoveItem(lights_, l); }
