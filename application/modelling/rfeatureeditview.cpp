#include "modelling/rfeatureeditview.h"

#include <string>

#include "commands/rcommander.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rtransforms.h"
#include "service/rautoselectcommand.h"
#include "service/rcommand.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmodelingcommands.h"
#include "service/rselection.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"

namespace {

const char* const kEditModeKey = "Modeling.Geometry.EditMode";
const char* const kDirectEditKey = "Modeling.Geometry.DirectEdit";
// The grey look spreads over everything below a component (forced over the
// sets' own materials, else the renderer keeps those) and stops at nested
// components of the same display level.
constexpr int kGreyInheritance = rMaterial::InheritDescendants | rMaterial::InheritStopAtLevel;
// The display level of the edit group (a component's level).
constexpr int kEditGroupLevel = 0x4000;

// An integer setting as the environment file or the program stored it; def
// (written back) when it is absent or holds no number.
int FeatureEditSetting(const char* key, int def) {
  rEnvironment* env = rEnvironment::GetGlobal();
  {
    rMutexLock lock(env->GetMutex());
    rBagEntry* entry = env->GetPtr(key);
    if (auto* e = dynamic_cast<rBag::TEntry<rStoreInt>*>(entry); e && e->Get()) return e->Get()->value;
    if (auto* e = dynamic_cast<rBag::TEntry<int>*>(entry); e && e->Get()) return *e->Get();
  }
  rEnvironment::SetValue<rStoreInt>(env, key, rStoreInt(def), 1);
  return def;
}

}  // namespace

// A top-level component the open view changed, with what it had before.
struct rFeatureEditView::Affected {
  rTSmartPtr<rSimNode> node;
  rSimNode* held = nullptr;  // what the table reports, even after a death
  rTSmartRefPtr<rMaterial> material;
  int inheritance = 0;
  bool detached = false;
  bool greyed = false;
};

// The edited feature, with a call back when it dies.
class rFeatureEditView::EditedFeature : public rTSmartCallback<rGeoFeature, rFeatureEditView::EditedFeature> {
public:
  explicit EditedFeature(rFeatureEditView* view) : view_(view) { SetOwner(this, &EditedFeature::Died); }
  int Died(rSmartPtrTarget*, rTSmartCallback*) {
    view_->EditedDied();
    return 0;
  }

private:
  rFeatureEditView* view_;
};

rFeatureEditView::rFeatureEditView()
    : edited_(std::make_unique<EditedFeature>(this)), openWorld_(std::make_unique<rTSmartPtr<rSimNode>>()) {}

rFeatureEditView::~rFeatureEditView() {
  links_.DisconnectAll();
  // A view still open lets the components go back where they were: the
  // program ends with its world as the user left it.
  if (open_) Close();
  if (group_) {
    group_->SetGeometry(nullptr);
    group_->Unlink();
  }
}

void rFeatureEditView::Setup(rCommander* commander, WorldSource world, RenderRequest render) {
  if (setUp_) return;
  setUp_ = true;
  commander_ = commander;
  world_ = std::move(world);
  render_ = std::move(render);

  // Any other number is kept: such a mode neither detaches nor greys, and
  // shows the feature in its own coordinates, as mode 0 does.
  editMode_ = FeatureEditSetting(kEditModeKey, 2);
  directEdit_ = FeatureEditSetting(kDirectEditKey, 0) != 0;
  if (directEdit_) rFeatureNode::SetDirectEvaluation(true);

  grey_ = new rMaterial("FeatureEditGrey");
  grey_->SetAmbient(0.4f, 0.4f, 0.4f, 1.0f);
  grey_->SetDiffuse(0.4f, 0.4f, 0.4f, 1.0f);
  grey_->SetSpecular(0.0f, 0.0f, 0.0f, 1.0f);

  group_ = std::make_unique<rDsgGroup>("FeatureEditGroup");
  group_->AllocBound();
  geometry_ = std::make_unique<rGeometry>();
  geometry_->AllocContainer();
  group_->SetGeometry(geometry_.get());
  group_->AllocTransform();
  group_->SetLevel(kEditGroupLevel);

  if (!commander_) return;
  rCommandManager& manager = commander_->GetManager();
  rSelectionPool* pool = manager.GetSelectionPool();
  Connect(pool->GetSelectionTypeChangingEvent(), this, &rFeatureEditView::SelectionTypeChanging, &links_);
  Connect(pool->GetSelectionTypeChangedEvent(), this, &rFeatureEditView::SelectionTypeChanged, &links_);
  Connect(manager.GetCommandEvent(), this, &rFeatureEditView::CommandStarted, &links_);
  Connect(manager.GetCommandClosedEvent(), this, &rFeatureEditView::CommandClosed, &links_);
}

void rFeatureEditView::Setup(rCommander* commander, rSimContext* context, RenderRequest render) {
  Setup(commander,
        WorldSource([context]() -> rSimNode* { return context ? context->Simulation.GetWorld() : nullptr; }),
        std::move(render));
}

rSelection* rFeatureEditView::Selection(const char* classId) const {
  return commander_ ? commander_->GetManager().GetSelectionPool()->GetSelectionClass(classId) : nullptr;
}

void rFeatureEditView::SelectionTypeChanging(rSelection* previous) { lastReported_ = previous; }

void rFeatureEditView::SelectionTypeChanged(rSelection* current) {
  if (!commander_) return;
  rCommandManager& manager = commander_->GetManager();
  // Leaving the node selection ends a pivot drag that works on it.
  if (lastReported_ && rString(lastReported_->GetClass()) == rSimNodeSelection::ClassID) {
    const rString name = manager.GetCommandName(manager.GetConcreteCommand(true));
    if (name == "TranslateNodePivot" || name == "RotateNodePivot") manager.Abort(false);
  }
  const bool wasOpen = open_;
  const bool editClass = dynamic_cast<rGeoEditSelection*>(current) != nullptr;
  auto* features = dynamic_cast<rFeatureSelection*>(Selection(rFeatureSelection::ClassID));
  const bool single = features && features->Count() == 1;
  rGeoFeature* selected = single ? dynamic_cast<rGeoFeature*>(features->GetFeature(0)) : nullptr;

  if (wasOpen && editClass) {
    if (!single) {
      if (GetEditedFeature()) {
        Close();
        Render();
      }
      SetEdited(nullptr);
      return;
    }
    if (selected == GetEditedFeature()) return;
    if (GetEditedFeature()) Close();
    SetEdited(selected);
    if (selected) Open();
    Render();
  } else if (editClass) {
    SetEdited(selected);
    if (selected) Open();
    Render();
  } else if (wasOpen) {
    Close();
    SetEdited(nullptr);
    Render();
  }
}

void rFeatureEditView::CommandStarted(rCommand*) {
  if (!open_ || !commander_) return;
  rCommandManager& manager = commander_->GetManager();
  rCommand* running = manager.GetConcreteCommand(true);
  if (!running || running->GetType() != rCommand::Interactive) return;
  // Picks and modelling commands work on the edited geometry; any other
  // interactive command works on the features again, which closes the view.
  if (dynamic_cast<rAutoSelectCommand*>(running) || dynamic_cast<rGeoModelingCommand*>(running)) return;
  if (rSelection* features = Selection(rFeatureSelection::ClassID))
    manager.GetSelectionPool()->SetCurrent(features);
}

rGeoFeature* rFeatureEditView::GetEditedFeature() const { return edited_->Get(); }

void rFeatureEditView::SetEdited(rGeoFeature* feature) { edited_->Set(feature); }

rMaterial* rFeatureEditView::GetGreyMaterial() const { return grey_.Get(); }

std::vector<rSimNode*> rFeatureEditView::GetAffected() const {
  std::vector<rSimNode*> out;
  for (const auto& a : affected_) out.push_back(a->held);
  return out;
}

void rFeatureEditView::Render() {
  if (render_) render_();
}

rRootFeature* rFeatureEditView::EditedRoot() const {
  rGeoFeature* feature = GetEditedFeature();
  return feature ? feature->GetRootFeature() : nullptr;
}

void rFeatureEditView::TakeVisualization() {
  rGeoFeature* feature = GetEditedFeature();
  rRootFeature* root = EditedRoot();
  rGeoContainer* shown = root ? root->GetGeometry() : nullptr;
  rGeoContainer* own = geometry_->GetContainer();
  if (!feature || !shown || !own) return;
  // The sets the feature placed into its node's geometry move over to the
  // edit group; picks on them lead the modelling commands back to the
  // feature's own sets (their linked sets).
  std::vector<rGeoSet*> placed;
  for (int i = 0; i < shown->Count(); ++i)
    if (shown->GetSet(i)->GetFeatureObject() == feature) placed.push_back(shown->GetSet(i));
  for (rGeoSet* set : placed) own->AddSet(set, true);
  // Only modes 1 and 2 show the feature at its place; the others show it
  // in its own coordinates.
  if (editMode_ != 1 && editMode_ != 2) {
    rMatrix back = feature->GetFullPathTransformation();
    if (!back.Equals(rMatrix(), 0.001, 0.001) && back.Invert()) own->TransformContent(back);
  }
  group_->UpdateBound();
}

void rFeatureEditView::Open() {
  rGeoFeature* feature = GetEditedFeature();
  if (!feature || !group_) return;
  open_ = true;
  rFeatureEvaluation evaluation;
  rRootFeature* root = feature->GetRootFeature();
  optimized_ = directEdit_ && root && root->GeometryOptimizationPossible(&evaluation);

  affected_.clear();
  rSimNode* world = world_ ? world_() : nullptr;
  openWorld_->Set(world);
  for (rSimNode* child = world ? world->GetFirstChild() : nullptr; child;) {
    rSimNode* next = child->GetNextSibling();
    auto entry = std::make_unique<Affected>();
    entry->node = child;
    entry->held = child;
    if (editMode_ == 0 || editMode_ == 1) {
      child->Detach();
      entry->detached = true;
    } else if (editMode_ == 2 && !optimized_) {
      rDsgGroup* display = child->Visualization();
      entry->material = display->GetMaterial();
      entry->inheritance = display->GetInheritance();
      display->SetMaterial(grey_.Get());
      display->SetInheritance(kGreyInheritance);
      entry->greyed = true;
    }
    affected_.push_back(std::move(entry));
    child = next;
  }

  geometry_->GetContainer()->Clear();
  TakeVisualization();
  rootLinks_.DisconnectAll();
  if (root) Connect(root->GetEvent(), this, &rFeatureEditView::FeatureSynchronised, &rootLinks_);

  transformed_ = false;
  group_->GetTransforms()->SetLocalMatrix(rMatrix());
  if (editMode_ == 1 || editMode_ == 2) {
    transformed_ = !feature->GetFullPathTransformation().Equals(rMatrix(), 0.001, 0.001);
    auto* features = dynamic_cast<rFeatureSelection*>(Selection(rFeatureSelection::ClassID));
    rDsgElement* picked = features ? features->GetItemElement(0) : nullptr;
    if (picked) {
      group_->GetTransforms()->SetLocalMatrix(picked->GetWorldMatrix());
    } else {
      auto* nodes = dynamic_cast<rSimNodeSelection*>(Selection(rSimNodeSelection::ClassID));
      if (rASSERT(nodes) && nodes->Count() == 1 && nodes->GetNode(0))
        group_->GetTransforms()->SetLocalMatrix(nodes->GetNode(0)->Visualization()->GetWorldMatrix());
    }
  }
  if (world) group_->Link(world->Visualization());
}

void rFeatureEditView::Close() {
  open_ = false;
  rootLinks_.DisconnectAll();
  // The world the components were taken from (it may have gone meanwhile).
  rSimNode* world = openWorld_->Get();
  for (const auto& entry : affected_) {
    rSimNode* node = entry->node.Get();
    if (!node) continue;
    if (entry->detached) {
      // Each goes back first in the world, in the order they were found.
      // Without the world nothing else holds them.
      if (!world)
        delete node;
      else if (!node->GetParent())
        world->AddChild(node);
    } else if (entry->greyed) {
      rDsgGroup* display = node->Visualization();
      if (display->GetMaterial() == grey_.Get()) display->SetMaterial(entry->material.Get());
      display->SetInheritance(entry->inheritance);
    }
  }
  // The shown copies go; the feature places its geometry again from its own
  // sets, so the node shows every edit made meanwhile.
  if (geometry_ && geometry_->GetContainer()) geometry_->GetContainer()->Clear();
  if (group_) group_->Unlink();
  if (rGeoFeature* feature = GetEditedFeature()) {
    feature->LocalUpdate(nullptr);
    auto* features = Selection(rFeatureSelection::ClassID);
    if (features && commander_) {
      if (commander_->GetManager().GetSelectionPool()->GetCurrent() == features)
        features->HilightAll();
      else
        features->UnHilightAll();
    }
  }
}

void rFeatureEditView::CommandClosed(rCommand*) { ShowFresh(); }

void rFeatureEditView::FeatureSynchronised(rFeatureNode::NodeSyncronization kind, rFeatureNode*, rFeatureNode*) {
  if (kind == rFeatureNode::Changed) ShowFresh();
}

void rFeatureEditView::ShowFresh() {
  // A modelling command placed the edited feature's geometry afresh into
  // its node: the edit group shows the new sets instead of the old ones.
  if (!open_ || !GetEditedFeature() || !geometry_->GetContainer()) return;
  rRootFeature* root = EditedRoot();
  rGeoContainer* shown = root ? root->GetGeometry() : nullptr;
  bool fresh = false;
  for (int i = 0; shown && i < shown->Count() && !fresh; ++i)
    fresh = shown->GetSet(i)->GetFeatureObject() == GetEditedFeature();
  if (!fresh) return;
  geometry_->GetContainer()->Clear();
  TakeVisualization();
  Render();
}

void rFeatureEditView::EditedDied() {
  rootLinks_.DisconnectAll();
  // The shown copies were the feature's: they go with it.
  if (geometry_ && geometry_->GetContainer()) geometry_->GetContainer()->Clear();
  if (group_) group_->Unlink();
}
