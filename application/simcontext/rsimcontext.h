#pragma once
// rSimContext: the interactive simulation state of the program. The main
// window holds one (object name "SimContext"); it owns by value the top
// simulation object, the display graph the 3D view draws, the two lights, the
// floor, the application data, the handle and selection controllers, one
// member for every interactive command, the selections, the clock texts and
// two render events, and drives the simulation from three timers on the GUI
// thread (the program's main loop).
//
// Order of use:
//   1. construction builds and wires everything (the simulation is halted,
//      the step timer runs one tick to complete that halt, the animation
//      timer is armed); the command table is complete but nothing is
//      registered;
//   2. SetCommandManager(commander) binds the controllers, registers the
//      command table and the selections and sets the default command; a
//      later SetCommandManager first takes everything back from the old one;
//   3. the graphics frame adds its camera (AddCamera), listens to the render
//      events, and once its OpenGL context exists hands over its traverser
//      (SetDsgTraverser) and calls ReadEnvironment;
//   4. the destructor stores the lights, takes the table and the selections
//      back from the command manager, stops the timers, then the members die.
//
// The main loop: SetRunning(true) runs the simulation up to the limit of the
// time format (an absolute simulated time), arms the step timer and disarms
// the animation timer. Each step tick disarms the step timer, runs one slice
// (Kinetra::Simulate: up to the next frame, the end, a halt or 5000 events),
// brings the clock up to date and re-arms the timer only when the slice asks
// for more. The simulation's step event (a frame, the end, a halt) redraws.
// SetRunning(false) halts; the step timer's next tick completes the halt and
// the animation timer turns animate-now requests made while halted into one
// update and redraw per tick.
//
// Other windows use the members directly (the main window drives Simulation
// and switches BoundDim, the graphics frame draws DsgGraph and binds the
// controllers, the options window works on Floor). GUI thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "foundation/rstorable.h"
#include "rt/rtcmdevent.h"
#include "rt/rtenvevent.h"
#include "rt/rtqtable.h"
#include "rt/rtsorted.h"
#include "rt/rtstore.h"
#include "scene/rdsggraph.h"
#include "scene/rdsglight.h"
#include "scene/rfloorset.h"
#include "scene/rlayercontrol.h"
#include "scene/rmaterial.h"  // rBoundDimension holds materials
#include "service/rhandlecontroller.h"
#include "service/rselectioncontroller.h"
#include "simulation/functionality/rbounddimension.h"
#include "simulation/interactive/rinteractiverouter.h"
#include "simulation/kinetra.h"
#include "simulation/kinetraapplicationdata.h"

class QLabel;
class QTimer;
class rCommand;
class rCommander;
class rDsgCamera;
class rDsgNode;
class rDsgTraverser;
class rEnvironmentInfo;
class rSelection;

class rSimContext : public QObject {
  Q_OBJECT
public:
  // One row of the default materials: a name and ambient, diffuse and
  // specular colours (red, green, blue, alpha) and a shininess. The table
  // ends with a row whose name is null.
  struct DefMaterial {
    const char* name;
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float shininess;
  };
  // Read from, or written to, the environment at construction; a stored
  // colour replaces the row's value in memory.
  static DefMaterial def_materials[];

  // The run-time limits (simulated seconds) of the time formats 0 to 4.
  static constexpr double RunTimeLimits[5] = {3599, 86399, 2592000, 31535999, 3122064599.0};

  // The stored record of one light under "Scene.Lights": the light's node
  // name, its type ("Ambient", "Directional" or empty), intensity and
  // direction. XML: <Light> with <Name>, <Type>, <Intensity>, <Direction>.
  struct LightData : public rStorable, public rTStoreBase<LightData> {
    static const char* GetXMLName() { return "Light"; }
    LightData() = default;
    explicit LightData(const rDsgLight& light);
    // A missing child leaves its field empty or zero.
    explicit LightData(const rXMLTree::Element* element);
    LightData(const LightData&) = default;
    LightData& operator=(const LightData&) = default;
    ~LightData() override;
    rXMLTree::Element* Serialize() const override;

    rStoreString Name;
    rStoreString Type;
    rStoreDouble Intensity;
    rStoreVector Direction;
  };
  using LightList = rTStoreList<LightData>;

  explicit rSimContext(QObject* owner = nullptr);
  ~rSimContext() override;
  rSimContext(const rSimContext&) = delete;
  rSimContext& operator=(const rSimContext&) = delete;

  // --- published properties ---------------------------------------------------
  rCommander* GetCommandManager() const;
  // Unregisters everything from the previous command manager, then binds the
  // controllers to the new one, connects the manager-side handlers and
  // registers the command table and the selections. The same manager again
  // does nothing; null only unregisters.
  void SetCommandManager(rCommander* manager);
  bool GetAutoResizeFloor() const { return autoResizeFloor_; }
  void SetAutoResizeFloor(bool on);
  bool GetRunning() const { return running_; }
  void SetRunning(bool run);
  double GetSimStep() const { return simStep_; }
  // Stores the step and hands it to the simulation as its animation interval.
  void SetSimStep(double step);
  double GetSimRuntime() const { return simRuntime_; }
  void SetSimRunTime(double t) { simRuntime_ = t; }
  rEnvironmentInfo* GetEnvironmentInfo() const { return environmentInfo_; }
  void SetEnvironmentInfo(rEnvironmentInfo* info) { environmentInfo_ = info; }

  // The clock texts; they are read-only: their writers drop the value.
  const QString& GetSimTimeString() const { return simTimeString_; }
  const QString& GetHourString() const { return hourString_; }
  const QString& GetMinuteString() const { return minuteString_; }
  const QString& GetSecondString() const { return secondString_; }
  const QString& GetRemainderString() const { return remainderString_; }
  void SetSimTimeString(const QString& v) { DoNothing(v); }
  void SetHourString(const QString& v) { DoNothing(v); }
  void SetMinuteString(const QString& v) { DoNothing(v); }
  void SetSecondString(const QString& v) { DoNothing(v); }
  void SetRemainderString(const QString& v) { DoNothing(v); }
  void DoNothing(const QString&) {}

  // Controls that show the clock text (either may be null; a control that
  // dies is forgotten). The main tool bar sets SimTimeStaticText.
  QPointer<QLabel> SimTimeLabel;
  QPointer<QLabel> SimTimeStaticText;
  // Used only by the refresh timer, which nothing arms.
  int MinTimeBetweenFrames = 0;

  // --- stepping and timers ------------------------------------------------------
  // Halt, reset and update the simulation, then the clock (and the static
  // text). Neither Running nor a timer changes.
  void SimReset();
  // A controller's program reset: Running off,
  // SimReset, the step timer stopped, a render.
  void ResetSimulation();
  void SimUpdate();
  void SimRefresh();
  // Stores the time format (0 to 4); the clock and the limit follow at the
  // next UpdateClock and SetRunning.
  void SetTimeScale(int format) { timeFormat_ = format; }
  int GetTimeScale() const { return timeFormat_; }
  // The timer handlers (public so that a test can drive them).
  void OnSimulationStep();
  void OnAnimationTimer();
  void OnRefreshTimer();
  void OnSimAnimate(Kinetra* sim);
  QTimer* GetStepTimer() const { return stepTimer_; }
  QTimer* GetAnimationTimer() const { return animationTimer_; }
  QTimer* GetRefreshTimer() const { return refreshTimer_; }

  // --- clock ----------------------------------------------------------------------
  // The three fields of the time format from the simulated time; a format
  // outside 0 to 4 keeps the fields.
  void UpdateClock();
  // UpdateClock, then the clock's controls show the time (a new or opened
  // layout starts at the engine's time, 0).
  void ShowClock();
  // The hint of the clock display for a format, or null outside 0 to 4.
  static const char* ClockHint(int format);

  // --- rendering ------------------------------------------------------------------
  // The collision test, the render event, and while running the joint-limit
  // test (a joint beyond its limit halts the run and says so).
  void Render();
  // Fires the direct-render event, nothing else.
  void DirectRender();
  rTCmdEvent1<rSimContext*>& GetRenderEvent() { return renderEvent_; }
  rTCmdEvent1<rSimContext*>& GetDirectRenderEvent() { return directRenderEvent_; }
  void SetDsgTraverser(rDsgTraverser* traverser) { traverser_ = traverser; }
  rDsgTraverser* GetDsgTraverser() const { return traverser_; }
  // The camera goes first under the display graph's root (out of any other
  // parent); RemoveCamera unlinks it from the root.
  void AddCamera(rDsgCamera* camera);
  void RemoveCamera(rDsgCamera* camera);
  // One update pass of the display graph (halted flag: the simulation is not
  // running), then the world dimensions.
  void UpdateDsg();

  // --- floor and world dimensions ---------------------------------------------------
  // Hands the bound of the display elements below the world to the dimension
  // lines (only while BoundDim is on).
  void UpdateWorldDims();
  void OnCommandClosed(rCommand* command);
  // The next sibling after node that is a display element, or null.
  static rDsgNode* GetNextElementNode(rDsgNode* node);

  // Sizes the floor to the layout around the floor's position (at least
  // 5000 on each side of it, at most the grid maximum count of spacings).
  void ResizeFloor();
  // Moves the floor under the centre of the layout.
  void CenterFloor();
  // Hides the floor (its sizes are kept) or shows it with the kept sizes.
  // The floor starts shown.
  void SetFloorVisible(bool show) { Floor.SetVisible(show); }
  int GetGridMaxCount() const { return gridMaxCount_; }

  // --- lights -----------------------------------------------------------------------
  // The stored lights under "Scene.Lights" onto the two lights (missing
  // records are appended); SetLightEnvironment writes the lights back.
  void GetLightEnvironment();
  void SetLightEnvironment();
  void ResetLights();
  void ResetAmbientLight(bool render);
  void ResetSunLight(bool render);
  void OnLightChanged(rCommand* command);
  // Sets a light from a <Light> element; a faulty element is reported in a
  // message box and leaves what was set before the fault.
  void SetLightInformationFromEnvironment(rDsgLight* light, const rXMLTree::Element* element);

  // --- settings ---------------------------------------------------------------------
  // Reads the floor, grid, colour and clock settings (each key missing from
  // the environment gets its default, which is stored at once).
  void ReadEnvironment();

  // --- catalogue libraries ------------------------------------------------------------
  // Listeners of the catalogue keys; they run on the GUI thread, whatever
  // thread changed the key. A null value, or the value already known, is
  // ignored.
  void OnBitmapUriSet(const char* key, const rStoreString* value);
  void OnMaterialUriSet(const char* key, const rStoreString* value);
  void OnSystemMaterialUriSet(const char* key, const rStoreString* value);
  void OnLegacyMaterialUriSet(const char* key, const rStoreString* value);
  const rString& GetBitmapUri() const { return bitmapUri_; }
  const rString& GetMaterialUri() const { return materialUri_; }
  const rString& GetSystemMaterialUri() const { return systemMaterialUri_; }
  const rString& GetLegacyMaterialUri() const { return legacyMaterialUri_; }

  // --- selections -------------------------------------------------------------------
  void OnAnySelectionChanged(rSelection* selection);
  // Group is enabled while more than one component is selected, ungroup
  // while a selected item is not a component; both are recomputed at every
  // change of the component selection.
  void OnResourceSelectionChanged(rSelection* selection);
  void OnSelectionChanged(rSelection* selection);
  // Enable queries of the create entries of the feature selection and of
  // the geometry-set selection.
  void OnPolygonCreateEnabled(rSelection* selection, rCommand* command, bool& enabled);
  void OnPolygonCreateEnabled2(rSelection* selection, rCommand* command, bool& enabled);
  // The command registered under name in the table, or null.
  rCommand* FindTableCommand(const char* name) const;
  // The selection of that class in the selection list, or null.
  rSelection* FindSelection(const char* classId) const;

  // --- command table ----------------------------------------------------------------
  // Hands the selections and the command table to CommandManager, which is
  // set; UnregisterCommands takes them back.
  void RegisterCommands();
  void UnregisterCommands();
  const rTMap<rCommand*, rString>& GetCommandTable() const { return commands_; }
  const rTQTable<rSelection*>& GetSelectionList() const { return selections_; }

  // --- members that other windows use directly ------------------------------------
  rDsgGraph DsgGraph;
  rLayerControl Layers;
  Kinetra Simulation;
  rFloorSet Floor;
  rDsgLight AmbientLight;
  rDsgLight SunLight;
  KinetraApplicationData AppData;
  rHandleController HandleCtrl;
  rSelectionController SelectionCtrl;
  // Takes the view's input for the interactive behaviours while the command
  // manager is in interactive mode (the main window turns it on for a run).
  rInteractiveRouter InteractiveRouter;
  rBoundDimension BoundDim;

private:
  struct Commands;

  void MakeDefaultMaterials();
  void MakeLayers();
  void BuildCommandTable();
  void ConnectCommandClosed();
  void SetupSelections();
  // Takes the floor out of the world's geometry (or puts it back) and
  // updates the display graph.
  void DetachFloor();
  void AttachFloor();
  void InitMaterialLibrary();

  rTMap<rCommand*, rString> commands_;
  rTQTable<rSelection*> selections_;
  int frameTime_ = 15;
  int timeFormat_ = 1;
  std::unique_ptr<Commands> cmd_;
  QPointer<rCommander> commandManager_;
  rTEnvEvent<rStoreString> bitmapUriEvent_{"Moxel.BitmapUri", false};
  rTEnvEvent<rStoreString> materialUriEvent_{"Moxel.MaterialUri", false};
  rTEnvEvent<rStoreString> systemMaterialUriEvent_{"Moxel.SystemMaterialUri", false};
  rTEnvEvent<rStoreString> legacyMaterialUriEvent_{"Moxel.LegacyMaterialUri", false};
  rString bitmapUri_, materialUri_, systemMaterialUri_, legacyMaterialUri_;
  bool autoResizeFloor_ = false;
  int gridMaxCount_ = 1000;
  rEventClient selectionClient_;
  rEventClient libraryClient_;
  rEventClient managerClient_;
  rConnection* commandClosedLink_ = nullptr;  // owned by managerClient_
  rTCmdEvent1<rSimContext*> renderEvent_;
  rTCmdEvent1<rSimContext*> directRenderEvent_;
  int frameStart_ = 0;
  rDsgTraverser* traverser_ = nullptr;
  rEnvironmentInfo* environmentInfo_ = nullptr;
  bool running_ = false;
  QString simTimeString_, hourString_, minuteString_, secondString_, remainderString_;
  double simStep_ = 0.1;
  double simRuntime_ = 3600.0;
  QTimer* stepTimer_ = nullptr;
  QTimer* animationTimer_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
};
