#include "scene/rlayer.h"

rLayer::rLayer(const char* name) : name_(name ? name : "") {}

rLayer::~rLayer() {
  // The register holds every sub-layer by its own reference: leave them
  // alive for it instead of the tree's deleting teardown.
  while (firstChild) firstChild->Detach();
}

bool rLayer::GetVisibility(int mode) const {
  if (mode != 0) return visible_;
  for (const rLayer* l = this; l; l = l->parent)
    if (!l->visible_) return false;
  return true;
}

bool rLayer::SetVisibility(bool visible) {
  if (locked_) return false;
  visible_ = visible;
  return true;
}
