/*
 * Builds the window for creating components: a node tree above, and tabs for geometry, behaviours
 * and parameters below. Static tables supply the buttons' command strings, captions and picture
 * numbers. The constructor builds the widgets, hands the command manager to the four frames, and
 * then runs SetUp, which binds the buttons and follows the node and feature selections that enable
 * them. Changes reported by the frames end in FrameModified, which marks the world modified and
 * requests a redraw. Drops on the node tree are told apart by the source's object name. A separate
 * command offers a new component when no node is selected.
 */
#include "modelling/unitcreate.h"

#include <QGroupBox>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commands/rcommander.h"
#include "commandwidgets/rcmdflyoutbutton.h"
#include "commandwidgets/rcommandtoolbutton.h"
#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/rexception.h"
#include "local/rxlt.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/timagelist.h"
#include "mainwindow/unitmain.h"
#include "modelling/rbehaviourlistframe.h"
#include "modelling/rfeatureeditview.h"
#include "modelling/rfeaturetreeframe.h"
#include "modelling/rnodetreeframe.h"
#include "modelling/rparameterframe.h"
#include "scene/rrayhit.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "service/rgeoselection.h"
#include "service/rselection.h"
#include "service/rselectioncontroller.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "startup/rparameterinfo.h"
#include "toolwindows/rformregistry.h"

ZS_REGISTER_FORM("FormCreate", TFormCreate)

namespace {

// One line of a fly-out button's menu. The caption is kept untranslated here and goes through rxlt
// when the page is built.
struct CreateFlyOutEntry {
  const char* command;
  const char* caption;
};

// One behaviour button with its menu. The image here is the button's own; the entries carry their
// own numbers in their command strings. The miscellaneous button, for example, has image 13 while
// its Particle System entry ends in "=10".
struct CreateFlyOutRow {
  const char* name;
  const char* hint;
  int image;
  std::vector<CreateFlyOutEntry> entries;
  // The button ends a row of the behaviour tool bar.
  bool wrap;
};

// A plain button with a single command. Its image is a separate field, so the command string
// carries no "=number" ending as the fly-out entries do.
struct CreateToolButtonRow {
  const char* name;
  const char* hint;
  int image;
  const char* command;
};

// The order of the rows is the order of the commands handed to the button. BuildGeometryPage reads
// the table from begin to end, so a new feature needs nothing more than a new row.
const CreateFlyOutEntry kPrimitiveFeatures[] = {
    {"geoCreateFeature(rPrimitiveBoxFeature)=0", "Block"},
    {"geoCreateFeature(rPrimitiveCylinderFeature)=3", "Cylinder"},
    {"geoCreateFeature(rPrimitiveConeFeature)=2", "Cone"},
    {"geoCreateFeature(rPrimitiveSphereFeature)=1", "Sphere"},
    {"geoCreateFeature(rGeoFeature)=4", "Geometry"},
    {"geoCreateFeature(rFrameFeature)=25", "Frame"},
    {"geoCreateFeature(rPlaneFeature)=29", "Plane"},
};

// Most rows create a feature of the class named in the brackets, but the last two run commands of
// their own that take no class name.
const CreateFlyOutEntry kOperationFeatures[] = {
    {"geoCreateFeature(rTransformFeature)=5", "Transform"},
    {"geoCreateFeature(rMirrorFeature)=33", "Mirror"},
    {"geoCreateFeature(rSwitchFeature)=12", "Switch"},
    {"geoCreateFeature(rLinearCloneFeature)=23", "LinearClone"},
    {"geoCreateFeature(rAngularCloneFeature)=24", "AngularClone"},
    {"geoCreateFeature(rExtrudeFeature)=11", "Extrude"},
    {"geoCreateFeature(rRevolveFeature)=32", "Revolve"},
    {"geoClipDivideFeature=6", "Slice"},
    {"geoFeatureMerge=31", "Merge"},
};

const CreateToolButtonRow kGeometryButtons[] = {
    {"rCommandToolButtonGeoSetMerge", "Merge Geosets", 20, "geoGeoSetMerge"},
    {"rCommandToolButtonMergePoints", "Merge Geoset Points", 21, "geoMergePoints"},
    {"rCommandToolButtonGeoSetReverse", "Reverse Geoset Faces", 28, "geoGeoSetReverse"},
    {"rCommandToolButtonGeoSetMoveFeature", "Move Geosets To New Feature", 26, "geoGeoSetMoveFeature"},
    {"rCommandToolButtonDecompose", "Decompose Geoset", 34, "geoMergeAdjacentPolygons"},
};

// A null name stands for a separator.
const CreateToolButtonRow kPolygonalButtons[] = {
    {"rCommandToolButtonPolygonCreate", "Create Face", 14, "geoPolygonCreate"},
    {"rCommandToolButtonPolygonReverse", "Reverse Face(s)", 22, "geoPolygonReverse"},
    {"rCommandToolButtonPolygonExtrude", "Extrude Face(s)", 16, "geoPolygonExtrude"},
    {"rCommandToolButtonPolygonToGeoset", "Move Face(s) to Geoset", 17, "geoPolygonToGeoset"},
    {"rCommandToolButtonMergeWithSeed", "Merge Adjacent Faces To Geoset", 35, "geoMergeAdjacentPolygonsWithSeed"},
    {nullptr, nullptr, 0, nullptr},
    {"rCommandToolButtonLineCreate", "Create Line/Polyline", 27, "geoLineCreate"},
    {nullptr, nullptr, 0, nullptr},
    {"rCommandToolButtonTexture", "Assign Texture Coordinate", 30, "geoAssignTextureCoordinate"},
};

// Joins class name and image number into the command string, so ZS_BEHAVIOUR(rNote, 12, "Note")
// becomes {"simCreateFunctionality(rNote)=12", "Note"}. The class name is turned into text and not
// checked by the compiler, so a misspelt one still builds.
#define ZS_BEHAVIOUR(cls, image, caption) \
  { "simCreateFunctionality(" #cls ")=" #image, caption }

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order is the order of the buttons, and the two rows with wrap set split the
// twelve buttons into three lines of four.
const std::vector<CreateFlyOutRow>& BehaviourFlyOuts() {
  static const std::vector<CreateFlyOutRow> rows = {
      {"rCmdFlyOutButtonCreators",
       "Creators create Components",
       9,
       {ZS_BEHAVIOUR(rResourceCreator, 9, "Component Creator"), ZS_BEHAVIOUR(rContainerFiller, 9, "Container Filler")},
       false},
      {"rCmdFlyOutButtonPaths",
       "Paths move contained Components",
       0,
       {ZS_BEHAVIOUR(rMovementPath, 0, "One-Directional Path"),
        ZS_BEHAVIOUR(rBiDirectionalPath, 0, "Two-Directional Path"), ZS_BEHAVIOUR(rBucketMoverPath, 0, "Bucket Path")},
       false},
      {"rCmdFlyOutButtonContainers",
       "Containers contain Components",
       4,
       {ZS_BEHAVIOUR(rSimContainer, 4, "Component Container"),
        ZS_BEHAVIOUR(rSimFrameContainer, 4, "Component Location Container"),
        ZS_BEHAVIOUR(rSimPatternContainer, 4, "Component Pattern Container"),
        ZS_BEHAVIOUR(rToolContainer, 4, "Tool Container"), ZS_BEHAVIOUR(dIzuzContainer, 4, "Base Container")},
       false},
      {"rCmdFlyOutButtonSensors",
       "Sensors detect Components",
       2,
       {ZS_BEHAVIOUR(rResourceSensor, 2, "Component Path Sensor"), ZS_BEHAVIOUR(rRayCastSensor, 2, "Ray Cast Sensor"),
        ZS_BEHAVIOUR(rSimVolumeSensor, 2, "Volume Sensor"), ZS_BEHAVIOUR(rProcessPoint, 2, "Process Point Sensor")},
       true},
      {"rCmdFlyOutButtonSignals",
       "Signal transfer Signal data between Behaviours",
       1,
       {ZS_BEHAVIOUR(rSimBoolSignal, 1, "Boolean Signal"), ZS_BEHAVIOUR(rSimIntSignal, 1, "Integer Signal"),
        ZS_BEHAVIOUR(rSimDoubleSignal, 1, "Real Signal"), ZS_BEHAVIOUR(rSimStringSignal, 1, "String Signal"),
        ZS_BEHAVIOUR(rSimResourcePtrSignal, 1, "Component Signal"), ZS_BEHAVIOUR(rSimMatrixSignal, 1, "Matrix Signal"),
        ZS_BEHAVIOUR(rSimBoolSignalMap, 8, "Boolean Signal Map"),
        ZS_BEHAVIOUR(rSimDoubleSignalMap, 8, "Real Signal Map"),
        ZS_BEHAVIOUR(rSimStringSignalMap, 8, "String Signal Map")},
       false},
      {"rCmdFlyOutButtonInterfaces",
       "Interfaces control Component interfacing",
       7,
       {ZS_BEHAVIOUR(rSimInterface, 7, "One to One Interface"),
        ZS_BEHAVIOUR(rSimDynamicInterface, 7, "One to Many Interface")},
       false},
      {"rCmdFlyOutButtonControllers",
       "Controller drive link movements",
       3,
       {ZS_BEHAVIOUR(rSimKinController, 3, "Servo Controller"),
        ZS_BEHAVIOUR(rSimRobotController, 3, "Robot Controller")},
       false},
      {"rCmdFlyOutButtonKinematics",
       "Kinematics solves forward and inverse solutions",
       6,
       {ZS_BEHAVIOUR(rKinArticulated, 6, "Articulated Kinematics"),
        ZS_BEHAVIOUR(rKinCartesian, 6, "Cartesian Kinematics"), ZS_BEHAVIOUR(rKinDelta, 6, "Delta Kinematics"),
        ZS_BEHAVIOUR(rKinParallellogram, 6, "Parallellogram Kinematics"),
        ZS_BEHAVIOUR(rKinScara, 6, "Scara Kinematics"), ZS_BEHAVIOUR(rKinTricept, 6, "Tricept Kinematics")},
       true},
      {"rCmdFlyOutButtonExecutors",
       "Logic Executors",
       13,
       {ZS_BEHAVIOUR(rWexExecutor, 13, "WEX Program Executor"), ZS_BEHAVIOUR(rNex1Connection, 13, "NEX1 Connection")},
       false},
      {"rCmdFlyOutButtonInteractive",
       "Interactive & Documentation Behaviors",
       12,
       {ZS_BEHAVIOUR(rJogInfo, 12, "Jog Info"), ZS_BEHAVIOUR(rDocumentLinks, 12, "Document Link"),
        ZS_BEHAVIOUR(rNote, 12, "Note")},
       false},
      {"rCmdFlyOutButtonRules", "Rules", 11, {ZS_BEHAVIOUR(rSimRouting, 11, "Routing Rule")}, false},
      {"rCmdFlyOutButtonMiscellaneous",
       "Miscellaneuos Behaviours",
       13,
       {ZS_BEHAVIOUR(rSimGrabber, 13, "Component Grabber"), ZS_BEHAVIOUR(rSimCapacityBlock, 13, "Capacity Controller"),
        ZS_BEHAVIOUR(rSimStatistics, 13, "Statistics"),
        ZS_BEHAVIOUR(rSimBoolVariableCreator, 13, "Boolean Variable Creator"),
        ZS_BEHAVIOUR(rSimIntVariableCreator, 13, "Integer Variable Creator"),
        ZS_BEHAVIOUR(rSimDoubleVariableCreator, 13, "Real Variable Creator"),
        ZS_BEHAVIOUR(rSimStringVariableCreator, 13, "String Variable Creator"),
        ZS_BEHAVIOUR(rSimFlowProxy, 13, "Component Flow Proxy"), ZS_BEHAVIOUR(rParticleSystem, 10, "Particle System")},
       false},
  };
  return rows;
}

#undef ZS_BEHAVIOUR

// Every caption of the window's vocabulary, known to the language table
// once: the feature names and the behaviour names (five of them stand on no
// button of this window).
const char* const kCreateDisplayNames[] = {
    "AngularClone",
    "Block",
    "Boolean",
    "Cone",
    "Cylinder",
    "Extrude",
    "Frame",
    "Geometry",
    "LinearClone",
    "Merge",
    "Mirror",
    "Plane",
    "Revolve",
    "Slice",
    "Sphere",
    "Switch",
    "Transform",
    "Accumulating Path",
    "Base Container",
    "Two-Directional Path",
    "Bucket Path",
    "Container Filler",
    "Document Link",
    "Jog Info",
    "Articulated Kinematics",
    "Cartesian Kinematics",
    "Delta Kinematics",
    "Parallellogram Kinematics",
    "Scara Kinematics",
    "Tricept Kinematics",
    "NEX1 Connection",
    "One-Directional Path",
    "Note",
    "Particle System",
    "Process Point Sensor",
    "Ray Cast Sensor",
    "Component Creator",
    "Component Feeder",
    "Component Path Sensor",
    "WEX Program Executor",
    "Boolean Signal",
    "Boolean Signal Map",
    "Boolean Variable Creator",
    "Capacity Controller",
    "Component Container",
    "Servo Controller",
    "Real Signal",
    "Real Signal Map",
    "Real Variable Creator",
    "One to Many Interface",
    "Component Flow Proxy",
    "Component Location Container",
    "Frame Pointer Signal",
    "Behavior Pointer Signal",
    "Component Grabber",
    "Integer Signal",
    "Integer Variable Creator",
    "One to One Interface",
    "Matrix Signal",
    "Component Pattern Container",
    "Component Signal",
    "Robot Controller",
    "Routing Rule",
    "Statistics",
    "String Signal",
    "String Signal Map",
    "String Variable Creator",
    "Volume Sensor",
    "Tool Container",
};

// Makes a raised heading strip of fixed height, so a layout never stretches it. The parent owns
// the label.
QLabel* CreateCaptionPanel(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(rxlt(caption), parent);
  label->setObjectName(name);
  label->setFixedHeight(20);
  label->setIndent(4);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Raised);
  return label;
}

}  // namespace

// --- "CheckOnFeatureCreate" -----------------------------------------------------------

rCheckFeatureCreateCommand::rCheckFeatureCreateCommand() : rTCommand1(rCommand::SubStep) {
  // The constructor and destructor of TFormCreate register and release the command under this same
  // text, so the three must be changed together.
  SetName("CheckOnFeatureCreate");
  AddState(&rCheckFeatureCreateCommand::StartState);
}

// Answers through the bool in the command's parameter whether a feature may be created. A selected
// node gives true at once. Otherwise the user is asked, and on OK a new component is made and
// selected, so that there is a node to work on. Without a parameter there is nowhere to put the
// answer and nothing happens.
void rCheckFeatureCreateCommand::StartState() {
  Param* p = GetParam();
  if (!p) return;
  bool& may = p->Get1();
  // Each selection is fetched by class ID and cast, and the result may be null, so every use below
  // tests its pointer first.
  auto* components = dynamic_cast<rSimResourceSelection*>(GetSelectionClass(rSimResourceSelection::ClassID));
  auto* nodes = dynamic_cast<rSimNodeSelection*>(GetSelectionClass(rSimNodeSelection::ClassID));
  auto* features = dynamic_cast<rFeatureSelection*>(GetSelectionClass(rFeatureSelection::ClassID));
  if (nodes && nodes->Count() > 0) {
    may = true;
    return;
  }
  // Without a dialog service nobody can agree to a new component, so the answer counts as Cancel
  // and the parameter becomes false.
  dIzuzDialog* boxes = dIzuzDialog::GetGlobal();
  const int answer =
      boxes ? boxes->Message(rxlt("You don't have any hierarchy nodes selected. A new component will be generated."),
                             rxlt("Create New Component"), dIzuzDialog::Confirmation, dIzuzDialog::ButtonsOKCancel)
            : dIzuzDialog::AnswerCancel;
  if (answer == dIzuzDialog::AnswerCancel) {
    may = false;
    return;
  }
  // An answer that is neither OK nor Cancel leaves the parameter as the caller set it.
  if (answer != dIzuzDialog::AnswerOK) return;
  may = true;
  auto* worlds = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  rSimNode* world = worlds ? worlds->GetWorldRootNode() : nullptr;
  if (!rASSERT(world)) return;
  auto* component = new rSimResource;
  component->SetName("Name");
  component->Transform()->SetLocalMatrix(rMatrix());
  // The component joins the world before its functions are resolved and its tree is evaluated.
  // From here on the local pointer serves to finish and select it; nothing in this command deletes
  // it.
  world->AddLastChild(component);
  component->ResolveFunctions();
  component->EvaluateNodeTree(true);
  component->FinalizeFunctions();
  // One hit record feeds both the component and the node selection, so the two name the same new
  // object. The node selection has to be filled before the feature step, which reads node 0 back
  // from it to select the root feature of that node's class.
  rHitInfo hit = rSimNodeSelection::HitOfNode(component);
  if (components) components->ClearAndAddItem(&hit);
  if (nodes) nodes->ClearAndAddItem(&hit);
  if (features && nodes && nodes->Count() > 0)
    if (rSimNode* first = nodes->GetNode(0))
      if (rSimNodeClass* cls = first->Class()) features->ClearAndAddFeature(cls->GetRootFeature());
}

// --- the window ---------------------------------------------------------------------

TFormCreate::TFormCreate(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("FormCreate");
  setWindowTitle(rxlt("Create"));
  setProperty("Tag", 1);
  resize(220, 746);
  editView_ = std::make_unique<rFeatureEditView>();
  checkCommand_ = std::make_unique<rCheckFeatureCreateCommand>();

  main_ = FindMainWindow(owner);
  rGlobalAssert(main_ != nullptr, "unitcreate", 38);
  // Runs before the test for a main window, so the frames exist in either case and the destructor
  // can clear their handlers without testing them.
  BuildForm();
  if (!main_) return;
  commander_ = main_->GetCommandManager();
  // The window docks at the left as the product's tab panels do, in the
  // order the product lists them (TFormMain::DockToolForms): docking here,
  // while the windows are still being made, would put its tab ahead of the
  // others.

  hierarchy_->SetCommandManager(commander_);
  feature_->SetCommandManager(commander_);
  functionality_->SetCommandManager(commander_);
  variable_->SetCommandManager(commander_);
  // The same handler serves all four frames. It holds a plain pointer to this window, which is why
  // the destructor takes it away again.
  auto modified = [this](QObject* sender) { FrameModified(sender); };
  hierarchy_->OnModified = modified;
  feature_->OnModified = modified;
  functionality_->OnModified = modified;
  variable_->OnModified = modified;

  createContext_ = new rAppContext(this);
  createContext_->setObjectName("rCreateContext");
  createContext_->SetRegName("Geometry");
  // OnFeatureSelectionChanged switches "PrimitivesOrder" and "GeoSetSelection" on and off by these
  // names, so the spelling must agree in both places.
  for (const char* group :
       {"PrimitivesOrder", "GeoSetSelection", "FeatureSelection", "SimNodeSelection", "DefaultOrder"})
    createContext_->AddSelGroup(group);
  createContext_->SetCurrentGroup(2);
  // The node tree's root text is refreshed each time this context becomes active, not on a Qt show
  // event.
  connect(createContext_, &rAppContext::OnActivated, this, [this](QObject*) { FormShow(); });
  main_->RegisterAppContext(createContext_);

  // The manager gets a bare pointer while checkCommand_ keeps the ownership, so the registration
  // must end before the window's members are destroyed.
  if (commander_) commander_->RegisterCommand("CheckOnFeatureCreate", checkCommand_.get());

  // A standard exception from any step is reported and the window stays open, but the steps after
  // it are skipped. If feature_->Init throws, for example, the behaviour and parameter frames are
  // not initialised here and SetUp does not run, so the buttons stay disabled as they were made.
  try {
    main_->ShowSplashProgress(rxlt("Initializing Component Creation Tools"));
    hierarchy_->Init();
    feature_->Init();
    functionality_->Init();
    variable_->Init();
    SetUp();
  } catch (const std::exception&) {
    if (dIzuzDialog* boxes = dIzuzDialog::GetGlobal())
      boxes->Message(rxlt("Error Initializing Component Creation Tools"), rxlt("Error"), dIzuzDialog::Error,
                     dIzuzDialog::ButtonsOK);
  }

  // Qt does not paint the background of a child widget unless asked to, so once the window is
  // docked the colour would not show without the auto-fill flag.
  if (rParameterInfo* parameters = main_->GetParameters()) {
    QPalette p = palette();
    p.setColor(QPalette::Window, parameters->GetColor(1));
    setPalette(p);
    setAutoFillBackground(true);
  }
}

// Undoes the constructor's connections while the members still live. The selection links go first,
// so no selection change can reach a window that is being taken apart.
TFormCreate::~TFormCreate() {
  links_.DisconnectAll();
  nodeLinks_.DisconnectAll();
  // The name is given up only while it still names this window's command.
  if (commander_ && commander_->GetManager().ResolveCommand("CheckOnFeatureCreate") == checkCommand_.get())
    commander_->UnRegisterCommand("CheckOnFeatureCreate");
  // The frames are child widgets, which Qt deletes in the base class destructor, after this
  // class's members are gone. A callback fired that late would run on a half-destroyed window, so
  // all of them are cleared here.
  hierarchy_->OnModified = nullptr;
  feature_->OnModified = nullptr;
  functionality_->OnModified = nullptr;
  variable_->OnModified = nullptr;
  hierarchy_->NodeView()->DragOverHandler = nullptr;
  hierarchy_->NodeView()->DragDropHandler = nullptr;
  // The edit view lets go of the world and the pool while both live.
  editView_.reset();
}

// Takes the pictures from the feature frame, so feature_ must exist before the first call. The
// button is added to toolButtons_, through which SetUp later binds it to the command manager;
// until then it stays disabled.
rCommandToolButton* TFormCreate::AddToolButton(QToolBar* bar, const char* name, const char* hint, int image,
                                               const char* command) {
  auto* button = new rCommandToolButton(bar);
  button->setObjectName(name);
  button->setToolTip(rxlt(hint));
  button->SetImageList(feature_->ImageList1->GetIcons());
  button->SetImageIndex(image);
  button->SetCommandGroup(-1);
  button->SetCommandName(command);
  button->SetToolBar(bar);
  button->setEnabled(false);
  toolButtons_ << button;
  return button;
}

// Leaves the commands, captions and picture list to the caller, since the two pages draw on
// different frames' pictures. The button joins flyOuts_ for binding in SetUp and starts disabled.
rCmdFlyOutButton* TFormCreate::AddFlyOut(QToolBar* bar, const char* name, const char* hint, int image) {
  auto* button = new rCmdFlyOutButton(bar);
  button->setObjectName(name);
  button->setToolTip(rxlt(hint));
  button->SetImageIndex(image);
  // In this mode a click on the button's face triggers it, while the arrow beside it opens the
  // menu.
  button->setPopupMode(QToolButton::MenuButtonPopup);
  button->SetToolBar(bar);
  button->setEnabled(false);
  flyOuts_ << button;
  return button;
}

// Stacks three boxes of tools, a heading and the feature tree. Reads the picture list of feature_,
// so BuildForm has to create that frame first.
QWidget* TFormCreate::BuildGeometryPage() {
  auto* page = new QWidget;
  page->setObjectName("TabSheetFeature");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* tools = new QFrame(page);
  tools->setObjectName("PanelFeatureTools");
  tools->setFrameShape(QFrame::Panel);
  tools->setLineWidth(1);
  auto* toolsLayout = new QVBoxLayout(tools);
  toolsLayout->setContentsMargins(1, 1, 1, 1);
  toolsLayout->setSpacing(0);
  // Gives back the tool bar, not the box around it. The two boxes needed later are therefore
  // looked up by object name, and those names must match the ones passed in here.
  auto makeBox = [tools, toolsLayout](const char* name, const char* caption) {
    auto* box = new QGroupBox(rxlt(caption), tools);
    box->setObjectName(name);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(2, 0, 2, 0);
    auto* bar = new QToolBar(box);
    bar->setIconSize(QSize(16, 16));
    boxLayout->addWidget(bar);
    toolsLayout->addWidget(box);
    return bar;
  };
  toolBar1_ = makeBox("GroupBoxFeatures", "Feature");
  toolBar1_->setObjectName("ToolBar1");
  toolBarGeometry_ = makeBox("GroupBoxGeometry", "Geometry Set");
  toolBarGeometry_->setObjectName("ToolBarGeometry");
  groupBoxGeometry_ = tools->findChild<QGroupBox*>("GroupBoxGeometry");
  toolBarPolygonal_ = makeBox("GroupBox2", "Face - Line - Point");
  toolBarPolygonal_->setObjectName("ToolBarPolygonal");
  groupBoxPolygonal_ = tools->findChild<QGroupBox*>("GroupBox2");
  layout->addWidget(tools);

  const rImageList featureImages = feature_->ImageList1->GetIcons();
  rCmdFlyOutButton* primitives = AddFlyOut(toolBar1_, "rCmdFlyOutButtonFeatures", "Primitive Features", 0);
  toolBar1_->addSeparator();
  rCmdFlyOutButton* operations = AddFlyOut(toolBar1_, "rCmdFlyOutButtonOperations", "Operation Features", 5);
  toolBar1_->addSeparator();
  // Commands and captions are parallel lists: entry n of one belongs to entry n of the other, so
  // both are filled in the same pass.
  auto fill = [&featureImages](rCmdFlyOutButton* button, const CreateFlyOutEntry* begin, const CreateFlyOutEntry* end) {
    QStringList commands, captions;
    for (const CreateFlyOutEntry* e = begin; e != end; ++e) {
      commands << e->command;
      captions << rxlt(e->caption);
    }
    button->SetCommands(commands);
    button->SetCaptions(captions);
    button->SetImageList(featureImages);
  };
  fill(primitives, std::begin(kPrimitiveFeatures), std::end(kPrimitiveFeatures));
  fill(operations, std::begin(kOperationFeatures), std::end(kOperationFeatures));
  AddToolButton(toolBar1_, "rCommandToolButtonEditable", "Collapse Feature", 13, "geoFreezeFeature");
  for (const CreateToolButtonRow& row : kGeometryButtons)
    AddToolButton(toolBarGeometry_, row.name, row.hint, row.image, row.command);
  // The two nameless rows split the seven buttons into groups of five, one and one.
  for (const CreateToolButtonRow& row : kPolygonalButtons) {
    if (!row.name)
      toolBarPolygonal_->addSeparator();
    else
      AddToolButton(toolBarPolygonal_, row.name, row.hint, row.image, row.command);
  }

  layout->addWidget(CreateCaptionPanel(page, "PanelFeatureLabel", "Node Feature Tree"));
  // BuildForm made the frame as a child of the window; here it moves to its page. The stretch of 1
  // gives the tree all spare height, while the tools above keep theirs.
  feature_->setParent(page);
  layout->addWidget(feature_, 1);
  return page;
}

// Lays the fly-out buttons in several tool bars, one per line, above the behaviour list. Like the
// geometry page it needs its frame, here functionality_, to exist already.
QWidget* TFormCreate::BuildBehaviourPage() {
  auto* page = new QWidget;
  page->setObjectName("TabSheetFunctionality");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* upper = new QWidget(page);
  upper->setObjectName("PanelBehaviourUpper");
  auto* upperLayout = new QVBoxLayout(upper);
  upperLayout->setContentsMargins(0, 0, 0, 0);
  auto* box = new QGroupBox(rxlt("Behavior Atoms"), upper);
  box->setObjectName("GroupBox1");
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(2, 0, 2, 0);
  toolBarFunctionalities_ = new QWidget(box);
  toolBarFunctionalities_->setObjectName("ToolBarFunctionalities");
  auto* rows = new QVBoxLayout(toolBarFunctionalities_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  boxLayout->addWidget(toolBarFunctionalities_);
  upperLayout->addWidget(box);
  layout->addWidget(upper);

  const rImageList images = functionality_->ImageList1->GetIcons();
  // Null means that the next button opens a new line. The first button thus makes row 1; after the
  // sensors button, whose wrap is set, the pointer is cleared and the signals button makes row 2.
  // A wrap on the last entry would leave no empty bar behind, because a bar is made only when a
  // button needs it.
  QToolBar* row = nullptr;
  int rowNumber = 0;
  for (const CreateFlyOutRow& flyOut : BehaviourFlyOuts()) {
    if (!row) {
      row = new QToolBar(toolBarFunctionalities_);
      row->setObjectName(QString("ToolBarFunctionalitiesRow%1").arg(++rowNumber));
      row->setIconSize(QSize(16, 16));
      rows->addWidget(row);
    }
    rCmdFlyOutButton* button = AddFlyOut(row, flyOut.name, flyOut.hint, flyOut.image);
    QStringList commands, captions;
    for (const CreateFlyOutEntry& e : flyOut.entries) {
      commands << e.command;
      captions << rxlt(e.caption);
    }
    button->SetCommands(commands);
    button->SetCaptions(captions);
    button->SetImageList(images);
    if (flyOut.wrap) row = nullptr;
  }

  functionality_->setParent(page);
  layout->addWidget(functionality_, 1);
  return page;
}

// Creates every widget and the four frames but needs neither the main window nor the command
// manager.
void TFormCreate::BuildForm() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  splitter->setHandleWidth(3);
  layout->addWidget(splitter);

  auto* upper = new QWidget(splitter);
  upper->setObjectName("PanelUpper");
  auto* upperLayout = new QVBoxLayout(upper);
  upperLayout->setContentsMargins(0, 0, 0, 0);
  upperLayout->setSpacing(0);
  upperLayout->addWidget(CreateCaptionPanel(upper, "PanelHierarchyLabel", "Component Node Tree"));
  hierarchy_ = new TFrameHierarchy(upper);
  hierarchy_->setObjectName("FrameHierarchy1");
  upperLayout->addWidget(hierarchy_, 1);
  // Features and behaviours dropped on the node tree are the window's; links
  // stay the tree's own business.
  hierarchy_->NodeView()->DragOverHandler = [this](QObject* source, QTreeWidgetItem* target) {
    return FrameHierarchy1NodeViewDragOver(source, target);
  };
  hierarchy_->NodeView()->DragDropHandler = [this](QObject* source, QTreeWidgetItem* target) {
    FrameHierarchy1NodeViewDragDrop(source, target);
  };

  auto* lower = new QWidget(splitter);
  lower->setObjectName("Panel1");
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  pages_ = new QTabWidget(lower);
  pages_->setObjectName("PageControl1");
  lowerLayout->addWidget(pages_);

  // These three frames are made before the pages because the page builders read their picture
  // lists. They start as children of the window and are moved to their tabs afterwards.
  feature_ = new TFrameFeature(this);
  feature_->setObjectName("FrameFeature1");
  functionality_ = new TFrameFunctionality(this);
  functionality_->setObjectName("FrameFunctionality1");
  variable_ = new TFrameVariable(this);
  variable_->setObjectName("FrameVariable1");

  pages_->addTab(BuildGeometryPage(), rxlt("Geometry"));
  pages_->addTab(BuildBehaviourPage(), rxlt("Behavior"));
  auto* variablePage = new QWidget;
  variablePage->setObjectName("TabSheetVariable");
  auto* variableLayout = new QVBoxLayout(variablePage);
  variableLayout->setContentsMargins(0, 0, 0, 0);
  variable_->setParent(variablePage);
  variableLayout->addWidget(variable_);
  pages_->addTab(variablePage, rxlt("Parameter"));
  pages_->setCurrentIndex(0);

  // The stretch factors go by position, so the tree must stay first and the tabs second: extra
  // height then goes to the tabs. The sizes 150 and 596 add up to 746, the height set in the
  // constructor, and Qt scales them to the space it really has.
  splitter->addWidget(upper);
  splitter->addWidget(lower);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({150, 596});
}

// The search goes through all levels below the widget, so one call on the behaviour area finds the
// buttons in each of its row bars. A null bar gives an empty list.
QList<rCommandButton*> TFormCreate::ButtonsOf(QWidget* bar) const {
  QList<rCommandButton*> out;
  if (bar) out = bar->findChildren<rCommandButton*>();
  return out;
}

// Connects the window to the selections and binds the buttons. Does nothing without a command
// manager or once it has succeeded in finding the node selection, so the handlers are not
// connected twice.
void TFormCreate::SetUp() {
  if (initialized_ || !commander_) return;
  rCommandManager& manager = commander_->GetManager();
  rSelectionPool* pool = manager.GetSelectionPool();
  nodeSelection_ =
      pool ? dynamic_cast<rSimNodeSelection*>(pool->GetSelectionClass(rSimNodeSelection::ClassID)) : nullptr;
  // A null pool ends here too, since it leaves nodeSelection_ null. That is why the pool can be
  // used without a test further down.
  if (!rGlobalAssert(nodeSelection_ != nullptr, "unitcreate", 86)) return;
  Connect(nodeSelection_->GetSelectionChangedEvent(), this, &TFormCreate::OnNodeSelectionChanged, &nodeLinks_);

  // Bound to the manager, the feature buttons take the state of their
  // commands; the behaviour, geometry-set and face buttons then follow the
  // selections.
  for (rCmdFlyOutButton* button : flyOuts_) button->SetCommandManager(commander_);
  for (rCommandToolButton* button : toolButtons_) button->SetCommandManager(commander_);
  // Called by hand because no change event has come yet. It has to follow the binding, which would
  // otherwise overwrite the state it gives the behaviour buttons.
  OnNodeSelectionChanged(nodeSelection_);

  // Set before the feature selection is connected, because OnFeatureSelectionChanged ignores its
  // events until this flag is true.
  initialized_ = true;
  featureSelection_ = dynamic_cast<rFeatureSelection*>(pool->GetSelectionClass(rFeatureSelection::ClassID));
  if (!rGlobalAssert(featureSelection_ != nullptr, "unitcreate", 93)) return;
  Connect(featureSelection_->GetSelectionChangedEvent(), this, &TFormCreate::OnFeatureSelectionChanged, &links_);

  // The edit view connects itself to the pool's two selection-type events
  // and the manager's command event, and reads its settings.
  editView_->Setup(commander_, main_ ? main_->GetSimContext() : nullptr, [this] {
    if (main_) main_->RequestRender(false);
  });
  RegisterDisplayNames();
}

void TFormCreate::RegisterDisplayNames() {
  // The result is dropped on purpose: the call itself makes the caption known to the language
  // table.
  for (const char* name : kCreateDisplayNames) rxlt(name);
}

void TFormCreate::FormShow() { hierarchy_->RefreshRootText(); }

// The sender is not looked at, so code in this window may call it directly, as DropBehaviour does.
void TFormCreate::FrameModified(QObject*) {
  if (commander_) commander_->GetManager().SetWorldModified();
  // What the frame changed (a parameter's dialog closed over a rebuilt
  // shape, say) shows in the view at once.
  if (main_) main_->RequestRender(false);
}

// A null selection or one of another type counts as empty and disables the behaviour tools.
void TFormCreate::OnNodeSelectionChanged(rSelection* selection) {
  auto* nodes = dynamic_cast<rSimNodeSelection*>(selection);
  const bool any = nodes && nodes->Count() > 0;
  toolBarFunctionalities_->setEnabled(any);
  // The buttons were disabled one by one when they were made, and Qt keeps such a widget disabled
  // even when its parent is enabled. Enabling the area alone would not be enough.
  for (rCommandButton* button : ButtonsOf(toolBarFunctionalities_)) button->setEnabled(any);
}

void TFormCreate::OnFeatureSelectionChanged(rSelection*) {
  if (!initialized_ || !featureSelection_) return;
  // True for exactly one selected feature that is an rGeoFeature. With none or with two the count
  // test fails first, so feature 0 is not asked for in an empty selection.
  const bool geometry =
      featureSelection_->Count() == 1 && dynamic_cast<rGeoFeature*>(featureSelection_->GetFeature(0)) != nullptr;
  if (commander_) {
    rSelectionController* controller = commander_->GetManager().GetSelectionController();
    controller->SetGroupEnabled("PrimitivesOrder", geometry);
    controller->SetGroupEnabled("GeoSetSelection", geometry);
  }
  // Each button asks its command (through the current selection class) on
  // top of the one-geometry-feature condition.
  for (QToolBar* bar : {toolBarGeometry_, toolBarPolygonal_})
    for (rCommandButton* button : ButtonsOf(bar)) button->UpdateButtonStatus(geometry);
  groupBoxGeometry_->setEnabled(geometry);
}

// The drag handlers receive the source widget but no data about the item, so the tree's current
// row is taken to be the one being dragged.
rFeatureNode* TFormCreate::DraggedFeature() const {
  if (!feature_ || !feature_->FeatureView) return nullptr;
  return TFrameFeature::FeatureOf(feature_->FeatureView->currentItem());
}

rFunctionality* TFormCreate::DraggedBehaviour() const { return functionality_->GetSelected(); }

// Called while a drag hovers over the node tree. The tree's own drags are judged by the hierarchy
// frame; features and behaviours may land on any row that stands for a node; other sources are
// refused. The names compared are object names, so renaming one of those widgets would silently
// stop its drops.
bool TFormCreate::FrameHierarchy1NodeViewDragOver(QObject* source, QTreeWidgetItem* target) {
  if (!source) return false;
  const QString name = source->objectName();
  if (name == "NodeView") return hierarchy_->NodeViewDragOver(source, target);
  if (name == "FeatureView" || name == "ListViewFunctionalities")
    return qobject_cast<QAbstractItemView*>(source) && hierarchy_->NodeOf(target) != nullptr;
  return false;
}

// Tests the same names as the drag-over handler, and a new kind of source has to be added to both.
// The row may have no node, which DropFeature and DropBehaviour check for themselves.
void TFormCreate::FrameHierarchy1NodeViewDragDrop(QObject* source, QTreeWidgetItem* target) {
  if (!source) return;
  const QString name = source->objectName();
  if (name == "NodeView")
    hierarchy_->NodeViewDragDrop(source, target);
  else if (name == "FeatureView")
    DropFeature(DraggedFeature(), hierarchy_->NodeOf(target));
  else if (name == "ListViewFunctionalities")
    DropBehaviour(DraggedBehaviour(), hierarchy_->NodeOf(target));
}

void TFormCreate::DropFeature(rFeatureNode* feature, rSimNode* node) {
  // The root feature is the node class's own and never moves.
  if (!node || !feature || !feature->GetParent() || !commander_) return;
  // The move is a cut and a paste through the command manager, and neither command is told the
  // feature or the node. The target node is therefore made current between the two: the cut still
  // runs under the old node selection and the paste under the new one.
  rCommandManager& manager = commander_->GetManager();
  manager.Execute("geoFeatureCut", 0, nullptr);
  if (!rGlobalAssert(nodeSelection_ != nullptr, "unitcreate", 694)) return;
  nodeSelection_->SetCurrentNode(node);
  manager.Execute("geoFeaturePaste", 0, nullptr);
}

void TFormCreate::DropBehaviour(rFunctionality* behaviour, rSimNode* node) {
  if (!node || !behaviour) return;
  // The behaviour leaves its old node's list before it enters the new one, so it is never in two
  // lists. Dropped on the node it already belongs to, it simply moves to the end of that list.
  if (rSimNode* holder = behaviour->GetNode()) holder->Functionalities().Remove(behaviour);
  node->Functionalities().AddTail(behaviour);
  behaviour->SetNode(node, true);
  // The move is the user's change to the component: it must be saved.
  FrameModified(this);
  if (!rGlobalAssert(nodeSelection_ != nullptr, "unitcreate", 741)) return;
  // The target becomes the current node, so the selection follows the behaviour to its new place.
  nodeSelection_->SetCurrentNode(node);
}
