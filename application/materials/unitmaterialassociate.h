#pragma once
// The material assignment window "FormMaterialAssociate" (caption "Assign
// Materials"): puts materials of the application's library onto the
// geometry of the component being modelled, removes them, or picks the
// material of a piece of geometry. It lists the library's materials (not
// those whose names begin with "#", nor hidden ones) under their names,
// sorted by the lower-cased names, with 32 x 32 icons, shows the selected one on a preview, and owns four
// commands it registers with the main window's command manager:
//
//   "matAssignMat"       starts "matAssignMaterial" to assign
//   "matRemoveMat"       starts "matAssignMaterial" to remove
//   "matAssignMaterial"  (one bool: remove) picks geometry again and again;
//                        what a pick changes follows the current selection
//                        class: a polygon selection the picked face, a
//                        geometry-set (or geometry-edit) selection the
//                        picked set, any other the picked set's feature.
//                        Assigning gives a set inheritance 2, removing 1
//                        and no material. Geometry of a feature other than
//                        the one being edited is refused. Without a current
//                        material, assigning is refused with a message.
//   "matPickMaterial"    picks geometry again and again and selects its
//                        material in the list (a line without a material
//                        of its own gives its set's)
//
// A set that a feature generated stands for the feature's own set it was
// copied from: a change is made on both, so that it survives the next
// evaluation and is written with the component.
//
// Showing the window starts "matAssignMat"; hiding it aborts any of the four
// that runs. GUI thread only; the main window must exist when it is made.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "foundation/rstring.h"
#include "rt/rtcommand.h"
#include "rt/rtqtable.h"
#include "scene/rrayhit.h"
#include "service/rautoselectcommand.h"
#include "service/rcommand.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class TFormMain;
class TFormMaterialAssociate;
class rCommandToolButton;
class rCommander;
class rGeoSet;
class rMaterial;
class rMaterialIconRenderer;
class rMaterialPreview;

// The picker the material commands fall back on when a selection class has
// no pick command of its own: faces and lines, nothing selected.
class rMaterialPickCommand : public rAutoSelectCommand {
 public:
  int GetPickFilter() override { return PickFaces | PickLines; }
};

// The pick the material commands run on a press in the view: the selection
// class's own pick command, or the fallback above.
class rMaterialPicker {
 public:
  enum Press { Ignored, Cancelled, Picked };
  // Takes the pick command of the selection class classId; false when the
  // manager has no such class.
  bool Bind(rCommand& owner, const char* classId);
  // A left press picks in the view; a right press cancels.
  Press OnPress(rCommandEvent* event, rWindowData* window);
  const rHitInfo* GetLastPick() const { return pick_ ? pick_->GetLastPick() : nullptr; }

 private:
  rAutoSelectCommand* pick_ = nullptr;
  rMaterialPickCommand own_;
};

// "matAssignMat" / "matRemoveMat": one state that starts "matAssignMaterial"
// with the remove flag.
class AssignMatCmd : public rCommand {
 public:
  explicit AssignMatCmd(bool remove = false);
  bool UndoInvalidate() override { return false; }
  bool SupportsOverrideActivation() override { return true; }

 private:
  void Start();
  bool remove_;
};

class RemoveMatCmd : public AssignMatCmd {
 public:
  RemoveMatCmd() : AssignMatCmd(true) {}
};

class AssignMatCommand : public rTCommand1<bool> {
 public:
  // What a pick changes, chosen by the current selection class.
  enum Target { PolygonTarget, GeoSetTarget, FeatureTarget };

  explicit AssignMatCommand(TFormMaterialAssociate* form);
  bool UndoInvalidate() override { return false; }
  bool SupportsOverrideActivation() override { return true; }

  bool IsRemoving() const { return remove_; }
  // The target the current selection class of the manager's pool gives.
  Target CurrentTarget() const;
  // Applies one pick as the running command does (also for scripted
  // picks); false when the pick changed nothing.
  bool Apply(Target target, const rHitInfo& hit);
  void SetRemoving(bool remove) { remove_ = remove; }

 private:
  void StartState();
  void ChooseTargetState();
  void PolygonState();
  void GeoSetState();
  void FeatureState();
  void PickInput(rCommandEvent* event, rWindowData* window);
  bool ApplyToSet(rGeoSet* set);
  bool ApplyToFeature(rGeoSet* set);
  bool ApplyToPolygon(rGeoSet* set, int primitive);
  // The feature being edited: the first of the feature selection.
  bool IsEdited(const void* feature) const;
  void WarnLines(rGeoSet* set);

  TFormMaterialAssociate* form_;
  rMaterialPicker picker_;
  Target target_ = FeatureTarget;
  bool remove_ = false;
};

class PickMatCommand : public rCommand {
 public:
  explicit PickMatCommand(TFormMaterialAssociate* form);
  bool UndoInvalidate() override { return false; }
  bool SupportsOverrideActivation() override { return true; }
  // Selects the material of the pick in the list (as the running command
  // does); false for a pick of nothing.
  bool Apply(const rHitInfo& hit);

 private:
  void StartState();
  void PickedState();
  void PickInput(rCommandEvent* event, rWindowData* window);

  TFormMaterialAssociate* form_;
  rMaterialPicker picker_;
};

class TFormMaterialAssociate : public QWidget {
  Q_OBJECT
 public:
  explicit TFormMaterialAssociate(QWidget* owner = nullptr);
  ~TFormMaterialAssociate() override;

  // Whether a library material is listed.
  static bool IsListed(const rString& name, const rMaterial* material);

  rMaterial* GetCurrentMaterial() const { return current_; }
  void SetCurrentMaterial(rMaterial* m);
  int GetMaterialCount() const { return table_.Count(); }
  rMaterial* GetMaterial(int i) const { return table_[i]; }
  QListWidget* ListViewMaterials() const { return list_; }
  // The picture of the material note (hidden; the note shows it).
  QLabel* Image1 = nullptr;
  QGroupBox* PreviewGroup() const { return groupPreview_; }
  rMaterialPreview* Preview() const { return preview_; }
  AssignMatCommand* AssignCommand() { return &assign_; }
  PickMatCommand* PickCommand() { return &pick_; }
  rCommander* GetCommander() const;
  // Selects the item whose caption is name (ignoring case); none when no
  // item has it.
  void SelectByName(const rString& name);
  // The material note (a dialog; tests replace it): true when it was
  // confirmed, with dontShow telling the box's tick.
  std::function<bool(bool& dontShow)> AskMaterialNote;

  void FormShow();
  void FormHide();
  void ShowMaterialNote();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ListViewMaterialsSelectItem();
  void EnableMaterialsMenu(bool on);

  QPointer<TFormMain> main_;
  QPointer<rCommander> commander_;
  rTQTable<rMaterial*> table_;
  rMaterial* current_ = nullptr;
  std::unique_ptr<rMaterialIconRenderer> icons_;
  QListWidget* list_ = nullptr;
  QGroupBox* groupPreview_ = nullptr;
  rMaterialPreview* preview_ = nullptr;
  AssignMatCmd assignMat_;
  RemoveMatCmd removeMat_;
  AssignMatCommand assign_;
  PickMatCommand pick_;
  bool registered_ = false;
};
