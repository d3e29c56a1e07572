/*
 * Builds a tabbed panel of developer actions and runs them on the 3D view given to
 * SetGraphicsFrame. The constructor creates the widgets and ties the buttons to the Click methods.
 * Those reach the simulation through a chain of links that may each be null: view, simulation
 * context, command manager, selection pool, world. File names come in through Choose, which asks
 * the replaceable RunFileDialog, and the repeated actions share Cycles, which takes its count from
 * the Max Cycle field. Both exports can gather the world through CollectWorldGeometry into a local
 * rGeometry, so the writers work on copies.
 */
#include "developer/dlgctestharness.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/rcommander.h"
#include "commands/rfiledialogsupport.h"
#include "commands/rfirecommand.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "ropengltraverser.h"
#include "rt/rtcmdevent.h"
#include "scene/rbound.h"
#include "scene/rdsgnode.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rfeatures.h"
#include "service/rgeoreader.h"
#include "service/rmycommand.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// Inclusive upper limit for both print dimensions. PrintClick uses it in the check and in the
// message text, so the two stay in step when it changes.
constexpr int kMaxPrintSize = 16000;

QString HarnessQ(const char* text) { return QString::fromUtf8(text); }
rString HarnessR(const QString& text) { return rString(text.toUtf8().constData()); }

// Only the caption goes through rxlt. The object name stays as written, because lookups by name
// must not depend on the language.
QPushButton* HarnessButton(const char* name, const char* text, QWidget* parent) {
  auto* b = new QPushButton(HarnessQ(rxlt(text)), parent);
  b->setObjectName(name);
  return b;
}

// Unlike HarnessButton this takes the text as it is, since most callers pass numbers such as "5";
// a caller with words to translate wraps them in rxlt itself.
QLineEdit* HarnessEdit(const char* name, const char* text, QWidget* parent) {
  auto* e = new QLineEdit(HarnessQ(text), parent);
  e->setObjectName(name);
  return e;
}

// One labelled field in a grid row.
QLineEdit* HarnessField(QGridLayout* grid, int row, const char* label, const char* name, const char* text) {
  // The grid has to be built on its group box already, as the callers do, because the label and
  // the edit take their parent from it.
  QWidget* parent = grid->parentWidget();
  grid->addWidget(new QLabel(HarnessQ(rxlt(label)), parent), row, 0);
  QLineEdit* e = HarnessEdit(name, text, parent);
  grid->addWidget(e, row, 1);
  return e;
}

// A whole number typed into a field; 0 for any other text.
int HarnessNumber(const QLineEdit* edit) {
  bool ok = false;
  // toInt reads base 10 and fails on anything else: " 12 " gives 12, while "12.5", an empty field
  // or a number beyond int gives 0. A minus sign is accepted, so "-3" comes back as -3 and callers
  // have to cope with negative values.
  const int n = edit->text().trimmed().toInt(&ok);
  return ok ? n : 0;
}

// The mesh lives on the stack, so one call covers making the mesh, adding a single point and
// destroying it again.
void HarnessPoints() {
  rPolyMesh mesh;
  mesh.AddPoint(0.0, 1.0, 2.0);
}

// A cube of edge 1000: the four corners at z = 0, then the four at z = 1000,
// and two triangles per face, facing out.
void HarnessFacets() {
  rPolyMesh mesh;
  rPolyPoint* p[8];
  // The corners run counter-clockwise seen from above, and the same order serves both levels.
  // Corner i of a level lands in p[level * 4 + i], so p[6] is (1000, 1000, 1000).
  const double xy[4][2] = {{0.0, 0.0}, {1000.0, 0.0}, {1000.0, 1000.0}, {0.0, 1000.0}};
  for (int level = 0; level < 2; ++level)
    for (int i = 0; i < 4; ++i) p[level * 4 + i] = mesh.AddPoint(xy[i][0], xy[i][1], level * 1000.0);
  // The corner order decides which way a face looks. In {0, 2, 1} the edges (1000, 1000, 0) and
  // (1000, 0, 0) have a cross product along negative z, which is outward for the bottom. Swapping
  // two corners would turn that triangle inward.
  static const int triangles[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                       {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  for (const auto& t : triangles) {
    rPolygon* polygon = mesh.NewPolygon();
    for (int corner : t) polygon->AddVertex(p[corner]);
  }
  mesh.Update(true);
}

// Writes a number as the foundation's text streams do.
void SceneNumbers(rStream& out, const rVector& v) { out << v.x << " " << v.y << " " << v.z; }

}  // namespace

// Every widget ends up below this frame in Qt's parent tree, which deletes it, so the member
// pointers are plain references and must not be deleted by hand. Object names are set throughout
// for lookups by name.
TdlgCTestHarness::TdlgCTestHarness(QWidget* owner) : QFrame(owner) {
  setObjectName("dlgTestHarness1");
  resize(380, 383);
  // The default shows the real dialog. Assigning another function replaces it for all the actions
  // here, because they go through Choose.
  RunFileDialog = [](QFileDialog* dialog, QString& chosen) { return rFileDialogSupport::Run(dialog, chosen); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);

  auto* top = new QHBoxLayout;
  auto* cycle = new QGroupBox(HarnessQ(rxlt("Cycle")), this);
  cycle->setObjectName("GroupCycle");
  auto* cycleGrid = new QGridLayout(cycle);
  maxCycle_ = HarnessField(cycleGrid, 0, "Max Cycle", "MaxCycle", "5");
  cycleCount_ = HarnessField(cycleGrid, 1, "Cycle Count", "CycleCount", "0");
  // Cycles writes this field as its progress display, so it takes no typing.
  cycleCount_->setReadOnly(true);
  QPushButton* abort = HarnessButton("ButtonAbort", "Abort", cycle);
  cycleGrid->addWidget(abort, 2, 1);
  top->addWidget(cycle);

  auto* geometry = new QGroupBox(HarnessQ(rxlt("Geometry")), this);
  geometry->setObjectName("GroupGeometry");
  auto* geometryColumn = new QVBoxLayout(geometry);
  QPushButton* geoLoad = HarnessButton("GeoLoad", "Geo Load", geometry);
  QPushButton* points = HarnessButton("ButtonPoints", "Points", geometry);
  QPushButton* facets = HarnessButton("ButtonFacets", "Facets", geometry);
  for (QPushButton* b : {geoLoad, points, facets}) geometryColumn->addWidget(b);
  top->addWidget(geometry);
  // The row was created without a parent; adding it to the column is what hands it over to this
  // frame.
  column->addLayout(top);

  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl1");
  column->addWidget(pages_, 1);
  // The page starts without a parent, and addTab makes the tab widget its owner. The pages appear
  // in the order of these calls.
  auto page = [this](const char* name, const char* caption) {
    auto* w = new QWidget;
    w->setObjectName(name);
    pages_->addTab(w, HarnessQ(rxlt(caption)));
    return w;
  };

  QWidget* import = page("TabImport", "Import");
  auto* importColumn = new QVBoxLayout(import);
  QPushButton* importButton = HarnessButton("Button2", "Import Geometry file as Component", import);
  importColumn->addWidget(importButton);
  importColumn->addStretch(1);

  QWidget* exportPage = page("TabExport", "Export");
  auto* exportColumn = new QVBoxLayout(exportPage);
  fullLayout_ = new QCheckBox(HarnessQ(rxlt("CheckFullLayout")), exportPage);
  fullLayout_->setObjectName("CheckFullLayout");
  QPushButton* export3ds = HarnessButton("Button3", "Export Active Resource as 3DS model", exportPage);
  QPushButton* exportScene = HarnessButton("Button8", "Export world as lighflow rendering file", exportPage);
  exportColumn->addWidget(fullLayout_);
  exportColumn->addWidget(export3ds);
  exportColumn->addWidget(exportScene);
  exportColumn->addStretch(1);

  QWidget* print = page("TabPrint", "Print");
  auto* printColumn = new QVBoxLayout(print);
  auto* printGroup = new QGroupBox(HarnessQ(rxlt("Print To File")), print);
  printGroup->setObjectName("GroupPrint");
  auto* printGrid = new QGridLayout(printGroup);
  xSize_ = HarnessField(printGrid, 0, "Size X (pixels)", "EditXSize", "1280");
  ySize_ = HarnessField(printGrid, 1, "Size Y (pixels)", "EditYSize", "1024");
  QPushButton* printButton = HarnessButton("Button1", "Print", printGroup);
  printGrid->addWidget(printButton, 2, 1);
  printColumn->addWidget(printGroup);
  printColumn->addStretch(1);

  QWidget* render = page("TabRender", "Render");
  auto* renderRow = new QHBoxLayout(render);
  auto* planes = new QGroupBox(HarnessQ(rxlt("Planes")), render);
  planes->setObjectName("GroupPlanes");
  auto* planeGrid = new QGridLayout(planes);
  // The order color, depth, stencil, accumulation must match the bits array in RenderTabShow,
  // which fills the fields by index. They stay empty until the page is first shown with a view
  // set.
  planes_[0] = HarnessField(planeGrid, 0, "Color", "EditColor", "");
  planes_[1] = HarnessField(planeGrid, 1, "Depth", "EditDepth", "");
  planes_[2] = HarnessField(planeGrid, 2, "Stencil", "EditStencil", "");
  planes_[3] = HarnessField(planeGrid, 3, "Accu", "EditAccu", "");
  auto* special = new QGroupBox(HarnessQ(rxlt("Special Support")), render);
  special->setObjectName("GroupSpecial");
  auto* specialColumn = new QVBoxLayout(special);
  // Returns the new box so that the caller can keep the ones whose state is read or set later.
  auto box = [special, specialColumn](const char* name, const char* caption) {
    auto* b = new QCheckBox(HarnessQ(rxlt(caption)), special);
    b->setObjectName(name);
    specialColumn->addWidget(b);
    return b;
  };
  shadows_ = box("CheckShadows", "Shadows");
  box("CheckMultipass", "Multipass Antialiasing");
  box("CheckStereo", "Stereo");
  wireframe_ = box("CheckWireframe", "Wireframe");
  renderRow->addWidget(planes);
  renderRow->addWidget(special);

  QWidget* dynaLod = page("TabDynaLod", "DynaLod");
  auto* lodGrid = new QGridLayout(dynaLod);
  lodGrid->addWidget(HarnessButton("ButtonStart", "Start", dynaLod), 0, 0);
  lodGrid->addWidget(HarnessButton("ButtonStop", "Stop", dynaLod), 0, 2);
  lodGrid->addWidget(new QLabel(HarnessQ(rxlt("Fine")), dynaLod), 1, 0);
  auto* track = new QSlider(Qt::Horizontal, dynaLod);
  track->setObjectName("TrackBar1");
  track->setRange(1, 1000);
  track->setTickInterval(100);
  track->setTickPosition(QSlider::TicksBelow);
  track->setValue(100);
  lodGrid->addWidget(track, 1, 1);
  lodGrid->addWidget(new QLabel(HarnessQ(rxlt("Rough")), dynaLod), 1, 2);
  auto* lodStatistics = new QGroupBox(HarnessQ(rxlt("Statistics")), dynaLod);
  lodStatistics->setObjectName("GroupStatistics");
  auto* lodStatisticsColumn = new QVBoxLayout(lodStatistics);
  // Each pair holds the object name first and the caption second.
  const char* const statisticNames[3][2] = {{"LabelPoints", "Points"}, {"LabelPolys", "Polys"}, {"LabelEdges", "Edges"}};
  for (int i = 0; i < 3; ++i) {
    statistics_[i] = new QLabel(HarnessQ(rxlt(statisticNames[i][1])), lodStatistics);
    statistics_[i]->setObjectName(statisticNames[i][0]);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release on these three
    // labels instead.
    statistics_[i]->installEventFilter(this);
    lodStatisticsColumn->addWidget(statistics_[i]);
  }
  lodGrid->addWidget(lodStatistics, 2, 0, 1, 3);

  QWidget* save = page("TabSaveComponent", "Save Component");
  auto* saveGrid = new QGridLayout(save);
  saveGrid->addWidget(new QLabel(HarnessQ(rxlt("Set the max cycle above")), save), 0, 0, 1, 2);
  // The hint is real text in the field, not a placeholder. ReadSaveClick turns it away through its
  // file check, as long as no file has that name.
  componentFile_ = HarnessEdit("EditComponentFileName", rxlt("component file name"), save);
  saveGrid->addWidget(componentFile_, 1, 0);
  QPushButton* browse = HarnessButton("Button10", "...", save);
  saveGrid->addWidget(browse, 1, 1);
  QPushButton* readSave = HarnessButton("ButtonSaveRead", "ReadSave", save);
  saveGrid->addWidget(readSave, 2, 0);
  saveGrid->addWidget(HarnessButton("ButtonSave", "Save", save), 2, 1);
  saveGrid->setRowStretch(3, 1);

  QWidget* misc = page("TabMisc", "Misc");
  auto* miscColumn = new QVBoxLayout(misc);
  miscColumn->addWidget(HarnessButton("Button7", "Test", misc));
  QPushButton* extrude = HarnessButton("Button9", "Extrude", misc);
  miscColumn->addWidget(extrude);
  miscColumn->addStretch(1);

  openDialog_ = new QFileDialog(this);
  openDialog_->setObjectName("OpenDialog1");
  openDialog_->setOption(QFileDialog::DontUseNativeDialog);
  openDialog_->setAcceptMode(QFileDialog::AcceptOpen);
  openDialog_->setFileMode(QFileDialog::ExistingFile);
  saveDialog_ = new QFileDialog(this);
  saveDialog_->setObjectName("SaveDialog1");
  saveDialog_->setOption(QFileDialog::DontUseNativeDialog);
  saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
  // Both dialogs are shared by several actions, so this one filter list also applies to the scene
  // export, the component browser and the print page.
  for (QFileDialog* d : {openDialog_, saveDialog_})
    d->setNameFilters(rFileDialogSupport::NameFilters("3D Studio Geometry|*.3ds"));

  // Passing this as the context object makes Qt drop the connections when the frame goes, so the
  // captured pointer is not used afterwards.
  connect(abort, &QPushButton::clicked, this, [this] { AbortClick(); });
  connect(geoLoad, &QPushButton::clicked, this, [this] { GeoLoadClick(); });
  connect(points, &QPushButton::clicked, this, [this] { PointsClick(); });
  connect(facets, &QPushButton::clicked, this, [this] { FacetsClick(); });
  connect(importButton, &QPushButton::clicked, this, [this] { ImportClick(); });
  connect(export3ds, &QPushButton::clicked, this, [this] { Export3dsClick(); });
  connect(exportScene, &QPushButton::clicked, this, [this] { ExportSceneClick(); });
  connect(printButton, &QPushButton::clicked, this, [this] { PrintClick(); });
  // It has to be clicked and not toggled: RenderTabShow calls setChecked to mirror the view, which
  // emits toggled, and would then write the value straight back and redraw the view.
  connect(shadows_, &QCheckBox::clicked, this, [this] { ShadowsClick(); });
  connect(wireframe_, &QCheckBox::clicked, this, [this] { WireframeClick(); });
  connect(extrude, &QPushButton::clicked, this, [this] { ExtrudeClick(); });
  connect(browse, &QPushButton::clicked, this, [this] { BrowseComponentClick(); });
  connect(readSave, &QPushButton::clicked, this, [this] { ReadSaveClick(); });
  // The page reads the view each time it is shown (brought to the front, or
  // shown with the window).
  renderPage_ = render;
  // eventFilter recognises the page by comparing with renderPage_, which is therefore set first.
  render->installEventFilter(this);
}

// Defined here and not in the header, because deleting imported_ needs the complete rSimNode type,
// which the header only declares.
TdlgCTestHarness::~TdlgCTestHarness() = default;

// The pointer is kept in a QPointer, which turns null when the view is destroyed. The null checks
// in the actions therefore also cover a view that was closed while this panel stayed open.
void TdlgCTestHarness::SetGraphicsFrame(TCGraphicsFrame* frame) { graphicsFrame_ = frame; }

TCGraphicsFrame* TdlgCTestHarness::GetGraphicsFrame() const { return graphicsFrame_.data(); }

rMyCommand& TdlgCTestHarness::FooCommand() {
  // Built on the first call and kept for the rest of the run, so the pointer that ExtrudeClick
  // registers does not depend on the life of this panel. The address also serves there to
  // recognise the command.
  static rMyCommand command;
  return command;
}

int TdlgCTestHarness::MaxCycles() const { return HarnessNumber(maxCycle_); }

// Looked up anew on each call, so a change of view takes effect at once. The result is null when
// the view, its context or the manager is absent, and callers must test it.
rCommander* TdlgCTestHarness::Commander() const {
  rSimContext* context = graphicsFrame_ ? graphicsFrame_->GetSimContext() : nullptr;
  return context ? context->GetCommandManager() : nullptr;
}

rSimNode* TdlgCTestHarness::World() const {
  rCommander* commander = Commander();
  rSelectionPool* pool = commander ? commander->GetManager().GetSelectionPool() : nullptr;
  // The pool is asked by class ID, and the cast turns both a missing selection and one of another
  // type into null. CollectWorldGeometry accepts the null world that follows.
  auto* world = pool ? dynamic_cast<rSimWorldSelection*>(pool->GetSelectionClass(rSimWorldSelection::ClassID)) : nullptr;
  return world ? world->GetWorldRootNode() : nullptr;
}

bool TdlgCTestHarness::Choose(QFileDialog* dialog, QString& chosen) {
  // False for a cancelled dialog, an empty name and an unset RunFileDialog. The first test matters
  // because calling an empty std::function throws std::bad_function_call.
  return RunFileDialog && RunFileDialog(dialog, chosen) && !chosen.isEmpty();
}

void TdlgCTestHarness::ErrorBox(const rString& text) {
  dIzuzDialog::GetGlobal()->Message(text.c_str(), rxlt("Error"), dIzuzDialog::Error, dIzuzDialog::ButtonsOK);
}

void TdlgCTestHarness::Cycles(bool geometryLoop, const std::function<void(int)>& step) {
  // Read once, so the count is fixed before the first step. With 5 the steps get 0 to 4, and a
  // geometry loop then shows "5 Done". With 0 or a negative number no step runs, but a geometry
  // loop still writes its closing text.
  const int n = MaxCycles();
  for (int i = 0; i < n; ++i) {
    cycleCount_->setText(QString::number(i));
    // The loop keeps the event loop from running, and setText alone only schedules a paint.
    // Without the immediate repaint the counter would not be seen moving until the loop is over.
    if (geometryLoop) cycleCount_->repaint();
    step(i);
  }
  // A loop that is no geometry loop leaves its last index in the field, for example 4 after five
  // cycles.
  if (geometryLoop) cycleCount_->setText(HarnessQ(rxlt("%1 Done", std::to_string(n).c_str())));
}

// --- Cycle and Geometry -----------------------------------------------------------

QString TdlgCTestHarness::GeoLoadFolder() {
  rEnvironment* env = rEnvironment::GetGlobal();
  // The key holds an address; its local path is the folder (or a file in
  // it). Cutting the "file:///" prefix off would leave a relative path here.
  const rString component = rEnvironment::GetValue<rStoreString>(env, "Moxel.ComponentUri");
  if (component.Length() > 8 && component.StartsWith("file:///")) {
    const rString path = rUri(component).GetLocalPath();
    // An address without a local path also ends up at the working folder.
    if (!path.IsEmpty()) return QString::fromUtf8(path.c_str());
  }
  // No folder named: the dialog starts where a file dialog without a start
  // folder does, in the working folder.
  return QDir::currentPath();
}

void TdlgCTestHarness::GeoLoadClick() {
  const QString folder = GeoLoadFolder();
  // Set on every click, because the same dialog also serves the import, the component browser and
  // the print page, and may have been left in another folder.
  if (!folder.isEmpty()) rFileDialogSupport::SetInitialFolder(openDialog_, HarnessR(folder));
  QString chosen;
  if (!Choose(openDialog_, chosen)) return;
  // The loop measures the dialog's round trip only: the file is not read.
  Cycles(true, [](int) {});
}

void TdlgCTestHarness::PointsClick() {
  Cycles(true, [](int) { HarnessPoints(); });
}

void TdlgCTestHarness::FacetsClick() {
  Cycles(true, [](int) { HarnessFacets(); });
}

void TdlgCTestHarness::AbortClick() {
  dIzuzDialog::GetGlobal()->Message(rxlt("Not Currently Implemented"), rxlt("Information"),
                                    dIzuzDialog::Information, dIzuzDialog::ButtonsOK);
}

bool TdlgCTestHarness::eventFilter(QObject* watched, QEvent* event) {
  // There is no return here, so the page still gets its own Show event.
  if (watched == renderPage_ && event->type() == QEvent::Show) RenderTabShow();
  if (event->type() == QEvent::MouseButtonRelease)
    for (QLabel* label : statistics_)
      if (watched == label) {
        // A release on any of the three labels does the same as the Points button. Returning true
        // ends the event here, so the label does not see it.
        PointsClick();
        return true;
      }
  return QFrame::eventFilter(watched, event);
}

// --- Import and Export --------------------------------------------------------------

void TdlgCTestHarness::ImportClick() {
  QString chosen;
  if (!Choose(openDialog_, chosen)) return;
  rUri file;
  if (!rFileDialogSupport::HandBack(chosen, file)) return;
  // The component is built in a local pointer and reaches imported_ only after the last step. If
  // anything before that fails, it is dropped and the previous import stays available.
  std::unique_ptr<rSimResource> component(new (std::nothrow) rSimResource);
  if (!component) {
    ErrorBox(rxlt("Unable to create Modulon node"));
    return;
  }
  try {
    component->SetName("Import3DS");
    // The feature is attached to the component's feature tree before it reads the file, and the
    // nodes are evaluated only after the read, when there is geometry to work on.
    auto* feature = new rGeoFeature;
    component->Class()->SetFeatureTree(feature, component.get());
    feature->ReadGeometry(file);  // the feature's file from now on
    component->EvaluateNodeTree(true);
    component->Transform()->SetLocalMatrix(rMatrix());
  } catch (const rMessage& m) {
    // The detail is added only when there is one, so the box shows either "text" or "text:
    // detail".
    rString text = m.GetText();
    if (!m.GetDetail().IsEmpty()) text += ": " + m.GetDetail();
    ErrorBox(text);
    return;
  } catch (const std::exception& e) {
    ErrorBox(rString(e.what()));
    return;
  }
  // The assignment deletes the component of the previous import, so a pointer obtained earlier
  // from GetImportedComponent is no longer valid after this.
  imported_ = std::move(component);
}

void TdlgCTestHarness::CollectWorldGeometry(rSimNode* world, rGeometry& geometry) {
  if (!world) return;
  world->UpdateGraph(false);  // world matrices of what moved since the last redraw
  // The target geometry travels through Walk as an untyped pointer. The cast in the callback has
  // to name the same type as the address passed at the end, rGeometry.
  world->Walk(
      [](rSimNode* node, void* data) {
        rGeoContainer* sets = node->Visualization()->GetGeoContainer();
        // Nodes without a geometry container, such as pure grouping nodes, add nothing.
        if (!sets) return;
        auto* into = static_cast<rGeometry*>(data)->AllocContainer();
        const rMatrix placement = node->Transform()->GetWorldMatrix();
        for (int i = 0; i < sets->Count(); ++i)
          if (const rGeoSet* set = sets->GetSet(i)) {
            // The matrix is applied to a clone. Transforming the node's own set would move the
            // displayed object, and would move it again on the next export.
            rGeoSet* copy = set->Clone();
            copy->Transform(placement);
            into->AddSet(copy, true);
          }
      },
      &geometry);
}

void TdlgCTestHarness::Export3dsClick() {
  rCommander* commander = Commander();
  rSelectionPool* pool = commander ? commander->GetManager().GetSelectionPool() : nullptr;
  auto* selection =
      pool ? dynamic_cast<rSimResourceSelection*>(pool->GetSelectionClass(rSimResourceSelection::ClassID)) : nullptr;
  rSimNode* component = selection ? selection->GetActiveNode() : nullptr;
  // The active node wins; without one the first selected node is taken. This comes before the
  // dialog and before the full layout box is looked at, so a selection is needed for both kinds of
  // export.
  if (!component && selection && selection->Count() > 0) component = selection->GetNode(0);
  if (!component) {
    dIzuzDialog::GetGlobal()->Message(rxlt("Select a Modulon first"), rxlt("Information"), dIzuzDialog::Information,
                                      dIzuzDialog::ButtonsOK);
    return;
  }
  QString chosen;
  if (!Choose(saveDialog_, chosen)) return;
  rUri file;
  if (!rFileDialogSupport::FileUriOf(chosen, file)) return;
  // Opened before any geometry is gathered, so a target that cannot be opened costs no walk over
  // the world. Truncate drops the old content of an existing file.
  std::unique_ptr<rStream> s(file.Open(rUri::Binary | rUri::Write | rUri::Create | rUri::Truncate));
  if (!s || !s->Assert()) return;  // closed again without writing

  rGeometry geometry;
  if (fullLayout_->isChecked()) {
    CollectWorldGeometry(World(), geometry);
  } else if (rGeometry* own = component->Visualization()->GetGeometry()) {
    // No world matrix is applied on this path, unlike in CollectWorldGeometry, so the component is
    // written as its own geometry describes it. A component without geometry leaves the local
    // geometry empty.
    geometry.ShareFrom(*own);
  }
  // The error text is fetched while the stream is still open.
  if (!rGeoReader::WriteGeo(s.get(), &geometry)) ErrorBox(s->GetErrorText());
  s->Close();
}

rString TdlgCTestHarness::SceneName(const rString& name) {
  rString clean;
  // "Red #2" becomes "Red2". The material definitions and the polygon section both use this
  // function, so a reference matches its definition.
  for (char c : std::string(name.c_str()))
    if (c != ' ' && c != '#' && c != '*' && c != '%' && c != '\t' && c != '\n' && c != '\r') clean += c;
  return clean;
}

TdlgCTestHarness::SceneCamera TdlgCTestHarness::CameraOf(TCGraphicsFrame& frame) {
  SceneCamera camera;
  rDsgCamera& view = frame.GetCamera();
  camera.eye = view.GetViewMatrix().GetPosition();
  camera.target = frame.GetWindowData().GetLookAt();
  camera.fieldOfView = view.GetFieldOfView();
  camera.aspect = view.GetAspect();
  camera.nearDistance = view.GetNear();
  return camera;
}

// The sections depend on their order: camera and global settings, then the materials, then the
// vertices, and last the polygons, which name a material and refer to vertices by number.
void TdlgCTestHarness::WriteScene(rStream& out, const rGeometry& geometry, const SceneCamera& camera) {
  const rGeoContainer* sets = geometry.GetContainer();
  std::vector<const rPolyMesh*> meshes;
  // Sets of other kinds than rPolyMesh are left out, and a geometry without a container counts as
  // empty.
  for (int i = 0; sets && i < sets->Count(); ++i)
    if (auto* mesh = dynamic_cast<const rPolyMesh*>(sets->GetSet(i))) meshes.push_back(mesh);
  if (meshes.empty()) return;

  out << "background 0.0 0.0 0.0\n";
  out << "lookat ";
  SceneNumbers(out, camera.eye);
  out << "   ";
  SceneNumbers(out, camera.target);
  out << "  0.0 0.0 1.0\n";
  out << "persp " << camera.fieldOfView << " " << camera.aspect << " " << camera.nearDistance << " 0\n";
  out << "resolution 512 512 4\n" << "trace 3 3 5\n" << "global\t50000\t100\t.05\t200\t.1\t.05\t10\n";

  // One mesh of all: a polygon without a material of its own takes its
  // mesh's.
  rPolyMesh merged;
  for (const rPolyMesh* mesh : meshes) {
    // Maps each point of this mesh to its copy, so polygons that shared a point still share it
    // after merging. The map starts empty for each mesh, so points of different meshes stay
    // separate even at the same position: two cubes of 8 points give 16.
    std::unordered_map<const rPolyPoint*, rPolyPoint*> copies;
    for (const rPolyPoint* p : mesh->Points()) copies[p] = merged.AddPoint(p->position);
    for (const rPolygon* polygon : mesh->Polygons()) {
      rPolygon* copy = merged.NewPolygon();
      // The lookup relies on every vertex using a point from its own mesh's list; a point outside
      // it would yield a null copy.
      for (const rVertex* v : polygon->Vertices()) copy->AddVertex(copies[v->GetPoint()]);
      copy->SetMaterial(polygon->GetMaterial() ? polygon->GetMaterial() : mesh->GetMaterial());
    }
  }

  std::vector<const rMaterial*> materials;
  for (const rPolygon* polygon : merged.Polygons()) {
    const rMaterial* m = polygon->GetMaterial();
    // Compared by address and kept in order of first use, so each material object is defined once.
    // Polygons without any material are skipped.
    if (m && std::find(materials.begin(), materials.end(), m) == materials.end()) materials.push_back(m);
  }
  for (const rMaterial* m : materials) {
    const float* ambient = m->GetAmbient();
    const float* diffuse = m->GetDiffuse();
    out << "material " << SceneName(m->GetName()).c_str() << "\n";
    // Ambient is written at a tenth of its value, so 0.5 becomes 0.05, while diffuse is written
    // unscaled.
    out << "r_amb " << double(ambient[0]) * 0.1 << " " << double(ambient[1]) * 0.1 << " " << double(ambient[2]) * 0.1
        << "\n";
    out << "r_diff " << double(diffuse[0]) << " " << double(diffuse[1]) << " " << double(diffuse[2]) << "\n";
    out << "\n";
  }
  out << "\n";

  // Both calls must come before the vertices are written: the polygon lines need the final
  // triangles, and their numbers need the indices that follow the order of the point list.
  merged.Triangulate();
  merged.RenumberPoints();
  out << "# this adds vertices to the scene\n";
  for (const rPolyPoint* p : merged.Points()) {
    out << "vertex ";
    SceneNumbers(out, p->position);
    out << "\n";
  }
  out << "\n";

  const rMaterial* previous = nullptr;
  for (const rPolygon* polygon : merged.Polygons()) {
    const rMaterial* m = polygon->GetMaterial();
    // A material line is written only when the material changes: A, A, B gives two lines. A
    // polygon without one writes none but still resets previous, so A, none, A names A again
    // afterwards.
    if (m != previous && m) out << "material " << SceneName(m->GetName()).c_str() << "\n";
    previous = m;
    out << "poly ";
    // Vertices count from 1 in the file and from 0 in the mesh. A triangle with the indices 0, 2,
    // 1 becomes "poly 1 0 0 3 0 0 2 0 0".
    for (const rVertex* v : polygon->Vertices()) out << v->GetPoint()->index + 1 << " 0 0 ";
    out << "\n";
  }
}

void TdlgCTestHarness::ExportSceneClick() {
  QString chosen;
  if (!Choose(saveDialog_, chosen)) return;
  rUri file;
  if (!rFileDialogSupport::FileUriOf(chosen, file)) return;
  rGeometry geometry;
  CollectWorldGeometry(World(), geometry);
  SceneCamera camera;
  // Without a view the camera keeps its defaults, but they do not reach the file: World() is null
  // as well, the geometry stays empty and WriteScene returns before its first line.
  if (graphicsFrame_) camera = CameraOf(*graphicsFrame_);
  std::unique_ptr<rStream> s(file.Open(rUri::Write | rUri::Create | rUri::Truncate));
  if (!s || !s->Assert()) return;
  WriteScene(*s, geometry, camera);
  s->Close();
  // Checked after Close, so that an error raised while closing is reported too.
  if (s->GetError() != rStream::NoError) ErrorBox(s->GetErrorText());
}

// --- Print and Render ---------------------------------------------------------------

void TdlgCTestHarness::PrintClick() {
  const int x = HarnessNumber(xSize_);
  const int y = HarnessNumber(ySize_);
  // Both limits are allowed values. A field that holds no whole number reads as 0 and is refused
  // by the lower limit.
  if (x < 1 || x > kMaxPrintSize || y < 1 || y > kMaxPrintSize) {
    ErrorBox(rxlt("The size must be between 1 and %1 pixels.", std::to_string(kMaxPrintSize).c_str()));
    return;
  }
  QString chosen;
  Choose(openDialog_, chosen);  // nothing is printed
}

void TdlgCTestHarness::RenderTabShow() {
  if (!graphicsFrame_) return;
  // Panel and traverser are tested separately, since either may be absent; the widgets that depend
  // on a missing one keep what they showed before.
  if (rOpenGLPanel* panel = graphicsFrame_->GetPanel()) {
    const rOpenGLPanel::Settings& s = panel->GetSettings();
    const int bits[4] = {s.colorBits, s.depthBits, s.stencilBits, s.accumBits};
    for (int i = 0; i < 4; ++i) planes_[i]->setText(QString::number(bits[i]));
  }
  if (rOpenGLTraverser* t = graphicsFrame_->GetTraverser()) shadows_->setChecked(t->shadows != 0);
}

void TdlgCTestHarness::ShadowsClick() {
  if (!graphicsFrame_) return;
  if (rOpenGLTraverser* t = graphicsFrame_->GetTraverser()) t->shadows = shadows_->isChecked() ? 1 : 0;
  // The flag only takes effect when the scene is drawn, hence the full redraw.
  graphicsFrame_->RenderFull();
}

void TdlgCTestHarness::WireframeClick() {
  if (!graphicsFrame_) return;
  // The main window's own shading item, so its menu shows the mode too.
  const char* item = wireframe_->isChecked() ? "ShadingWireframe" : "Smooth1";
  if (TFormMain* main = FindMainWindow(graphicsFrame_->window()))
    if (auto* action = main->findChild<QAction*>(item)) {
      action->trigger();
      // Once the menu item has been triggered, the direct mode change below must not run as well.
      // That part serves views without a main window or without such an item.
      return;
    }
  if (rOpenGLTraverser* t = graphicsFrame_->GetTraverser()) {
    t->SetShadingMode(wireframe_->isChecked() ? 1 : 64);
    t->SetEdgeMode(wireframe_->isChecked() ? 1 : 0);
  }
  graphicsFrame_->RenderFull();
}

// --- Misc and Save Component --------------------------------------------------------

void TdlgCTestHarness::ExtrudeClick() {
  rCommander* commander = Commander();
  if (!commander) return;
  rMyCommand& foo = FooCommand();
  // Compared by address, so repeated clicks register the command once per manager, while a view
  // with another manager gets its own registration.
  if (commander->GetCommand("FooCommand") != &foo) commander->RegisterCommand("FooCommand", &foo);
  commander->Execute(rString("FooCommand"));  // execution type 0, no argument
}

void TdlgCTestHarness::BrowseComponentClick() {
  QString chosen;
  // A cancelled dialog leaves the typed name as it was.
  if (Choose(openDialog_, chosen)) componentFile_->setText(chosen);
}

void TdlgCTestHarness::ReadSaveClick() {
  rCommander* commander = Commander();
  if (!commander) return;
  const QString path = componentFile_->text();
  // Tested before the loop, because each cycle starts with simClearWorld: without an existing file
  // the current world is left alone.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  rUri file;
  if (!rFileDialogSupport::FileUriOf(path, file)) return;
  rCommandManager& manager = commander->GetManager();
  // Capturing by reference works because Cycles finishes all steps before it returns.
  Cycles(false, [&](int) {
    commander->Execute(rString("simClearWorld"));
    FireCommand(manager, "simLoadLayoutToPos", 0, new rTEventParam2<const rUri&, const rVector&>(file, rVector(0.0)));
    // Saves to the file that was just loaded, so each cycle reads what the one before wrote and a
    // difference from one round trip carries on into the next. The original content of the file is
    // replaced.
    FireCommand(manager, "simSaveLayout", 3, new rTEventParam2<const rUri&, bool>(file, false));
  });
}
