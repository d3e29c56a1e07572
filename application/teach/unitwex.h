#pragma once
// The teach window "FormWEX" (caption "Teach"): the WEX program of one robot
// component, built and edited sequence by sequence. It is bound to at most
// one WEX executor and through it to the executor's component, controller
// and program; it keeps a current sequence and statement, follows the
// program and statement selections and the run state of the simulation, and
// enables its actions by the rule coded in each action's Tag:
//
//   bits 0-1  1 needs a program, 2 a sequence, 3 a statement;
//   bits 2-3  4 needs a bound executor, 8 a controller, 12 a kinematic chain;
//   bits 4-5  16 needs a grasp route, 32 a release route (all bits set);
//   and nothing is enabled while the simulation runs.
//
// Paste, Delete Sequence and Call Routine have rules of their own on top
// (a copied sequence; not "Main"; a sequence to call), which only ever
// disable further, so that a running program is never changed from here.
//
// The frame and the binding are built in this unit; the enabling rules and
// the reactions to the run state, the selections, the world and the bound
// executor are in unitwexstate.cpp, the drawn pictures in
// unitwexpictures.cpp, the program and sequence actions in
// unitwexprogram.cpp, the statement actions and their parameter panels in
// unitwexstatement.cpp, and the teach point, the jogging and the motion
// panel in unitwexmotion.cpp. While the window is
// shown every program carries a billboard in the 3D view (rWexBillboards);
// a click on one binds its robot.
//
// Dialogs: message boxes go through the foundation's dialog service; names
// and files are asked through AskText and AskFile, which tests replace with
// scripted answers.
//
// GUI thread only; the executor's events arrive from the simulation step on
// the same thread.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "foundation/rstring.h"
#include "rt/rtsmartptr.h"
#include "scene/rcmdevent.h"
#include "teach/rwexbillboards.h"

class Kinetra;
class QAction;
class QListWidget;
class QListWidgetItem;
class QMenu;
class TImageList;
class QToolBar;
class TFormMain;
class rAppContext;
class rCommander;
class rPropertyPanel;
class rSelection;
class rSimResource;
class rSimResourceSelection;
class rWexExecutor;
class rWexProgram;
class rWexRoutine;
class rWexRoutineCombobox;
class rWexStatement;
class rWexStatementGrid;
// Motion teaching and jogging.
class QComboBox;
class QDialog;
class QLabel;
class QToolButton;
class rJointJogCommand;
class rJointSet;
class rKinChain;
class rSimConnectAbstractInterface;
class rSimController;
class rSimRobotController;
class rTcpRotateCommand;
class rTcpTranslateCommand;
class rVariable;
class rVariableSpace;
class rWexMotionStatement;
enum rPropAction : unsigned char;

class TFormWEX : public QWidget {
  Q_OBJECT
 public:
  // The command a click on a program billboard runs.
  using ProgHandleCommand = rWexProgHandleCommand;

  explicit TFormWEX(QWidget* owner = nullptr);
  ~TFormWEX() override;

  // --- dialogs (replaceable) ---
  // Asks for a text: caption, prompt, and the value proposed (in) and
  // entered (out); false when cancelled.
  std::function<bool(const QString& caption, const QString& prompt, QString& value)> AskText;
  // Asks for a file to open (save false) or to save: filter in the form
  // "Description|pattern|...", entry the filter's entry chosen at first
  // (from 1), file the proposed name (in) and the chosen path (out); false
  // when cancelled.
  std::function<bool(bool save, const rString& filter, int entry, QString& file)> AskFile;

  // --- binding and state ---
  // Binds to executor (none unbinds); a second pick of the bound program at
  // program level unbinds. With create set, an executor without a program
  // gets a new one named "<component>_Program".
  void BindExecutor(rWexExecutor* executor, bool create);
  void SetCurrentRoutine(rWexRoutine* routine);
  void RefreshItemStates();
  void RefreshRoutineList();
  void RefreshCallRoutineCombo();

  rWexExecutor* GetExecutor() const { return executor_; }
  rSimResource* GetBoundResource() const { return boundResource_; }
  rWexProgram* GetProgram() const { return program_; }
  rWexRoutine* GetRoutine() const { return routine_; }
  int GetSelectionLevel() const { return selectionLevel_; }
  bool IsRunning() const { return running_; }
  TFormMain* GetMainWindow() const { return mainWindow_; }
  // The action of the name ("wexRoutineNew"), or null.
  QAction* Action(const char* name) const;
  rWexStatementGrid* Grid() const { return grid_; }
  // The program billboards (shown while the window is).
  rWexBillboards* Billboards() const { return billboards_.get(); }
  QListWidget* Sequences() const { return sequences_; }
  // The sequence list's pop-up menu ("PopupMenuRoutine") and its pictures
  // ("ImageListRoutine": 0 a sequence, 6 the current one; 1 cut, 2 copy,
  // 3 paste, 4 new, 5 delete).
  QMenu* RoutineMenu() const { return routineMenu_; }
  TImageList* RoutineImages() const { return routineImages_; }
  // Small Icons (false) or Large Icons (true, at start) in the list.
  void ShowLargeSequenceIcons(bool large);
  // The executors of the world, in tree order.
  QList<rWexExecutor*> WorldExecutors() const;
  // The window's application context "Wex": entering the window gives the
  // selection focus to positions, tools, bases, sequences and programs.
  rAppContext* AppContext() const { return appContext_; }
  // Spreads the three jog buttons over the jog bar's width: the caption of
  // "Jog Joints" is padded with spaces and the bar indented to centre them.
  void FormResize();

  // --- program and sequence actions (unitwexprogram.cpp) ---
  void wexProgramNewExecute();
  void wexProgramLoadExecute();
  void wexProgramSaveExecute();
  void wexProgramDeleteExecute();
  void wexProgramSaveAsNexExecute();
  void wexRoutineNewExecute();
  void wexRoutineRenameExecute();
  void wexRoutineDeleteExecute();
  void wexRoutineCopyExecute();
  void wexRoutineCutExecute();
  void wexRoutinePasteExecute();
  // A sequence picked in the list becomes current.
  void ListViewSequencesSelectItem(QListWidgetItem* item);
  // An in-place edit of a sequence's caption.
  void ListViewSequencesEdited(QListWidgetItem* item);

  // The file name proposed for a program: every character outside letters,
  // digits, "_" and "-" becomes "_".
  static rString ProposedFileName(const rString& programName);

  // --- statement creation and parameter panels: access ---
  // The route of the gripper's standard action ("GRIPPER_GRASP",
  // "GRIPPER_RELEASE") published to the bound executor: of the routes
  // ending in "%" and the action, the one with the fewest "::", the first
  // among equals; empty without an executor or a route.
  rString FindGripperActionRoute(const char* action) const;
  // Shows the position dialog of a frame statement modally and answers its
  // result; tests replace it to look at the dialog and close it.
  std::function<int(QDialog* dialog)> ExecPositionDialog;
  // --- end of statement panels access ---

  // --- motion teaching and jogging: access ---
  // Shows the advanced settings dialog modally and answers its result;
  // tests replace it to look at the dialog and close it.
  std::function<int(QDialog* dialog)> ExecAdvancedDialog;
  // The teach point (owned by the window) and the same object as a
  // kinematic chain, or null.
  rJointSet* GetTeachPoint() const { return point_; }
  rKinChain* GetTeachChain() const { return chain_; }
  // --- end of motion teaching access ---

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Follows the dock window it becomes the content of (ParentChange).
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildFrame();
  void BuildRoutineMenu();
  // The grid and the actions take their pictures from the statement images.
  void ApplyStatementImages();
  // Gives a sequence item its routine picture (kept in Qt::UserRole too).
  void SetSequenceImage(QListWidgetItem* item, int image);
  QAction* MakeAction(const char* name, const char* caption, const char* hint, int tag);
  void DefActionExecute(QAction* action);
  void FormShow();
  // Whether the window is in front: shown, and not a tab behind another
  // (a tabbed dock window behind another stays visible, moved out of
  // sight).
  bool InFront() const;
  // Whether the window's dock window is tabbed with others.
  bool IsTabbed() const;
  // FormShow when the window came to the front, FormHide when it left it.
  void FollowFront();
  // The main window, or null once its destruction has begun.
  TFormMain* LiveMainWindow() const;
  void FormHide();
  void ShowPaths(bool on);
  void MarkModified();
  void Warn(const char* text);
  void Inform(const char* text);
  bool Confirm(const char* text);
  // Reactions to outside events.
  void OnRunStateChanged(Kinetra* simulation, bool running);
  void OnProgramSelectionChanged(rSelection* selection);
  void OnStatementSelectionChanged(rSelection* selection);
  // Gives every executor of the world its billboard and shows the layer;
  // false without a world.
  bool BuildBillboards();
  void OnResourceAdded(rSimResource* resource);
  void OnResourceRemoved(rSimResource* resource);
  void OnExecutorRoutine(rWexRoutine* routine);
  void OnExecutorStatementIndex(int index);
  void OnExecutorDestroyed(rWexExecutor* executor);
  void OnGridStatementChanged();
  // A component docked or undocked by plug-and-play: the gripper routes
  // may have come or gone.
  void OnPlugPlayDocking(rSimResourceSelection* selection);
  // When interactive, runs the base command of the pool's current selection
  // class (the first class with a base group for the working command).
  void RunSelectionBaseCommand();

  // --- statement creation and parameter panels (unitwexstatement.cpp) ---
  // Builds the panels inside the strip "PanelStatementParameters" (24 high).
  void BuildStatementPanels(QWidget* strip);
  // Appends a new statement of the kind to the current sequence.
  void AddStatement(int kind);
  void HideParameterPanels();
  // Shows the panel of the current statement (none for home, grasp,
  // release and halt).
  void ShowStatementParameters();
  // Puts a parameter panel into the strip: it fills the strip, starts
  // hidden and is hidden with the others.
  void AddParameterPanel(QWidget* panel);
  // Shows the panel of statement (none: all hidden) filled with its values.
  void FillStatementPanel(rWexStatement* statement);
  // The statement the panels edit: the one they were filled for while it
  // is the grid's current one and the simulation stands still, else none.
  rWexStatement* PanelStatement() const;
  // Run from RefreshCallRoutineCombo: lists the routines a call may name
  // (every subroutine but the current sequence), gives the bound executor
  // to the remote routine boxes, disables the panels while the simulation
  // runs and lets them follow the grid's current statement.
  void RefreshStatementPanels();
  // Change handlers of the panel controls.
  void rValueEditOutputValueChange();
  void ComboBoxOutputValueChange();
  void rValueEditInputValueChange();
  void ComboBoxInputValueChange();
  void ComboBoxRoutineChange();
  void ValueEditDelayValueChange();
  void EditCommentEdit();
  void WexRemoteRoutineComboboxStartRoutineChanged();
  void WexRemoteRoutineComboboxWaitRoutineChanged();
  void cbToolBaseChange();
  void btnTBMatrixClick();

  struct StatementPanels;
  QWidget* parameterStrip_ = nullptr;
  // The panels' controls; a child of the window.
  StatementPanels* panels_ = nullptr;
  // Set while the output or input panel is filled: their handlers wait.
  bool fillingPanel_ = false;
  // --- end of statement panels ---

  // --- motion teaching and jogging (unitwexmotion.cpp) ---
  // Builds PanelMotion inside the parameter strip.
  void BuildMotionPanel(QWidget* strip);
  // The teach point of the bound controller: made when a controller is
  // bound, dropped when it goes.
  void CreateTeachPoint();
  // Drops the point and lets go of the controller's point event (the
  // window unbinds).
  void DropTeachPoint();
  // Registers the window's own commands, resolves the jog command and
  // follows the tool and base selections and the grid's executions; the
  // counterpart unregisters while the command manager lives.
  void RegisterOwnCommands();
  void UnRegisterOwnCommands();
  // Deletes the point after everyone who shows or moves it let go.
  void ReleaseTeachPoint();
  void OnControllerPointEvent(rSimController* controller, bool valid);
  void OnRobotControllerDying(rSimRobotController* controller);
  // The bound controller died: the parameter panel lets go of the point's
  // variables and the window unbinds.
  int ControllerDied(rSmartPtrTarget* dead, rTSmartCallback<rSimController, TFormWEX>* watch);
  void OnControllerGone();
  // Fills and shows PanelMotion for the current motion statement.
  void ShowMotionParameters();
  void WexStatementGridStatementExecute();
  void SpeedButtonReteachClick();
  void SpeedButtonAdvancedClick();
  void ComboBoxBaseChange();
  void ComboBoxToolChange();
  void ComboBoxInterpolatorChange();
  void ParamPanelPropertyShow(rVariable* variable, rPropAction& action);
  void ParamPanelPropertyEdit(rVariable* variable);
  void OnToolSelectionChanged(rSelection* selection);
  void OnBaseSelectionChanged(rSelection* selection);
  // Nothing of a motion is edited while the simulation runs; when it stops
  // the point takes the robot's joints again.
  void OnMotionRunState(Kinetra* simulation, bool running);
  // A typed target the TCP jog commands refused (out of reach): said in the
  // status bar, where the user looks while typing.
  void OnTypedTargetRefused(const rString& text);
  void ShowStatus(const QString& text);
  // The current statement when it is a motion, else null.
  rWexMotionStatement* CurrentMotion() const;
  // The joint jog command registered under "wexJogJoint", or null.
  rJointJogCommand* JogCommand() const;
  // Gives the point (or none) to the grid and the three jog commands.
  void HandOutTeachPoint();
  void FrameComboChange(bool base);

  rJointSet* point_ = nullptr;
  rKinChain* chain_ = nullptr;
  rSimController* pointController_ = nullptr;
  // The bound executor's controller, watched for its death.
  rTSmartCallback<rSimController, TFormWEX> controllerWatch_;
  bool inToolSelection_ = false;
  bool inBaseSelection_ = false;
  // Owned; deleted by UnRegisterOwnCommands.
  rTcpTranslateCommand* tcpTranslate_ = nullptr;
  rTcpRotateCommand* tcpRotate_ = nullptr;
  rSimConnectAbstractInterface* connectComponents_ = nullptr;
  // The commander the commands were registered with, cleared when it dies.
  QPointer<rCommander> ownCommander_;
  QWidget* panelMotion_ = nullptr;
  QLabel* labelPositionName_ = nullptr;
  QComboBox* comboInterpolator_ = nullptr;
  QComboBox* comboBase_ = nullptr;
  QComboBox* comboTool_ = nullptr;
  QToolButton* buttonReteach_ = nullptr;
  QToolButton* buttonAdvanced_ = nullptr;
  // The bound controller's point and destroy events.
  rEventClient controllerLinks_;
  // The run state and the tool and base selections.
  rEventClient motionLinks_;
  bool refusalShown_ = false;
  // --- end of motion teaching ---

  TFormMain* mainWindow_ = nullptr;
  rCommander* commander_ = nullptr;
  rWexExecutor* executor_ = nullptr;
  rSimResource* boundResource_ = nullptr;
  rWexProgram* program_ = nullptr;
  rWexRoutine* routine_ = nullptr;
  rWexStatement* statement_ = nullptr;
  int selectionLevel_ = 0;
  bool interactive_ = true;
  bool running_ = false;
  bool billboardsShown_ = false;
  // The dock window's visibility (its tab brought to the front or sent
  // behind) leads to FollowFront.
  QMetaObject::Connection dockWatch_;
  bool inProgramSelection_ = false;
  bool statementSelectionEcho_ = false;
  bool refreshingList_ = false;
  bool billboardsPending_ = false;

  std::map<rString, QAction*> actions_;
  QWidget* resourceLabel_ = nullptr;
  QWidget* panelColor_ = nullptr;
  QWidget* panelColorTopBorder_ = nullptr;
  QToolBar* jogBar_ = nullptr;
  rPropertyPanel* paramPanel_ = nullptr;
  rAppContext* appContext_ = nullptr;
  QListWidget* sequences_ = nullptr;
  QMenu* routineMenu_ = nullptr;
  TImageList* routineImages_ = nullptr;
  TImageList* jogImages_ = nullptr;  // the large jog pictures
  TImageList* statementImages_ = nullptr;  // the statement and action pictures
  rWexRoutineCombobox* routineCombo_ = nullptr;
  rWexStatementGrid* grid_ = nullptr;

  std::unique_ptr<rWexBillboards> billboards_;

  rEventClient worldLinks_;
  rEventClient executorLinks_;
};
