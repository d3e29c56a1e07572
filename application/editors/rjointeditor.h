#pragma once
// The window in which the joints of a joint controller are listed, added,
// deleted, renamed and given their type, limits and motion values. The
// controller's joints parameter opens it modally from its "..." button
// (rJointVarEdit), which gives it the controller before each showing.
// Every change goes straight into the controller's joint descriptions;
// closing the window confirms nothing and undoes nothing.
//
// Only the joints the controller owns are listed; joints that another
// controller lends it are not. While the controller's joint list is
// connected to another component (an export field is attached) the joints
// can be edited but neither added nor deleted; that state is taken when the
// window is filled (SetController).
//
// Fields: a name must differ from every other joint name of the list and
// from every other variable of the component, since the joint's value is a
// variable named like it (a clash puts the present name back); the two limits are expressions over
// the parameters of the controller's component (an invalid one is posted to
// the message panel and leaves the stored text alone); the six numbers read
// the leading decimal number of their text (0 when there is none), and are
// stored when the field is left or Enter is pressed after a change. No range
// is checked: a number too large to be finite is stored as infinite.
//
// The window holds raw pointers to the controller and its joints: its owner
// fills it anew (SetController) before each showing, and the window is
// modal, so the controller cannot go while it is shown.
//
// GUI thread only.
#include <QDialog>
#include <QLineEdit>
#include <functional>

#include "foundation/rstring.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QGroupBox;
class rExpressionEdit;
class rSimController;
class rSimJointInfo;

// A one-line field that reports Enter and the loss of focus.
class rJointEditField : public QLineEdit {
  Q_OBJECT
public:
  explicit rJointEditField(QWidget* parent = nullptr) : QLineEdit(parent) {}
  std::function<void()> OnCommit;

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
};

class TJointEdit : public QDialog {
  Q_OBJECT
public:
  // The six number fields, in the order of the window.
  enum NumberField { InitialValueField, MaxSpeedField, MaxAccelField, MaxDecelField, LagTimeField, SettleTimeField };

  explicit TJointEdit(QWidget* parent = nullptr);
  ~TJointEdit() override;

  // Fills the window for a controller (null: an empty window).
  void SetController(rSimController* controller);
  rSimController* GetController() const { return controller_; }
  // Forgets the current joint and row; empties and disables the fields.
  void ClearJointFields();

  rSimJointInfo* GetCurrentJoint() const { return currentJoint_; }
  bool IsConnected() const { return connected_; }

  // --- controls, for the owner and the tests ---
  QListWidget* JointList() const { return jointList_; }
  rJointEditField* NameEdit() const { return nameEdit_; }
  QGroupBox* TypeGrp() const { return typeGrp_; }
  QRadioButton* RotaryButton() const { return rotary_; }
  QRadioButton* LinearButton() const { return linear_; }
  // The index of the checked type, -1 when none is.
  int TypeIndex() const;
  rExpressionEdit* MinExpression() const { return minExpression_; }
  rExpressionEdit* MaxExpression() const { return maxExpression_; }
  rJointEditField* Number(NumberField f) const { return numbers_[f]; }
  QPushButton* NewJointButton() const { return newButton_; }
  QPushButton* DeleteJointButton() const { return deleteButton_; }
  QPushButton* CloseButton() const { return closeButton_; }

  // --- handlers ---
  void Button2Click();  // New Joint
  void Button3Click();  // Delete Joint
  void JointListSelectItem();
  void JointListEdited(QListWidgetItem* item);
  void NameEditExit();
  void TypeGrpClick(int index);
  void MinExpressionValidate();
  void MinExpressionChanged();
  void MaxExpressionValidate();
  void MaxExpressionChanged();
  void NumberExit(NumberField f);

  // The leading decimal number of a text; 0 when it begins with none.
  static double LeadingNumber(const QString& text);
  // "Joint_<n>" with the smallest n from 1 that no joint of the
  // controller's list and no variable of its component is named.
  static rString UniqueJointName(const rSimController& controller);

private:
  QListWidgetItem* AddRow(rSimJointInfo* joint);
  void SelectJoint(QListWidgetItem* item);
  // True when name is free for the current joint: no other joint of the
  // list (owned or not) and no other variable of the component has it.
  bool NameIsFree(const rSimJointInfo* joint, const rString& name) const;
  // Renames the joint and its value variable.
  void Rename(rSimJointInfo* joint, const rString& name);
  // Says on the message panel that name is taken (the old one stays).
  void TakenNameRefused(const rSimJointInfo* joint, const rString& name) const;
  void ShowNumbers();
  void EnableFields(bool on);
  void ShowLimitError(rExpressionEdit* edit);
  void StoreLimit(rExpressionEdit* edit, rString rSimJointInfo::* field);

  rSimController* controller_ = nullptr;
  rSimJointInfo* currentJoint_ = nullptr;
  QListWidgetItem* currentItem_ = nullptr;
  bool connected_ = false;
  // Set while the window changes rows or fields itself.
  bool filling_ = false;

  QListWidget* jointList_;
  rJointEditField* nameEdit_;
  QGroupBox* typeGrp_;
  QButtonGroup* typeButtons_;
  QRadioButton* rotary_;
  QRadioButton* linear_;
  rExpressionEdit* minExpression_;
  rExpressionEdit* maxExpression_;
  rJointEditField* numbers_[6];
  QPushButton* newButton_;
  QPushButton* deleteButton_;
  QPushButton* closeButton_;
};
