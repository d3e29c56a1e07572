#pragma once
// Small controls that show and pick WEX objects:
// - rWexRoutineCombobox: the sequences of a program ("Main" first, then
//   each subroutine in program order); a pick drives a statement grid.
// - rWexRemoteRoutineCombobox: the actions published to an executor, for
//   remote calls and waits; gripper routes (those holding "%") are left out.
// - rWexProgramNameEdit: the name of a program; typing renames it.
// - rCurrentResourceLabel: the component selected in the 3D view; it finds
//   the component's first WEX executor and feeds the linked widgets.
//
// None of them owns the WEX objects it shows; the owner replaces them (or
// sets none) before they die. Notify events are plain std::function members
// called with the widget as sender; an unassigned one is skipped.
//
// GUI thread only.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>

#include "commands/rcommander.h"
#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"
#include "teach/rwexstatementgrid.h"

class rSelection;
class rSimController;
class rSimNode;
class rSimResourceSelection;
class rWexExecutor;
class rWexProgram;
class rWexPublisherInterface;
class rWexRoutine;
class rWexStatement;

using rWexNotifyEvent = std::function<void(QObject* sender)>;

class rWexRoutineCombobox : public QComboBox {
  Q_OBJECT
 public:
  explicit rWexRoutineCombobox(QWidget* owner = nullptr);
  ~rWexRoutineCombobox() override;

  // Keeps a current subroutine when the program is the one shown; otherwise
  // shows program with its main routine current.
  void SetProgram(rWexProgram* program);
  rWexProgram* GetProgram() const { return program_; }
  // Makes routine current, drives the statement grid, raises
  // OnRoutineChanged.
  void SetRoutine(rWexRoutine* routine);
  rWexRoutine* GetRoutine() const { return routine_; }
  void RefreshItems();
  // The user's pick: "Main" or the subroutine of that name becomes current,
  // with its path shown and the old one's hidden.
  void Change();
  // The subroutine of that name made current, added first when missing;
  // none without a program.
  rWexRoutine* AddRoutine(const char* name);
  // True when no subroutine has exactly that name (false without a
  // program).
  bool IsUniqueRoutineName(const char* name) const;
  // base, else base_2, base_3 ...: the first that is unique.
  rString GetUniqueRoutineName(const char* base);

  void SetStatementGrid(rWexStatementGrid* grid) { grid_ = grid; }
  rWexStatementGrid* GetStatementGrid() const { return grid_; }

  rWexNotifyEvent OnRoutineChanged;

 private:
  rWexProgram* program_ = nullptr;
  rWexRoutine* routine_ = nullptr;
  QPointer<rWexStatementGrid> grid_;
  rString lastUniqueName_;
};

class rWexRemoteRoutineCombobox : public QComboBox {
  Q_OBJECT
 public:
  explicit rWexRemoteRoutineCombobox(QWidget* owner = nullptr);
  ~rWexRemoteRoutineCombobox() override;

  // Lists the actions published to executor and follows their changes;
  // none empties and disables the box.
  void SetExecutor(rWexExecutor* executor);
  rWexExecutor* GetExecutor() const { return executor_; }
  // Refills the items from the executor's published actions, selecting
  // RoutineName; raises OnPublisherStatusChanged.
  int PublisherStatusChangedEvent(rWexPublisherInterface* publisher);
  // Stores name and selects the first item equal to it (none when absent).
  void SetRoutineName(const rString& name);
  const rString& GetRoutineName() const { return routineName_; }
  void UnRegisterCurrentExecutor();
  // The user's pick: raises OnRoutineChanged.
  void Change();

  rWexNotifyEvent OnRoutineChanged;
  rWexNotifyEvent OnPublisherStatusChanged;

 private:
  rString routineName_;
  rWexExecutor* executor_ = nullptr;
  rEventClient client_;
};

class rWexProgramNameEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit rWexProgramNameEdit(QWidget* owner = nullptr);
  ~rWexProgramNameEdit() override;

  // Enabled exactly with a program; shows its name.
  void SetProgram(rWexProgram* program);
  rWexProgram* GetProgram() const { return program_; }
  // The typed text becomes the program's name.
  void Change();

 private:
  rWexProgram* program_ = nullptr;
};

class rCurrentResourceLabel : public QLabel {
  Q_OBJECT
 public:
  explicit rCurrentResourceLabel(QWidget* owner = nullptr);
  ~rCurrentResourceLabel() override;

  // Follows the component selection of the commander's selection pool; a
  // pool without one is reported.
  void SetCommandManager(rCommander* commander);
  rCommander* GetCommandManager() const { return commander_; }
  // Finds the single selected component's first WEX executor and what
  // hangs from it, and updates the linked widgets.
  int NotifySelectionChanged(rSelection* selection);

  rSimNode* GetResource() const { return resource_; }
  rWexExecutor* GetWexExecutor() const { return executor_; }
  rSimController* GetWexController() const { return controller_; }
  // The executor's program as it is now (none without an executor).
  rWexProgram* GetWexProgram();
  rWexRoutine* GetWexRoutine() const { return routine_; }
  rWexStatement* GetWexStatement() const { return statement_; }

  void SetRemoteRoutineCombobox(rWexRemoteRoutineCombobox* w) { remote_ = w; }
  void SetRoutineCombobox(rWexRoutineCombobox* w) { routines_ = w; }
  void SetStatementGrid(rWexStatementGrid* w) { grid_ = w; }
  void SetProgramNameLabel(QLabel* w) { nameLabel_ = w; }
  void SetProgramNameEdit(rWexProgramNameEdit* w) { nameEdit_ = w; }

  rWexNotifyEvent OnChanged;

 private:
  QPointer<rCommander> commander_;
  rSimResourceSelection* selection_ = nullptr;
  rSimNode* resource_ = nullptr;
  rWexExecutor* executor_ = nullptr;
  rSimController* controller_ = nullptr;
  rWexProgram* program_ = nullptr;
  rWexRoutine* routine_ = nullptr;
  rWexStatement* statement_ = nullptr;
  QPointer<rWexRemoteRoutineCombobox> remote_;
  QPointer<rWexRoutineCombobox> routines_;
  QPointer<rWexStatementGrid> grid_;
  QPointer<QLabel> nameLabel_;
  QPointer<rWexProgramNameEdit> nameEdit_;
  rEventClient client_;
};
