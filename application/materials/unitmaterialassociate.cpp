/*
 * Assigns materials to picked geometry, removes them again, and picks the material of existing
 * geometry back into a list. The window owns the four commands it registers by name, and showing
 * it refills the list and starts assigning, while hiding it ends its own running command. The two
 * one-shot commands only start the long-running assignment or switch its mode. That assignment
 * loops from choosing a target, through waiting for a press, to applying the hit. The list
 * selection sets the current material, which the assignment asks the window for at the moment of
 * each pick, so a new selection counts from the next press on.
 */
#include "materials/unitmaterialassociate.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "commands/rcommander.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "materials/rmaterialpreview.h"
#include "ropenglpanel.h"
#include "scene/rgeocontainer.h"
#include "scene/rgeoset.h"
#include "scene/rlineset.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "scene/rpolymesh.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rmatreader.h"
#include "service/rselection.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormMaterialAssociate", TFormMaterialAssociate)

namespace {

const char* const kMatAssignMat = "matAssignMat";
const char* const kMatRemoveMat = "matRemoveMat";
const char* const kMatAssignMaterial = "matAssignMaterial";
const char* const kMatPickMaterial = "matPickMaterial";
const char* const kShowNoteKey = "CurrentProduct.ShowMaterialNote";
// Holds a row's rMaterial pointer as a quintptr. Readers must ask for that same type: a row
// without the entry yields 0, which turns into a null pointer and is tested as such.
constexpr int kAssocMaterialRole = Qt::UserRole + 1;

// A row of the list: captioned with the material's name in lower case, and
// sorted by the captions (rows of names that differ only in case by the
// names themselves).
class AssocMaterialItem : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  // The name of a row's material. Read from the row's data, not from its
  // class: the list compares rows of other classes too.
  static QString NameOf(const QListWidgetItem& row) {
    const auto* m = reinterpret_cast<const rMaterial*>(row.data(kAssocMaterialRole).value<quintptr>());
    return m ? QString::fromUtf8(m->GetName().c_str()) : QString();
  }
  // Captions are already lower case, so Steel and STEEL both show as steel and compare as 0; the
  // names then decide, and STEEL comes first because capitals sort before small letters.
  bool operator<(const QListWidgetItem& other) const override {
    const int byCaption = text().compare(other.text());
    return byCaption != 0 ? byCaption < 0 : NameOf(*this) < NameOf(other);
  }
};

// For message texts only. Captions and SelectByName work with the raw name, so the placeholder
// must not be passed on as a key.
rString AssocShownName(const rString& name) { return name.IsEmpty() ? rString("<UNNAMED>") : name; }

rMessageContext* AssocMessages() { return rMessageContext::Get(); }

// The feature that made a set (sets carry their feature as an untyped
// pointer; only features set it).
rFeatureNode* AssocFeatureOf(const rGeoSet* set) {
  // The cast from an untyped pointer checks nothing, so the pointer must have been stored as an
  // rFeatureNode. Callers narrow the result with dynamic_cast, which turns a null into a null and
  // so also covers sets without a feature.
  return set ? static_cast<rFeatureNode*>(set->GetFeatureObject()) : nullptr;
}

// Whether every set of the container is a polygon mesh (lines and other
// sets may lose their material when the component is written).
bool AssocContainerHasOnlyMeshes(const rGeoContainer* container) {
  // No container means nothing to warn about, so it counts as meshes only. Empty slots are passed
  // over in the loop for the same reason.
  if (!container) return true;
  for (int i = 0; i < container->Count(); ++i)
    if (container->GetSet(i) && container->GetSet(i)->GetKind() != rGeoSet::MeshSet) return false;
  return true;
}

// Material and inheritance change as a pair: 1 goes with no material, 2 with an assigned one. When
// removing, m is ignored, so callers may pass the current material in either mode. The container
// is marked changed last, after both values are in place; set itself must not be null.
void AssocSetMaterial(rGeoSet* set, rMaterial* m, bool remove) {
  set->SetMaterial(remove ? nullptr : m);
  set->SetInheritance(remove ? 1 : 2);
  if (rGeoContainer* c = set->GetContainer()) c->SetChanged();
}

}  // namespace

// ------------------------------------------------------------------ picking

bool rMaterialPicker::Bind(rCommand& owner, const char* classId) {
  // Called again on each round of a picking command, so pick_ follows a change of selection class.
  // After a true result pick_ is never null; a false one means that the class does not exist and
  // the caller has to end its command.
  rSelection* selection = owner.GetSelectionClass(classId);
  if (!selection) return false;
  pick_ = dynamic_cast<rAutoSelectCommand*>(selection->GetCommand("Select"));
  // A selection class without a pick command of its own: the fallback.
  if (!pick_) {
    // The fallback belongs to the picker and gets its manager here, before a pick can be started
    // on it.
    own_.SetCommandManager(owner.GetCommandManager());
    pick_ = &own_;
  }
  return true;
}

rMaterialPicker::Press rMaterialPicker::OnPress(rCommandEvent* event, rWindowData* window) {
  if (!event || event->GetType() != rCommandEvent::Press) return Ignored;
  // Tested before the window is looked at, so a right press cancels even outside a 3D view.
  if (event->GetState() & rCommandEvent::RightButton) return Cancelled;
  auto* view = dynamic_cast<r3dWindowData*>(window);
  if (!view || !pick_) return Ignored;
  // This local hit is not handed on. The states that follow fetch the result through GetLastPick,
  // and Picked says only that a pick was started, not that it hit something.
  rHitInfo hit;
  pick_->StartPick(view, event->GetX(), event->GetY(), hit);
  return Picked;
}

// ------------------------------------------------------------------ one-shots

// Interactive, as the command it starts: a press of its button while the
// assignment runs (it stays on the stack below "matAssignMaterial") ends
// that run and starts afresh, in this command's mode, rather than asking
// the manager to run a command that is already running.
AssignMatCmd::AssignMatCmd(bool remove) : rCommand(Interactive), remove_(remove) { AddState(&AssignMatCmd::Start); }

void AssignMatCmd::Start() {
  // Started from inside another command while picking: the running command
  // switches mode and goes on (a command cannot run twice at once).
  rCommandManager* manager = GetCommandManager();
  // The name is resolved afresh and the result cast, so a missing, foreign or inactive command
  // falls through to the normal start below.
  if (auto* running = manager ? dynamic_cast<AssignMatCommand*>(manager->ResolveCommand(kMatAssignMaterial)) : nullptr;
      running && running->IsActive()) {
    running->SetRemoving(remove_);
    return;
  }
  // The parameter carries the mode to StartState, which reads it once at the beginning of the run.
  Execute(kMatAssignMaterial, new rTEventParam1<bool>(remove_));
}

// ------------------------------------------------------------------ assigning

AssignMatCommand::AssignMatCommand(TFormMaterialAssociate* form) : rTCommand1<bool>(Interactive), form_(form) {
  AddState(&AssignMatCommand::StartState);
  AddState(&AssignMatCommand::ChooseTargetState);
  AddState(&AssignMatCommand::GeoSetState);
  AddState(&AssignMatCommand::FeatureState);
  AddState(&AssignMatCommand::PolygonState);
}

void AssignMatCommand::StartState() {
  Param* p = GetParam();
  // A start without a parameter assigns. The loop goes back to ChooseTargetState and not to this
  // state, otherwise a mode set later through SetRemoving would be overwritten after each pick.
  remove_ = p ? p->Get1() : false;
  SetNextState(&AssignMatCommand::ChooseTargetState);
}

// Derives the target from the current selection class: polygons by type, geosets and geoedit by
// class id. Anything else, including no manager, pool or selection, means whole features.
AssignMatCommand::Target AssignMatCommand::CurrentTarget() const {
  rCommandManager* manager = GetCommandManager();
  rSelectionPool* pool = manager ? manager->GetSelectionPool() : nullptr;
  const rSelection* current = pool ? pool->GetCurrent() : nullptr;
  if (dynamic_cast<const rPolygonSelection*>(current)) return PolygonTarget;
  if (current && (rString(current->GetClass()) == rGeoSetSelection::ClassID ||
                  rString(current->GetClass()) == rGeoEditSelection::ClassID))
    return GeoSetTarget;
  return FeatureTarget;
}

void AssignMatCommand::ChooseTargetState() {
  // Read once per round, so switching the selection class while the command runs takes effect when
  // the next round begins.
  target_ = CurrentTarget();
  // Polygon and geoset targets share the geoset class for picking; the polygon is found later from
  // the primitive index in the hit.
  const char* classId = target_ == FeatureTarget ? rFeatureSelection::ClassID : rGeoSetSelection::ClassID;
  if (!picker_.Bind(*this, classId)) {
    SetNextState(nullptr);
    return;
  }
  ProcessEventMethod(&AssignMatCommand::PickInput);
}

void AssignMatCommand::PickInput(rCommandEvent* event, rWindowData* window) {
  const rMaterialPicker::Press press = picker_.OnPress(event, window);
  if (press == rMaterialPicker::Cancelled) SetNextState(nullptr);
  // An ignored event leaves the next state unset, so the command keeps waiting for input. A
  // cancelled one has just set it to null, which ends the run.
  if (press != rMaterialPicker::Picked) return;
  // Uses the target stored when the picker was bound and does not ask again, so the hit is applied
  // in the way it was picked.
  switch (target_) {
    case PolygonTarget: SetNextState(&AssignMatCommand::PolygonState); break;
    case GeoSetTarget: SetNextState(&AssignMatCommand::GeoSetState); break;
    case FeatureTarget: SetNextState(&AssignMatCommand::FeatureState); break;
  }
}

void AssignMatCommand::PolygonState() {
  // Set before applying and whatever the outcome, so a miss or a refused assignment returns to
  // picking instead of ending the command. The two states below do the same.
  SetNextState(&AssignMatCommand::ChooseTargetState);
  if (const rHitInfo* last = picker_.GetLastPick()) Apply(PolygonTarget, *last);
}

void AssignMatCommand::GeoSetState() {
  SetNextState(&AssignMatCommand::ChooseTargetState);
  if (const rHitInfo* last = picker_.GetLastPick()) Apply(GeoSetTarget, *last);
}

void AssignMatCommand::FeatureState() {
  SetNextState(&AssignMatCommand::ChooseTargetState);
  if (const rHitInfo* last = picker_.GetLastPick()) Apply(FeatureTarget, *last);
}

// Checks once for all three targets that there is a set and, when assigning, a current material.
// The ApplyTo methods rely on this and read the material's name without a test of their own, so
// call them through here only.
bool AssignMatCommand::Apply(Target target, const rHitInfo& hit) {
  rGeoSet* set = hit.GetGeoSet();
  if (!set) return false;
  // Assigning nothing would read as a removal: refused.
  if (!remove_ && !form_->GetCurrentMaterial()) {
    AssocMessages()->AddWarning(rxlt("Assign Materials: no material is selected in the list"));
    return false;
  }
  bool applied = false;
  switch (target) {
    case PolygonTarget: applied = ApplyToPolygon(set, hit.GetPrimitive()); break;
    case GeoSetTarget: applied = ApplyToSet(set); break;
    case FeatureTarget: applied = ApplyToFeature(set); break;
  }
  // The command picks on until the user ends it, mostly with Escape.
  if (applied) WorldChanged();
  return applied;
}

bool AssignMatCommand::IsEdited(const void* feature) const {
  auto* features = dynamic_cast<rFeatureSelection*>(GetSelectionClass(rFeatureSelection::ClassID));
  // Only the first selected feature counts as edited. With A and B selected in that order,
  // geometry of B is refused.
  return features && features->Count() > 0 && features->GetFeature(0) == feature;
}

void AssignMatCommand::WarnLines(rGeoSet* set) {
  // A removal puts on nothing that could be lost, so it stays silent. When the message does appear
  // it does not stop the assignment; the callers go on after it.
  if (remove_ || AssocContainerHasOnlyMeshes(set->GetContainer())) return;
  AssocMessages()->AddError(
      rxlt("Feature contains lines. Material may be lost when saving the component/layout.\n For more information "
           "see troubleshooting section in user manual."));
}

bool AssignMatCommand::ApplyToSet(rGeoSet* set) {
  auto* feature = dynamic_cast<rGeoFeature*>(AssocFeatureOf(set));
  if (!feature) {
    AssocMessages()->AddMessage(rxlt("No geoset selected"));
    return false;
  }
  // Geosets and polygons can be changed only in the feature being edited. ApplyToFeature has no
  // such condition.
  if (!IsEdited(feature)) {
    AssocMessages()->AddMessage(rxlt("Selected geoset is not currently editable"));
    return false;
  }
  rMaterial* m = form_->GetCurrentMaterial();
  WarnLines(set);
  AssocSetMaterial(set, m, remove_);
  // The feature's own set, so that the change outlives the next evaluation.
  if (rGeoSet* own = set->GetLinkedSet(); own && feature->ContainsSet(own)) AssocSetMaterial(own, m, remove_);
  // Marked even when no own set was found above, because the feature's geometry is tracked
  // separately from the container of the picked set.
  feature->GetGeometry().SetChanged();
  const rString name = AssocShownName(set->GetName());
  // The material's name is read only in the assigning branch, since m may be null while removing.
  AssocMessages()->AddNote(
      remove_ ? rxlt("Material removed from geoset '%1'", name.c_str())
              : rxlt("Material '%1' assigned to geoset '%2'", AssocShownName(m->GetName()).c_str(), name.c_str()));
  BatchRender();
  return true;
}

// Takes one of two ways. A primitive feature keeps its material in a variable, from which it is
// updated; for a geometry feature the material goes onto the picked set and the set linked to it.
// Other features, and sets without a linked mesh or line set, return false without a message.
bool AssignMatCommand::ApplyToFeature(rGeoSet* set) {
  rFeatureNode* node = AssocFeatureOf(set);
  rMaterial* m = remove_ ? nullptr : form_->GetCurrentMaterial();
  const rString materialName = m ? AssocShownName(m->GetName()) : rString();
  if (auto* primitive = dynamic_cast<rPrimitiveFeature*>(node)) {
    const bool creator = dynamic_cast<rCreatorFeature*>(node) != nullptr;
    // A null m, as in remove mode, clears the variable. The value has to be in place before
    // LocalUpdate runs.
    if (rMaterialVariable* v = primitive->GetMaterialVariable()) v->SetValue(m);
    primitive->LocalUpdate(nullptr);
    const rString name = AssocShownName(primitive->GetName());
    if (remove_)
      AssocMessages()->AddNote(creator ? rxlt("Material removed from feature '%1'", name.c_str())
                                       : rxlt("Material removed from primitive feature '%1'", name.c_str()));
    else
      AssocMessages()->AddNote(
          creator ? rxlt("Material '%1' assigned to feature '%2'", materialName.c_str(), name.c_str())
                  : rxlt("Material '%1' assigned to primitive feature '%2'", materialName.c_str(), name.c_str()));
    BatchRender();
    return true;
  }
  auto* geo = dynamic_cast<rGeoFeature*>(node);
  if (!geo) return false;
  rGeoSet* linked = set->GetLinkedSet();
  if (!linked) return false;
  // Line sets are let through here, unlike in ApplyToPolygon, and for them the warning about lines
  // below applies.
  if (linked->GetKind() != rGeoSet::MeshSet && linked->GetKind() != rGeoSet::LineSet) return false;
  if (!remove_ && !AssocContainerHasOnlyMeshes(linked->GetContainer())) WarnLines(linked);
  AssocSetMaterial(set, m, remove_);
  AssocSetMaterial(linked, m, remove_);
  const rString name = AssocShownName(set->GetName());
  AssocMessages()->AddNote(remove_ ? rxlt("Material removed from geoset '%1'", name.c_str())
                                   : rxlt("Material '%1' assigned to geoset '%2'", materialName.c_str(), name.c_str()));
  BatchRender();
  return true;
}

bool AssignMatCommand::ApplyToPolygon(rGeoSet* set, int primitive) {
  // A set that is not a mesh gives a null mesh and with it a null polygon, so a wrong kind of set
  // and a bad index end in the same message.
  auto* mesh = dynamic_cast<rPolyMesh*>(set);
  rPolygon* polygon = mesh ? mesh->GetPolygon(primitive) : nullptr;
  auto* feature = dynamic_cast<rGeoFeature*>(AssocFeatureOf(set));
  if (!polygon || !feature) {
    AssocMessages()->AddMessage(rxlt("No polygon selected"));
    return false;
  }
  if (!IsEdited(feature)) {
    AssocMessages()->AddMessage(rxlt("Selected geoset not currently editable"));
    return false;
  }
  rMaterial* m = remove_ ? nullptr : form_->GetCurrentMaterial();
  // The picked mesh and the feature's own are both written, using one primitive index. This relies
  // on the two numbering their faces alike; an index with no polygon in the own mesh is skipped.
  polygon->SetMaterial(m);
  // The same face of the feature's own mesh.
  if (auto* own = dynamic_cast<rPolyMesh*>(set->GetLinkedSet()); own && feature->ContainsSet(own))
    if (rPolygon* p = own->GetPolygon(primitive)) p->SetMaterial(m);
  feature->GetGeometry().SetChanged();
  if (rGeoContainer* c = set->GetContainer()) c->SetChanged();
  const rString name = AssocShownName(set->GetName());
  AssocMessages()->AddNote(remove_ ? rxlt("Material removed from polygon in geoset '%1'", name.c_str())
                                   : rxlt("Material '%1' assigned to polygon in geoset '%2'",
                                          AssocShownName(m->GetName()).c_str(), name.c_str()));
  BatchRender();
  return true;
}

// ------------------------------------------------------------------- picking

PickMatCommand::PickMatCommand(TFormMaterialAssociate* form) : rCommand(Interactive), form_(form) {
  AddState(&PickMatCommand::StartState);
  AddState(&PickMatCommand::PickedState);
}

void PickMatCommand::StartState() {
  // Binds to the geoset class whatever selection is current, because lines and polygons are
  // reached through the set and primitive of the hit.
  if (!picker_.Bind(*this, rGeoSetSelection::ClassID)) {
    SetNextState(nullptr);
    return;
  }
  ProcessEventMethod(&PickMatCommand::PickInput);
}

void PickMatCommand::PickInput(rCommandEvent* event, rWindowData* window) {
  const rMaterialPicker::Press press = picker_.OnPress(event, window);
  if (press == rMaterialPicker::Cancelled) SetNextState(nullptr);
  if (press == rMaterialPicker::Picked) SetNextState(&PickMatCommand::PickedState);
}

void PickMatCommand::PickedState() {
  const rHitInfo* last = picker_.GetLastPick();
  // A pick that hits no set ends this command, whereas the assigning command carries on after a
  // miss.
  if (!last || !Apply(*last)) {
    SetNextState(nullptr);
    return;
  }
  SetNextState(&PickMatCommand::StartState);
}

// Looks for the material on the hit line or polygon first, then on the set. The result tells only
// whether a set was hit: geometry without any material returns true, leaves the list as it is, and
// picking continues.
bool PickMatCommand::Apply(const rHitInfo& hit) {
  rGeoSet* set = hit.GetGeoSet();
  if (!set) return false;
  rMaterial* m = nullptr;
  if (auto* lines = dynamic_cast<rLineSet*>(set)) {
    if (rLine* line = lines->GetLine(hit.GetPrimitive())) m = line->GetMaterial();
  } else if (auto* mesh = dynamic_cast<rPolyMesh*>(set)) {
    if (rPolygon* p = mesh->GetPolygon(hit.GetPrimitive())) m = p->GetMaterial();
  }
  // A primitive without a material of its own shows its set's.
  if (!m) m = set->GetMaterial();
  if (m) {
    // The list is searched by name and not by pointer, so the geometry may carry a different
    // material object than the list does.
    form_->SelectByName(m->GetName());
    AssocMessages()->AddNote(rxlt("Material '%1' picked", AssocShownName(m->GetName()).c_str()));
  }
  return true;
}

// -------------------------------------------------------------------- window

TFormMaterialAssociate::TFormMaterialAssociate(QWidget* owner) : QWidget(owner, Qt::Tool), assign_(this), pick_(this) {
  setObjectName("FormMaterialAssociate");
  setWindowTitle(rxlt("Assign Materials"));
  resize(300, 460);
  // Without a main window commander_ stays null: no command is registered, and the window still
  // serves as a list with a preview.
  main_ = FindMainWindow(owner);
  commander_ = main_ ? main_->GetCommandManager() : nullptr;

  auto* layout = new QVBoxLayout(this);
  auto* tools = new QHBoxLayout;
  layout->addLayout(tools);
  struct ButtonRow {
    const char* name;
    const char* command;
    const char* hint;
    const char* text;
  } rows[] = {{"rCommandToolButton1", kMatAssignMat, "Assing material to geometry.", "Assign"},
              {"rCommandToolButton2", kMatPickMaterial, "Pick material from geometry.", "Pick"},
              {"rCommandToolButton3", kMatRemoveMat, "Remove material from geometry.", "Remove"}};
  for (const ButtonRow& r : rows) {
    auto* b = new rCommandToolButton(this);
    b->setObjectName(r.name);
    b->setText(rxlt(r.text));
    b->setToolTip(rxlt(r.hint));
    b->SetCommandName(r.command);
    b->SetCommandGroup(1);
    b->setEnabled(false);
    tools->addWidget(b);
  }
  tools->addStretch(1);

  groupPreview_ = new QGroupBox(rxlt("Preview"), this);
  groupPreview_->setObjectName("GroupBoxPreview");
  auto* pl = new QVBoxLayout(groupPreview_);
  preview_ = new rMaterialPreview(groupPreview_);
  preview_->SetBlendTransparent(true);
  preview_->Panel()->setMinimumSize(160, 140);
  pl->addWidget(preview_->Panel());
  layout->addWidget(groupPreview_, 1);

  auto* groupMaterials = new QGroupBox(rxlt("Materials"), this);
  groupMaterials->setObjectName("GroupBoxMaterials");
  auto* ml = new QVBoxLayout(groupMaterials);
  list_ = new QListWidget(groupMaterials);
  list_->setObjectName("ListViewMaterials");
  list_->setIconSize(QSize(rMaterialPreview::IconSize, rMaterialPreview::IconSize));
  // Rows are placed by the item's operator<, so a row number is not an index into table_. Each row
  // therefore carries its own material pointer.
  list_->setSortingEnabled(true);
  // The captions are what SelectByName searches, so they must not be edited in place.
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ml->addWidget(list_);
  layout->addWidget(groupMaterials, 2);
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { ListViewMaterialsSelectItem(); });

  // The note's picture, kept hidden here and shown by the note.
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(34, 34);
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(34, 34));
  Image1->hide();

  AskMaterialNote = [this](bool& dontShow) {
    QDialog dialog(this);
    dialog.setObjectName("MaterialNote");
    dialog.setWindowTitle(rxlt("Material Note"));
    dialog.setFixedSize(350, 120);
    auto* picture = new QLabel(&dialog);
    picture->setObjectName("NotePicture");
    picture->setGeometry(5, 10, 34, 34);
    picture->setPixmap(Image1->pixmap());
    auto* text =
        new QLabel(rxlt("Material assignment dialog should be used \nonly when authoring components."), &dialog);
    text->setGeometry(60, 10, 280, 30);
    // The width follows the text within limits: a hint of 180 gives 200, 240 stays 240, and 320 is
    // held to 290, the room left in the 350 wide dialog from x = 60.
    auto* box = new QCheckBox(rxlt("Don't show this dialog box again."), &dialog);
    box->setObjectName("CheckBoxDontShow");
    // 200 pixels where the text fits; wider where this font needs more, so
    // the question is shown whole (cut, it read "... dialog box aga").
    box->setGeometry(60, 60, std::clamp(box->sizeHint().width(), 200, 350 - 60), 20);
    auto* ok = new QPushButton(rxlt("OK"), &dialog);
    ok->setGeometry(140, 90, 75, 25);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Read after a dismissal too, but ShowMaterialNote uses the value only when the dialog was
    // accepted.
    dontShow = box->isChecked();
    return accepted;
  };

  if (commander_) {
    // The commander gets pointers to members of this window, so the names must be unregistered
    // before the window goes; registered_ records that for the destructor.
    for (auto [name, cmd] : std::initializer_list<std::pair<const char*, rCommand*>>{{kMatAssignMat, &assignMat_},
                                                                                     {kMatRemoveMat, &removeMat_},
                                                                                     {kMatAssignMaterial, &assign_},
                                                                                     {kMatPickMaterial, &pick_}})
      commander_->RegisterCommand(name, cmd);
    registered_ = true;
    // Comes after the registration, so the command names set on the buttons exist by the time they
    // receive the manager.
    for (auto* b : findChildren<rCommandToolButton*>()) b->SetCommandManager(commander_);
  }
}

TFormMaterialAssociate::~TFormMaterialAssociate() {
  preview_->SetMaterial(nullptr);
  // The manager is told only while it lives.
  if (registered_ && commander_ && main_) {
    rCommandManager& manager = commander_->GetManager();
    const rCommand* own[] = {&assignMat_, &removeMat_, &assign_, &pick_};
    bool running = false;
    // Searches the whole stack and not just its top, since the assignment can lie beneath another
    // command. Aborting comes before unregistering, so that no stack entry is left pointing at a
    // member about to be destroyed.
    for (int i = 0; i < manager.GetStackDepth(); ++i)
      for (const rCommand* c : own) running = running || manager.GetStackCommand(i) == c;
    if (running) manager.Abort();
    for (const char* name : {kMatAssignMat, kMatRemoveMat, kMatAssignMaterial, kMatPickMaterial})
      commander_->UnRegisterCommand(name);
  }
}

rCommander* TFormMaterialAssociate::GetCommander() const { return commander_; }

bool TFormMaterialAssociate::IsListed(const rString& name, const rMaterial* m) {
  // The null test stands first because IsHidden is called on the pointer. The prefix is tested on
  // the library entry's name, which is passed separately from the material.
  return m && !name.StartsWith("#") && !m->IsHidden();
}

// Keeps current_ and the preview on the same material; null empties both. Callers that want the
// change drawn call Repaint afterwards.
void TFormMaterialAssociate::SetCurrentMaterial(rMaterial* m) {
  current_ = m;
  preview_->SetMaterial(m);
}

void TFormMaterialAssociate::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TFormMaterialAssociate::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  FormHide();
}

// Switched off by FormShow and on again by FormHide, so the two calls must stay paired. A main
// window without a menu of this object name is left alone.
void TFormMaterialAssociate::EnableMaterialsMenu(bool on) {
  if (!main_) return;
  if (auto* menu = main_->findChild<QMenu*>("Materials1")) menu->menuAction()->setEnabled(on);
}

void TFormMaterialAssociate::ShowMaterialNote() {
  rEnvironment* env = rEnvironment::GetGlobal();
  // The note is skipped only when the key exists and holds 0; a missing key shows it.
  if (env && env->GetPtr(kShowNoteKey) && rEnvironment::GetValue<rStoreInt>(env, kShowNoteKey) == 0) return;
  bool dontShow = false;
  // Dismissing the dialog stores nothing, so the note comes up again at the next showing, even
  // with the box ticked.
  if (!AskMaterialNote || !AskMaterialNote(dontShow)) return;
  // The stored value is the reverse of the tick: ticked writes 0, unticked writes 1.
  if (env) rEnvironment::SetValue<rStoreInt>(env, kShowNoteKey, dontShow ? 0 : 1, 1);
}

void TFormMaterialAssociate::FormShow() {
  EnableMaterialsMenu(false);
  // Runs before the wait cursor is set, because the note is a modal dialog the user has to answer.
  ShowMaterialNote();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The table is refilled from the library at every showing, so pointers from a library read again
  // in the meantime are not kept.
  table_.Clear();
  for (auto it = rMatReader::GetManager(); !it.AtEnd(); ++it)
    if (IsListed(it->name, it->material)) table_.Add(it->material);
  // The offscreen context is made with the first showing, not at start-up.
  if (!icons_) icons_ = std::make_unique<rMaterialIconRenderer>();
  // Keeps clearing and filling from running the selection handler for rows that are still being
  // set up.
  list_->blockSignals(true);
  list_->clear();
  for (int i = 0; i < table_.Count(); ++i) {
    rMaterial* m = table_[i];
    // Made whole before the sorted list takes it: given the list at
    // construction, the row would be compared while still being built.
    auto* item = new AssocMaterialItem(QString::fromUtf8(m->GetName().c_str()).toLower());
    item->setData(kAssocMaterialRole, QVariant::fromValue(quintptr(m)));
    list_->addItem(item);
    SetCurrentMaterial(m);
    preview_->Camera().Reset();
    const QImage icon = icons_->Render(m, true);
    QPixmap pixmap = QPixmap::fromImage(icon);
    // The corner pixel is taken as the background colour, and every pixel of exactly that colour
    // becomes transparent, also one inside the drawn material.
    pixmap.setMask(QBitmap::fromImage(icon.createMaskFromColor(icon.pixel(0, 0), Qt::MaskInColor)));
    item->setIcon(QIcon(pixmap));
  }
  list_->blockSignals(false);
  // The loop leaves current_ on the last material drawn, and an empty library would leave the one
  // from an earlier showing. With signals on again, selecting the first row below sets the current
  // material through the handler.
  SetCurrentMaterial(nullptr);
  if (list_->count() > 0)
    list_->setCurrentRow(0);
  else
    list_->clearSelection();
  // Showing the window starts assigning at once, after the first row has been made current. If an
  // assignment is already active, this only switches it to assign mode.
  if (commander_) commander_->Execute(rString(kMatAssignMat));
  preview_->Repaint();
  QApplication::restoreOverrideCursor();
}

void TFormMaterialAssociate::FormHide() {
  if (commander_) {
    rCommandManager& manager = commander_->GetManager();
    // Aborts only if the active command is one of this window's four; a command of another tool
    // keeps running when the window is hidden.
    const rCommand* active = manager.GetConcreteCommand(true);
    if (active == &assignMat_ || active == &removeMat_ || active == &assign_ || active == &pick_) manager.Abort(false);
  }
  EnableMaterialsMenu(true);
}

void TFormMaterialAssociate::ListViewMaterialsSelectItem() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  auto* m = reinterpret_cast<rMaterial*>(selected.first()->data(kAssocMaterialRole).value<quintptr>());
  if (!m) return;
  SetCurrentMaterial(m);
  // The title shows the lower-case caption, not the material's own spelling. The temporary UTF-8
  // bytes live until the end of the full expression, so the pointer stays valid while the text is
  // built.
  groupPreview_->setTitle(QString::fromUtf8(rxlt("Preview: %1", selected.first()->text().toUtf8().constData())));
  preview_->Repaint();
}

// Captions are in lower case, so the comparison ignores case: Steel finds the row steel. Where
// names differ only in case, the first matching row wins.
void TFormMaterialAssociate::SelectByName(const rString& name) {
  const QString wanted = QString::fromUtf8(name.c_str());
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->text().compare(wanted, Qt::CaseInsensitive) == 0) {
      list_->setCurrentRow(i);
      return;
    }
  // A material the list does not show ("#" or hidden).
  list_->clearSelection();
  list_->setCurrentItem(nullptr);
}
