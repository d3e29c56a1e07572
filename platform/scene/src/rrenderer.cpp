#include "scene/rrenderer.h"

#include <algorithm>

namespace {
std::vector<rRenderer*>& RendererTable() {
  // Built on first use: renderers register from plug-ins and the program.
  static std::vector<rRenderer*> table;
  return table;
}
}  // namespace

rOffscreenTarget::~rOffscreenTarget() = default;

rRenderer::~rRenderer() = default;

const std::vector<rRenderer*>& rRenderer::renderers() { return RendererTable(); }

void rRenderer::Register(rRenderer* r) {
  if (!r) return;
  auto& table = RendererTable();
  if (std::find(table.begin(), table.end(), r) == table.end()) table.push_back(r);
}

void rRenderer::Unregister(rRenderer* r) {
  auto& table = RendererTable();
  table.erase(std::remove(table.begin(), table.end(), r), table.end());
}

rRenderer* rRenderer::First() {
  const auto& table = RendererTable();
  return table.empty() ? nullptr : table.front();
}
