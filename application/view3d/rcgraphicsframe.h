#pragma once
// TCGraphicsFrame: the 3D view of the main window. It holds the OpenGL panel,
// the view camera and the view data (r3dWindowData) that the view commands
// work on, draws the simulation context's display graph on every paint, and
// turns the panel's mouse and key events into view input events that
// run through the command manager's click rules, the shortcut table and the
// command manager component.
#include <QFrame>
#include <QString>
#include <QStringList>
#include <memory>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "rt/rtcmdevent.h"
#include "rt/rtcommand.h"
#include "rt/rtsmartptr.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rcmdevent.h"
#include "scene/rdsgcamera.h"
#include "service/r3dwindowdata.h"
#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "simulation/commands/rfillworldcommand.h"
#include "view3d/rsnapfeedback.h"

class QDropEvent;
class QLabel;
class QKeyEvent;
class QPoint;
class QMouseEvent;
class rDsgElement;
class rFont2D;
class rGeoSet;
class rShortcutTable;
class TCGraphicsFrame;
class rOpenGLPanel;
class rOsnapCommand;
class rOpenGLTraverser;
class rSimContext;
class rUri;

// "grfShowMenu": pops the main window's view menu ("popViews") up at the
// mouse cursor. Its argument record holds the frame.
class rShowViewMenuCommand : public rTCommand1<TCGraphicsFrame*> {
public:
  rShowViewMenuCommand();

private:
  void Start();
};

// "grfTestHarness": asks the main window to show the developer test window
// for the frame of its argument record (the main window's ShowTestHarness).
class rShowTestHarnessCommand : public rTCommand1<TCGraphicsFrame*> {
public:
  rShowTestHarnessCommand();

private:
  void Start();
};

class TCGraphicsFrame : public QFrame {
  Q_OBJECT
public:
  explicit TCGraphicsFrame(QWidget* parent = nullptr);
  ~TCGraphicsFrame() override;

  // Binds the view to a simulation context (null unbinds): the view camera
  // joins its display graph and its render events repaint the view.
  void BindSimContext(rSimContext* context);
  rSimContext* GetSimContext() const { return simContext_; }

  rOpenGLPanel* GetPanel() const { return panel_; }
  rOpenGLTraverser* GetTraverser() const { return traverser_; }
  rFont2D* GetFont2D() const { return font2D_.Get(); }
  r3dWindowData& GetWindowData() { return windowData_; }
  rDsgCamera& GetCamera() { return camera_; }
  bool IsContextReady() const { return contextReady_; }
  int GetRenderCount() const { return renderCount_; }
  double GetLastRenderDuration() const { return lastRenderDuration_; }

  // Targets of the simulation context's render and direct-render events.
  void RenderFull();
  void RenderDirect();
  // Frames per second of each paint (-1 when it took no measurable time)
  // and the polygons it drew.
  rTCmdEvent2<double, int>& GetPerformanceEvent() { return performance_; }

  // Camera presets of the View menu: the view's angles (the camera not yet
  // updated), then "grfFillWorld" moves the camera; the angles stay when
  // the fill is not run.
  void ViewDefault() { ViewPreset(30.0, -30.0); }
  void ViewTop() { ViewPreset(0.0, -90.0); }
  void ViewFront() { ViewPreset(0.0, 0.0); }
  void ViewLeft() { ViewPreset(-90.0, 0.0); }
  void ViewRight() { ViewPreset(90.0, 0.0); }
  void ViewBack() { ViewPreset(180.0, 0.0); }
  void ViewBottom() { ViewPreset(0.0, 90.0); }
  // Runs "grfFillWorld" through the command manager: the view looks at the
  // components of the world (rFillWorldCommand). A frame bound to no
  // command manager fits the view itself (FitView).
  void RequestFillWorld();

  // Called by the main window when it is first shown: product changes
  // re-bind the product shortcuts from then on (the product already chosen
  // is bound at once), and the view's navigation command becomes
  // "actCmdNavigate".
  void ConnectAfterShow();

  // Points the view at the places and geometry of everything below the
  // world (the floor left out) so that they fill the view. Answers whether
  // there was anything; an empty world is shown around the origin.
  bool FillWorld();
  // The fitting itself, on any view data: the look-at point goes to the
  // centre of the bounds of the places and geometry below the display
  // graph's root, the distance fits them into the view and the clipping
  // planes keep them. False (the origin shown) when there is nothing.
  static bool FitView(r3dWindowData& view);
  // The bound of everything the view's display graph holds, the floor
  // included (invalid when there is nothing).
  static rBBox WorldBound(r3dWindowData& view);
  // Fits the zoom limits and the clipping planes of view to the world's
  // bound: nothing of the world is cut off whatever the distance, and the
  // distance stays where the world is still seen.
  static void FitToWorld(r3dWindowData& view, const rBBox& world);

  // Input translation. State bits of modifiers and buttons; the virtual-key
  // code of a Qt key (0 for keys without one). The wheel makes no view
  // input event: the camera zooms with the zoom drag (Shift and the left
  // button, or the Zoom tool) only.
  static int StateBits(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
  static int VirtualKey(int qtKey, bool keypad = false);

  // Runs the input event through the view's chain: the post-click window
  // (small moves right after a click are dropped), the manager's click
  // rules, the shortcut table (while the selection controller has its
  // shortcuts on), the handle and selection controllers, the command manager
  // component.
  void ProcessViewEvent();
  rCommandEvent& GetInputEvent() { return input_; }
  rShortcutTable& GetShortcutTable() { return *shortcuts_; }
  // Binds the product rows of the shortcut table (empty: none).
  void SelectProductShortcuts(const rString& shortName);
  // The product-changed listener: binds the rows of the main window's
  // current product.
  void SelectProductShortcuts(QObject* sender);
  void SetClickSuppressionTime(double seconds) { clickWindow_ = seconds; }
  rFillWorldCommand& GetFillWorldCommand() { return fillWorld_; }
  rCommand* GetRememberedNavigation() const { return navigation_; }
  bool GetDisplayAllErrors() const { return displayAllErrors_; }
  // The prompt of the command the user works in, shown in the main
  // window's status text while that command runs (empty: none).
  const QString& GetPrompt() const { return prompt_; }

  // Cursor feedback: the hand pointer while a handle is hovered or a joint
  // can be jogged under the pointer.
  void HandleHover(rCommand* command, rGeoSet* geometry);
  void JogHover(bool on);
  // The widget whose cursor changes (the panel; the frame without one).
  QWidget* GetCursorWidget();

  // Object-snap target feedback (rSnapFeedback). A snap run starts (Reset),
  // reports targets (Update) and ends (End, which takes the marker off the
  // view); SnapActivation(true / false) is a start / an end. Every paint
  // draws the marker of the current target over the picture.
  void ResetSnapFeedback();
  void UpdateSnapTarget(const rSnapTargetReport& report);
  void EndSnapFeedback();
  void SnapActivation(bool on);
  // Follows the object-snap command ("simOsnap", an rOsnapCommand): its
  // start and end, its target changes and its activation drive the
  // feedback. Hooking again replaces the earlier links.
  void HookSnapCommand(rCommand* command);
  // The target whose marker is on the view (primitive null: none), and how
  // many target changes asked for a redraw.
  const void* GetShownSnapPrimitive() const { return snap_.GetShownPrimitive(); }
  const rVector& GetShownSnapPoint() const { return snap_.GetShownPoint(); }
  int GetSnapRedraws() const { return snap_.GetRedraws(); }

  // --- drops ---
  // Files dragged from the desktop onto the view: each accepted file (see
  // rdroprules.h) is loaded at the floor point under the drop point, a
  // layout or component with "simLoadLayoutToPos", anything else with
  // "simLoadGeometry", and "simPlugPlay" runs after each. A refused file
  // (missing, a folder, not a regular file) is never opened: the message
  // panel says why, and "simPlugPlay" runs after it too. Ignored while the
  // command manager is off, while file drops are switched off (during a
  // long operation) or while an earlier drop still loads. Answers how many
  // files were loaded.
  int DropFiles(const QStringList& paths, const QPoint& panelPoint);
  // A catalogue entry dragged from the catalogue browser (rUriDragObject):
  // loaded at the floor point with "simLoadLayoutToPos", then "simPlugPlay",
  // under the same conditions as a file, and not while a command's step
  // runs (a dialog or a long step that lets events through): the view
  // neither takes the drag nor loads the entry then. While an entry is
  // dragged over the view, the label "LabelDropInterface" names the free
  // interface of a component nearest under the pointer (within
  // rPlugPlayCommand's drop radius); dropped there, the entry connects to
  // it when one of its own interfaces fits, else a warning says why not.
  // Answers whether it was loaded.
  bool DropCatalogueEntry(const rUri& address, const QPoint& panelPoint);
  // Shell drops on or off (the panel's AllowFileDrops).
  void SetAllowFileDrops(bool on);
  bool GetAllowFileDrops() const { return allowFileDrops_; }
  // The floor point under a point of the panel (the origin when the view
  // does not meet the floor there).
  rVector FloorPointAt(const QPoint& panelPoint) const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ContextReady();
  void TakeTraverser();
  void DropTraverser();
  void Paint();
  void Resized();
  void PanelError();
  void MouseDown(QMouseEvent* e);
  void MouseMove(QMouseEvent* e);
  void MouseUp(QMouseEvent* e);
  void MouseDouble(QMouseEvent* e);
  void Key(QKeyEvent* e, int type);
  void CommandStarted(rCommand* command);
  void CommandClosed(rCommand* command);
  void ShowPrompt(rCommand* closing);
  QLabel* GetPromptLabel() const;
  void Process();
  void SyncCamera();
  void OnRender(rSimContext*) { RenderFull(); }
  void OnDirectRender(rSimContext*) { RenderDirect(); }
  void ViewPreset(double horizontal, double vertical);
  // Before and after each run of "grfFillWorld": the zoom limits and the
  // clipping planes are fitted to the world as it is now, so that the
  // distance the command chooses is not cut to the limits of an older
  // world and nothing of the world is clipped at it.
  void FitBeforeFill(rCommand*);
  void FitAfterFill(rCommand*);
  void UpdateCursor();
  void FirePerformance();
  bool FileDrag(QDropEvent* e);
  // The panel takes the keyboard focus.
  void TakeKeyboard();
  // Shows over the panel point the interface a catalogue drop there would
  // connect to; hides the label without one or with a null point.
  void ShowDropInterface(const QPoint* panelPoint);
  bool PanelDroppedFiles();
  bool CanTakeDrags() const;
  bool CanTakeCatalogueDrop() const;
  void RepaintForSnap();
  void OnSnapStarted(rCommand*) { ResetSnapFeedback(); }
  void OnSnapEnded(rCommand*) { EndSnapFeedback(); }
  void OnSnapTarget(rOsnapCommand* command);
  void OnSnapActivation(rCommand*, bool on) { SnapActivation(on); }

  rOpenGLPanel* panel_ = nullptr;
  rOpenGLTraverser* traverser_ = nullptr;
  rTSmartRefPtr<rFont2D> font2D_;
  rSimContext* simContext_ = nullptr;
  rDsgCamera camera_{"ViewCamera"};
  r3dWindowData windowData_;
  rCommandEvent input_;
  rCommandEvent shortcutEvent_{rCommandEvent::Shortcut, 0, 32, 0, 0};
  rEventClient renderClient_;
  rEventClient commandClient_;
  rEventClient snapClient_;
  rEventClient fillClient_;
  std::unique_ptr<rShortcutTable> shortcuts_;
  rFillWorldCommand fillWorld_;
  rShowViewMenuCommand showMenu_;
  rShowTestHarnessCommand testHarness_;
  rTCmdEvent2<double, int> performance_;
  // Repaints the view when the snap marker would change.
  rSnapFeedback snap_{[this] { RepaintForSnap(); }};
  bool handleHover_ = false;
  bool jogHover_ = false;
  bool connectedAfterShow_ = false;
  rCommand* navigation_ = nullptr;
  double clickWindow_ = 0.3;
  double clickWindowEnd_ = 0.0;
  int clickX_ = 0;
  int clickY_ = 0;
  bool displayAllErrors_ = false;
  double lastRenderDuration_ = 0.0;
  double lastPress_ = -1.0;
  int renderCount_ = 0;
  bool contextReady_ = false;
  bool allowFileDrops_ = true;
  bool dropBusy_ = false;
  QLabel* dropInterface_ = nullptr;
  QString prompt_;
  QString statusBeforePrompt_;
  bool promptShown_ = false;
};
