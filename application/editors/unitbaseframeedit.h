#pragma once
// The frame editor: a modal window "Frame Editor" that lists the frames of a
// frame list (a robot controller's bases or tools, a base container's
// bases) and lets the user add, delete, rename, place and attach them.
// Every change goes straight into the frames; closing confirms nothing.
//
// Entry point for the frame list's "..." button:
//
//   EditFrameList(parent, list)  shows the window modally for list and
//                                answers true; answers false and shows
//                                nothing when list is not the frame list of
//                                a behaviour (null included).
//
// The modality runs through TFormBaseFrameEdit::Exec, which tests replace to
// drive the open window and close it.
//
// A frame's position is either fixed or parametric. A fixed one is shown as
// "Tx(x).Ty(y).Tz(z).Rx(a).Ry(b).Rz(c)" with each number in the shortest
// form that reads back to the same double, so showing and committing a
// position never moves the frame; it is checked and evaluated in the
// window's own variable space, which names nothing of the component, so a
// fixed position cannot depend on a parameter. A parametric one is a matrix
// expression over the parameters of the component that holds the list.
// A fixed text that does not give a matrix leaves the frame where it was
// and marks the whole text red, its reason in the field's tooltip.
//
// While the list is lent across a connected interface, frames can be edited
// but not added or deleted.
//
// GUI thread only.
#include <QDialog>
#include <functional>

#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rsimbaseframe.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class rExpressionEdit;
class rPointerVarEdit;
class rSimBaseFrameList;
class rSimExportList;

class TFormBaseFrameEdit : public QDialog {
public:
  explicit TFormBaseFrameEdit(QWidget* parent = nullptr);
  ~TFormBaseFrameEdit() override;

  // Fills the window from list when it is a behaviour's frame list; answers
  // whether it did (otherwise nothing changes).
  bool SetFrameList(rSimExportList* list);
  // Shows the current frame in the fields (all disabled without one).
  void ShowCurrentFrame();

  // The text of a fixed position: "Tx(x).Ty(y).Tz(z).Rx(a).Ry(b).Rz(c)",
  // the rotation read so that Rx(a)·Ry(b)·Rz(c) gives the matrix's, every
  // number the shortest that reads back ("-0" written "0").
  static rString FixedText(const rMatrix& m);

  // --- handlers, public so that tests can drive them as the controls do ---
  void ListSelectionChanged();
  void ListItemEdited(QListWidgetItem* item);
  void NameEditExit();
  void PosEditChanged();
  void PosEditVarSpaceNeeded();
  void ParametricClicked();
  void NodePtrEdited();
  void NewClicked();
  void DeleteClicked();
  void CloseClicked();

  // --- the controls and state, for tests ---
  QListWidget* GetList() const { return list_; }
  QLineEdit* GetNameEdit() const { return nameEdit_; }
  rExpressionEdit* GetPosEdit() const { return posEdit_; }
  QCheckBox* GetParametricBox() const { return parametric_; }
  rPointerVarEdit* GetNodeEdit() const { return nodeEdit_; }
  QPushButton* GetNewButton() const { return newButton_; }
  QPushButton* GetDeleteButton() const { return deleteButton_; }
  QPushButton* GetCloseButton() const { return closeButton_; }
  rSimBaseFrame* GetCurrentFrame() { return currentFrame_.Get(); }
  QListWidgetItem* GetCurrentItem() const { return currentItem_; }
  rSimBaseFrame::NodeVar& GetNodeVariable() { return nodeVar_; }
  rVariableSpace& GetOwnSpace() { return ownSpace_; }

  // Runs the window modally; by default QDialog::exec. Tests replace it.
  static std::function<int(QDialog*)> Exec;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The frame a row holds (null when it died).
  rSimBaseFrame* FrameOf(QListWidgetItem* item) const;
  // The variable space of the component that holds the list.
  rVariableSpace* ComponentSpace() const;
  // True when a frame of the list other than except is named name.
  bool NameTaken(const rString& name, const rSimBaseFrame* except) const;
  // Renames frame to text unless another frame has that name; answers
  // whether it did.
  bool Rename(rSimBaseFrame* frame, const QString& text);
  // Marks the whole position text as an error with reason.
  void ShowPositionError(const rString& reason);
  // Moves a fixed frame and lets its list hear of it.
  static void PlaceFixed(rSimBaseFrame* frame, const rMatrix& m);

  rSimBaseFrameList* frameList_ = nullptr;
  rSimExportList* exportList_ = nullptr;
  rFunctionality* holder_ = nullptr;
  QListWidgetItem* currentItem_ = nullptr;
  rTSmartPtr<rSimBaseFrame> currentFrame_;
  rSimBaseFrame::NodeVar nodeVar_{"Node", nullptr};
  rTVariable<rMatrix> result_{"RESULT"};
  rVariableSpace ownSpace_;
  bool updating_ = false;
  bool connected_ = false;

  QListWidget* list_;
  QLineEdit* nameEdit_;
  rExpressionEdit* posEdit_;
  QCheckBox* parametric_;
  rPointerVarEdit* nodeEdit_;
  QPushButton* newButton_;
  QPushButton* deleteButton_;
  QPushButton* closeButton_;
};

// Shows the frame editor modally for list; false (nothing shown) when list
// is not a behaviour's frame list.
bool EditFrameList(QWidget* parent, rSimExportList* list);
