/*
 * Keeps the state of a feature edit view. Setup hands over the commander, a render request and a
 * function that supplies the world. The getters read the edited feature, the grey material and the
 * affected nodes from members.
 */
#include "frames/rfeatureeditview.h"

#include "commands/rcommander.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rmaterial.h"
#include "service/rfeatures.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"

struct rFeatureEditView::Affected {
  rSimNode* node = nullptr;
};

class rFeatureEditView::EditedFeature : public rTSmartPtr<rGeoFeature> {};

rFeatureEditView::rFeatureEditView() : edited_(std::make_unique<EditedFeature>()) {}

// Defaulted here, where EditedFeature is complete, since edited_ has to delete one.
rFeatureEditView::~rFeatureEditView() = default;

void rFeatureEditView::Setup(rCommander* commander, WorldSource world, RenderRequest render) {
  // The first call wins: a later Setup through either overload returns here and its arguments are
  // dropped.
  if (setUp_) return;
  setUp_ = true;
  commander_ = commander;
  world_ = std::move(world);
  render_ = std::move(render);
}

void rFeatureEditView::Setup(rCommander* commander, rSimContext* context, RenderRequest render) {
  // The world is looked up at each call, not now. The captured pointer is not owned, so a non-null
  // context must outlive its use here.
  Setup(commander, WorldSource([context]() -> rSimNode* { return context ? context->Simulation.GetWorld() : nullptr; }),
        std::move(render));
}

void rFeatureEditView::SelectionTypeChanging(rSelection* previous) { lastReported_ = previous; }
void rFeatureEditView::SelectionTypeChanged(rSelection*) {}
void rFeatureEditView::CommandStarted(rCommand*) {}
rGeoFeature* rFeatureEditView::GetEditedFeature() const { return edited_->Get(); }
rMaterial* rFeatureEditView::GetGreyMaterial() const { return grey_.Get(); }
std::vector<rSimNode*> rFeatureEditView::GetAffected() const {
  std::vector<rSimNode*> out;
  for (const auto& a : affected_) out.push_back(a->node);
  return out;
}
