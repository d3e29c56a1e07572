#pragma once
// The controller window "FormNex" (caption "NEX"): works with a NEX robot
// controller that drives a simulated robot through the robot's link
// behaviour (rNex1Connection). The window binds to one linked component at
// a time, connects its link, polls the controller every 100 ms (program
// name, state, motion time, override, modes), mirrors the program state
// into the simulation, lists the controller's programs, bases, tools and
// the positions of the chosen program, transfers ticked entries ("From
// NEX", "To NEX") and moves the robot home or to a position.
//
// Binding: a click on a component's billboard binds it (or unbinds it when
// it is the bound one) and connects at once. A linked component added while
// the window is shown (a layout opened, say) is bound, but its link is
// connected only after the user agreed to call its controller's host; a
// host agreed to once is remembered in the settings ("Nex.ConfirmedHosts")
// and not asked for again.
//
// Enabling: every control with the property zsTag = 1 is enabled exactly
// while the link is connected. Connecting and disconnecting report through
// the link itself (the message panel); the window says nothing of its own.
//
// The frame and the binding are built in unitnex.cpp, the frames, frame
// lists and transfers in unitnexlists.cpp, the program panel, the poll and
// the motions in unitnexprogram.cpp.
//
// The controller is reached only through rNexLink (MakeLink makes it from
// the component's behaviour; tests put a scripted controller there). GUI
// thread only; the window holds no lock.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/rstring.h"
#include "nex/rnexbillboards.h"
#include "nex/rnexframecommands.h"
#include "nex/rnexframelists.h"
#include "nex/rnexframes.h"
#include "nex/rnexlink.h"
#include "rt/rtsmartptr.h"
#include "scene/rcmdevent.h"

class Kinetra;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TFormMain;
class rAppContext;
class rCommand;
class rCommander;
class rFunctionality;
class rNex1Connection;
class rSimResource;

class TFormNex : public QWidget {
  Q_OBJECT
 public:
  explicit TFormNex(QWidget* owner = nullptr);
  ~TFormNex() override;

  // Makes the link of a component's behaviour (replaceable).
  std::function<std::unique_ptr<rNexLink>(rNex1Connection*)> MakeLink = rNewConnectionLink;

  // --- binding ---
  // Binds component (the bound one or null unbinds) and connects its link.
  void SetConnectionResource(rSimResource* component);
  rSimResource* GetBoundResource() const { return bound_; }
  rNexLink* GetLink() const { return link_.get(); }
  bool IsVisibleFlag() const { return visible_; }
  int GetProgramState() const { return programState_; }
  const rString& GetProgramRoot() const { return programRoot_; }
  const rString& GetProgramPath() const { return programPath_; }
  // Forgets the hosts the user agreed to call (tests).
  static void ForgetConfirmedHosts();

  // --- events ---
  void OnResourceAdded(rSimResource* component);
  void OnResourceRemoved(rSimResource* component);
  void OnSimulationRunning(Kinetra* simulation, bool running);
  void ProcTimerTimer();
  void ConnectionTimerTimer();
  void FormShow();
  void FormHide();

  // --- frame lists ---
  void RefreshListViewBases();
  void RefreshListViewTools();
  void RefreshListViewPositions();
  void ButtonUploadBasesClick();    // "From NEX"
  void ButtonDownloadBasesClick();  // "To NEX"
  void ButtonUploadToolsClick();
  void ButtonDownloadToolsClick();
  void ButtonUploadPositionsClick();
  void ButtonDownloadPositionsClick();
  void CheckBoxShowBasesClick();
  void CheckBoxShowToolsClick();
  void OnFrameModified(rNexFrame* frame);
  bool SendPosition(const rString& name);
  // Loads the positions of the program (the caption of a programs row).
  void LoadProgramPositions(const rString& program);
  rNexPosition* FindPosition(const rString& name) const;
  int GetPositionCount() const { return int(positions_.size()); }
  rNexFrameLists* FrameLists() const { return lists_.get(); }

  // --- program panel and motions ---
  void RefreshListViewPrograms();
  void ListViewPositionsContextPopup();
  void miMoveHomeClick();
  void miMovePTPToPositionClick();
  void miMoveLinToPositionClick();
  void ButtonResetCycleTimeClick();
  // Marks the configuration rows that reach the remembered position; false
  // when it cannot be worked out.
  bool AnalyseConfigurations();
  std::vector<rNexConfigurationRow>& Configurations() { return configurations_; }
  void SetFocusGroup(int group);

  // --- controls (for tests) ---
  QWidget* Control(const char* name) const;
  QListWidget* ListViewPrograms() const { return programs_; }
  QTreeWidget* ListViewBases() const { return bases_; }
  QTreeWidget* ListViewTools() const { return tools_; }
  QTreeWidget* ListViewPositions() const { return positionsList_; }
  QMenu* PopupMenuPositions() const { return popup_; }
  QTimer* ProcTimer() const { return procTimer_; }
  QTimer* ConnectionTimer() const { return connectionTimer_; }
  rNexBillboards* Billboards() const { return billboards_.get(); }
  const rString& GetRememberedPosition() const { return rememberedRow_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildFrame();
  void RegisterCommands();
  void UnRegisterCommands();
  void ApplyTagRule();
  // Empties the program panel and stops the poll: the link is not connected.
  void ClearUnconnected();
  void Bind(rSimResource* component, bool ask);
  bool MayConnect(const rString& host);
  void ConnectBound();
  void ShowModes(bool force);
  void ClearBaseFrames();
  void ClearToolFrames();
  void BuildBaseFrames();
  void BuildToolFrames();
  void ClearPositions();
  // Puts the frames of the bases and tools the controller gave into their
  // frame sets (an unread one is not drawn).
  void ShowReadFrames();
  void PlaceBaseElements();
  // Sets both show boxes and builds or clears the frames as their clicks do.
  void SetShowBoxes(bool on);
  void Redraw();
  bool Ready();
  bool DropDeadBinding();
  TFormMain* LiveMainWindow() const;
  void FillFrameList(QTreeWidget* list, const std::vector<rNexFrameLists::Row>& rows);
  void ReadTicks(QTreeWidget* list, std::vector<rNexFrameLists::Row>& rows);
  void SelectFrameRow(int kind, QTreeWidgetItem* item);
  void FollowProgramState(int state);
  // Shows the billboards while the window is in front and takes them away
  // when it is not: a window behind another tab of its dock area counts as
  // shown to the toolkit, yet its billboards must not take the clicks meant
  // for the window in front (the teach window's program signs lie on the
  // same robots).
  void FollowFront();
  int Move(int kind);

  TFormMain* mainWindow_ = nullptr;
  QPointer<rCommander> commander_;
  rSimResource* bound_ = nullptr;
  rNex1Connection* connection_ = nullptr;
  // Cleared when the connection dies (with its component) unannounced.
  rTSmartPtr<rFunctionality> connectionAlive_;
  std::unique_ptr<rNexLink> link_;
  bool visible_ = false;
  QMetaObject::Connection dockWatch_;
  int programState_ = 0;
  rString programRoot_ = "C:/NEX/ROBOTER/NEX";
  rString programPath_ = "/R1/Program/";
  rString programName_;
  rString shownProgram_;
  bool updating_ = false;
  bool choosing_ = false;
  bool fillingLists_ = false;
  std::vector<rNexConfigurationRow> configurations_;
  rString rememberedRow_;
  bool haveRemembered_ = false;

  std::unique_ptr<rNexBillboards> billboards_;
  std::unique_ptr<rNexFrameLists> lists_;
  std::vector<std::unique_ptr<rNexPosition>> positions_;
  std::vector<rNexSyncState> positionStates_;

  // Selections, commands and groups registered at creation.
  rNexBaseSelection baseSelection_;
  rNexToolSelection toolSelection_;
  rNexPositionSelection positionSelection_;
  rNex1ConnectionSelection connectionSelection_;
  std::vector<std::pair<rString, rCommand*>> commands_;
  std::vector<rNexFrameDragCommand*> drags_;
  rEventClient links_;
  rAppContext* appContext_ = nullptr;

  // Controls.
  QLabel* procName_ = nullptr;
  QLabel* motionTime_ = nullptr;
  QLabel* speedLabel_ = nullptr;
  QComboBox* mode_ = nullptr;
  QComboBox* proMode_ = nullptr;
  QSlider* speed_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QTreeWidget* bases_ = nullptr;
  QTreeWidget* tools_ = nullptr;
  QTreeWidget* positionsList_ = nullptr;
  QListWidget* programs_ = nullptr;
  QCheckBox* showBasesBox_ = nullptr;
  QCheckBox* showToolsBox_ = nullptr;
  QMenu* popup_ = nullptr;
  QAction* moveHome_ = nullptr;
  QAction* movePtp_ = nullptr;
  QAction* moveLin_ = nullptr;
  QTimer* procTimer_ = nullptr;
  QTimer* connectionTimer_ = nullptr;
};
