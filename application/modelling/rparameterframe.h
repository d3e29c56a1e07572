#pragma once
// TFrameVariable: the "Parameter" page of the modelling window. It lists the
// parameters of the one component held by the component selection (none,
// and the page disabled, when the selection holds no component or several),
// ordered by group number and then by name; it adds parameters of nine value
// types under generated names ("Integer_1", ...), renames them in place,
// deletes them, reorders them by dragging, and edits one parameter at a time
// in a modal dialog: its name, its flags, its constraint (none, a range or a
// set of allowed values; see rparameterconstraints.h) and its default value.
//
// Changes act on the parameter at once: there is no apply or cancel step.
// The row order is kept in the parameters' group numbers (65536 + row), so
// the next fill shows the same order. A parameter flagged Protected (0x1) is
// never listed nor edited. A new typed parameter carries the flags 124
// (visible, writable when disconnected, connected and simulating, rebuilding
// the component on change).
//
// The world is marked modified (OnModified) each time the dialog closes,
// whether or not anything in it was touched, and when a parameter is
// renamed in the list, created without the dialog or deleted.
//
// Init runs from the constructor and again once CommandManager is set;
// it connects once. GUI thread only.
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

#include "foundation/rstring.h"
#include "mainwindow/tframe.h"
#include "scene/rcmdevent.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPoint;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TImageList;
class rCommander;
class rSelection;
class rSimResource;
class rVariable;
class rVariableSpace;

class TFrameVariable : public TFrame {
  Q_OBJECT
 public:
  using NotifyEvent = std::function<void(QObject* sender)>;
  // Runs a dialog modally and answers its result; tests replace it.
  using DialogRunner = std::function<int(QDialog& dialog)>;
  // Asks for a text (caption, prompt, value in and out); false when cancelled.
  // The frame asks with an input box; tests replace it.
  using TextAsker = std::function<bool(const QString& caption, const QString& prompt, QString& value)>;
  // Group number of the first row.
  static constexpr int FirstGroup = 65536;

  explicit TFrameVariable(QWidget* owner = nullptr);
  ~TFrameVariable() override;

  rCommander* GetCommandManager() const;
  void SetCommandManager(rCommander* commander);
  void Init();

  // --- what is shown ---
  rSimResource* GetResource() const { return resource_; }
  rVariableSpace* GetVariables() const { return variables_; }
  rVariable* GetCurrent() const { return current_; }
  QTreeWidgetItem* GetCurrentRow() const { return currentRow_; }
  int GetConstraintKind() const { return constraintKind_; }
  // The parameter of a row (null for none).
  static rVariable* ParameterOf(const QTreeWidgetItem* row);
  // The row that shows v, or null.
  QTreeWidgetItem* RowOf(const rVariable* v) const;

  // --- list ---
  void SelectionChanged(rSelection* selection);
  // A parameter left the shown space (or died in it) by other hands than
  // this frame's: its row goes.
  void SpaceChanged(rVariableSpace* space, rVariable* v, bool added);
  void FillList();
  void AddRow(rVariable* v);
  void StoreOrder();
  void VarListSelectItem(QTreeWidgetItem* row, bool selected);
  void VarListEdited(QTreeWidgetItem* row, const QString& caption);
  bool VarListEditing(QTreeWidgetItem* row);
  void VarListContextPopup(const QPoint& pos);
  void VarListDblClick();
  void VarListKeyDown(int key);
  // A drop of the selected row on the row at target (-1: on no row).
  void VarListDragDrop(int target);
  void Delete1Click();

  // --- new parameters ---
  void Boolean1Click();
  void Integer1Click();
  void Real1Click();
  void Vector1Click();
  void Matrix1Click();
  void String1Click();
  void Expression1Click();
  void Uri1Click();
  void Memo1Click();

  // --- the dialog ---
  void ShowParameter(rVariable* v);
  void BuildDefaultEditor();
  void NameEditExit();
  void FlagBoxClicked(QCheckBox* box, unsigned bit);

  // --- constraints (rparameterconstraints.cpp) ---
  void ConstraintsClick();
  void MinEditExit();
  void MaxEditExit();
  void ValListClick();
  void bAddClick();
  void bRemClick();
  // The parameters taken out by the last constraint changes (owned).
  rVariable* GetCachedRange() const { return cachedRange_; }
  rVariable* GetCachedSet() const { return cachedSet_; }

  // --- controls ---
  QToolButton *BoolToolButton, *IntegerToolButton, *RealToolButton, *VectorToolButton, *MatrixToolButton,
      *StringToolButton, *ExpressionToolButton;
  QTreeWidget* VarList;
  TImageList* ImageList1;
  TImageList* ImageList2;
  QMenu* PopupMenu1;
  QAction *New1, *Boolean1, *Integer1, *Real1, *Vector1, *Matrix1, *String1, *Expression1, *Delete1;
  QDialog* FDialog;
  QWidget* VarPanel;
  QWidget *Panel1, *Panel2;
  QLineEdit* NameEdit;
  // Why the name typed last was refused (hidden while there is no reason).
  QLabel* NameProblem;
  QCheckBox *cbVisible, *cbDisconnected, *cbConnected, *cbSimulating, *cbRebuild, *cbReconfig, *cbUpdate;
  QGroupBox* DefBox;
  QGroupBox* Constraints;
  QButtonGroup* ConstraintButtons;
  QWidget* RangePanel;
  QLineEdit *MinEdit, *MaxEdit;
  QWidget* SetPanel;
  QListWidget* ValList;
  QPushButton *bAdd, *bRem;

  NotifyEvent OnModified;
  DialogRunner RunDialog;
  TextAsker AskText;

 private:
  void CreateParameter(rVariable* v, bool rebuild, bool openDialog);
  void OpenDialog();
  void RefreshRow(QTreeWidgetItem* row);
  void SetToolsEnabled(bool on);
  void DeleteRow(QTreeWidgetItem* row);
  void MarkWorldModified();
  void FitDialog();
  void ShowNameProblem(const rString& problem);
  int ConstraintsHeight() const;
  // Constraints.
  void SetUpConstraints(rVariable* v);
  void SelectConstraint(int item);
  void ShowConstraint(const QString& choice);
  void Swap(rVariable* replacement);
  void FillValList();
  void RangeEditExit(QLineEdit* edit, bool minimum);
  void DropCachedFor(const rVariable* v);

  rEventClient links_;
  // The connection to the shown space's add-and-remove event.
  rEventClient spaceLinks_;
  // While the frame itself takes a parameter out of the space.
  bool ownChange_ = false;
  rVariable* current_ = nullptr;
  rVariable* cachedRange_ = nullptr;
  rVariable* cachedSet_ = nullptr;
  // The parameter the cached objects belong to (compared, never used).
  const rVariable* cachedOwner_ = nullptr;
  int constraintKind_ = 12;
  QTreeWidgetItem* currentRow_ = nullptr;
  rVariableSpace* variables_ = nullptr;
  // Guarded: the window's command manager may go before the frame does.
  QPointer<rCommander> commandManager_;
  bool connected_ = false;
  bool renamePending_ = false;
  rString pendingName_;
  rSimResource* resource_ = nullptr;
  QTreeWidgetItem* popupRow_ = nullptr;
  QWidget* defaultEditor_ = nullptr;
  bool filling_ = false;
  QList<QTreeWidgetItem*> fillRows_;
};
