#include "scene/rrenderer.h"

#include <algorithm>

namespace {
std::vector<rRenderer*>& RendererTable() {
  // Built on first use (renderers register from plug-ins and the program)
  // and never destroyed: a renderer that is a static object of its own
  // unregisters itself at exit, possibly after this unit's statics are gone.
  static auto* table = new std::vector<rRenderer*>;
  return *table;
}
}  // namespace

rOffscreenTarget::~rOffscreenTarget() = default;

rRenderer::~rRenderer() = default;

rRendererPart* rRenderer::CreatePart(const rRendererSpec*) { return nullptr; }

rString rRenderer::GetNameText() const { return rString(); }

rString rRenderer::GetVersionText() const { return rString(); }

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
