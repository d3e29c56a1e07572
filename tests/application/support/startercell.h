#pragma once
// The real main window on a real display, on the settings a first start
// makes, with the starter catalogue installed into the user's component
// folder as scripts/run installs it, and what a user does with it: the
// catalogue's starter folder opened, entries dragged onto screen points of
// the 3D view, tool buttons clicked, the view fitted. Only the program's own
// windows are driven; the helpers that look (screen points of world points,
// interface sections) never change anything.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QWheelEvent>
#include <QScrollArea>
#include <QLineEdit>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "catalogue/ruridragobject.h"
#include "catalogue/unitbrowser.h"
#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rmatrix.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "rt/rtstore.h"
#include "scene/rframe.h"
#include "scene/rtransforms.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsiminterfacesection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rparameterinfo.h"
#include "startup/rqthooks.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitcredits.h"
#include "toolwindows/unitdynabar.h"
#include "userfolders.h"
#include "view3d/rcgraphicsframe.h"

namespace zsapptest {

class StarterCellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQtHooks();
    for (const char* key : Keys()) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    previousBox_ = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    folders_.emplace(tmp.Path());
    const std::filesystem::path shipped(ZS_STARTER_DIR);
    InstallMissing(shipped / "Moxel", folders_->Components() / "Moxel");
    std::filesystem::copy_file(shipped / "moxel.map", folders_->Components() / "moxel.map");
    InstallMissing(shipped / "Materials", tmp.Path() / "prog" / "Materials");
    std::filesystem::create_directories(tmp.Path() / "prog" / "bin");
    rEnvironment::SetValue(
        rEnvironment::GetGlobal(), "Moxel.SystemMaterialUri",
        rStoreString(rUri::FromLocalPath((tmp.Path() / "prog" / "Materials" / "SystemMaterials.3ds").string().c_str())
                         .GetString()),
        1);
    previousCredits_ = TFormCredits::DefaultRunModal();
    TFormCredits::DefaultRunModal() = [](TFormCredits& f) {
      f.ButtonOkClick();
      return f.Result();
    };
    // The program's own product settings beside it, as it is shipped: no
    // product named on the command line.
    std::filesystem::copy_file(shipped.parent_path() / "bin" / "Zemostudio.ini",
                               tmp.Path() / "prog" / "bin" / "Zemostudio.ini");
    const QStringList args = Arguments();
    w = std::make_unique<TFormMain>(
        nullptr, new rParameterInfo(nullptr, args, rString((tmp.Path() / "prog" / "bin" / "Zemostudio").c_str())));
    w->resize(1400, 900);
    w->showMaximized();
    ASSERT_TRUE(WaitUntilDrawn(*w, false));
    browser = qobject_cast<TFormBrowser*>(GetFormByName("FormBrowser"));
    ASSERT_NE(browser, nullptr);
    panel = w->GetGraphicsFrame()->GetPanel();
    manager = &w->GetCommandManager()->GetManager();
    sim = w->GetSimContext();
    QObject::connect(w->GetCommandManager(), &rCommander::OnWarning, w.get(),
                     [this] { warnings.push_back(QString::fromUtf8(w->GetCommandManager()->Warning().c_str())); });
    QObject::connect(w->GetCommandManager(), &rCommander::OnMessage, w.get(),
                     [this] { messages.push_back(QString::fromUtf8(w->GetCommandManager()->Message().c_str())); });
  }
  void TearDown() override {
    if (sim) sim->SetRunning(false);
    if (manager) manager->Abort(true);
    w.reset();
    ClearFormSlot("FormBrowser");
    TFormCredits::DefaultRunModal() = previousCredits_;
    dIzuzDialog::SetGlobal(previousBox_ == &dLogDialog::Default() ? nullptr : previousBox_);
    for (const char* key : Keys()) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
    folders_.reset();
    RemoveQtHooks();
  }

  // The program's command line: by default none but its name, so the
  // product settings shipped beside it serve.
  virtual QStringList Arguments() { return {"Zemostudio"}; }

  // Whether the window shows the field at its middle (not a widget over
  // it, nor the field cut off by the widgets it lies in).
  static bool Shown(QWidget* field) { return field->visibleRegion().contains(field->rect().center()); }
  // A field in a scrolling area is brought into view with the mouse wheel
  // over the area, as a user scrolls to it.
  static void BringIntoView(QWidget* field) {
    QScrollArea* area = nullptr;
    for (QWidget* p = field->parentWidget(); p && !area; p = p->parentWidget())
      area = qobject_cast<QScrollArea*>(p);
    for (int notch = 0; area && notch < 20 && !Shown(field); ++notch) {
      QWidget* port = area->viewport();
      const int below = field->mapTo(port, field->rect().center()).y() > port->height() / 2 ? -120 : 120;
      const QPoint middle(port->width() / 2, port->height() / 2);
      QWheelEvent wheel(QPointF(middle), QPointF(port->mapToGlobal(middle)), QPoint(), QPoint(0, below),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(port, &wheel);
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(Shown(field)) << field->objectName().toStdString() << " is not shown where the user could click it";
  }
  // Clicks the field where it shows, selects its text and types text and
  // Return into the widget that has the keyboard, as a user types a value.
  void Type(QLineEdit* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());
    ASSERT_NO_FATAL_FAILURE(BringIntoView(field));
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Keyboard() == field; }, 2000))
        << "the click did not give the field the keyboard";
    QTest::keyClick(Keyboard(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Keyboard(), text);
    QTest::keyClick(Keyboard(), Qt::Key_Return);
  }
  TFormDynaBar* Bar() { return qobject_cast<TFormDynaBar*>(GetFormByName("FormDynaBar")); }
  QLineEdit* BarField(const char* name) { return Bar() ? Bar()->findChild<QLineEdit*>(name) : nullptr; }
  rSimWorld* World() { return sim->Simulation.GetWorld(); }
  // The user's component folder, where the starter is installed.
  std::filesystem::path ComponentFolder() const { return folders_->Components(); }

  // The starter folder under "Local Components", selected in the catalogue.
  void OpenStarterFolder() {
    QTreeWidget* tree = browser->GetTree();
    ASSERT_GE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* local = tree->topLevelItem(0);
    EXPECT_EQ(local->text(0), "Local Components");
    QTreeWidgetItem* starter = nullptr;
    for (int i = 0; i < local->childCount(); ++i)
      if (local->child(i)->text(0) == "Starter") starter = local->child(i);
    ASSERT_NE(starter, nullptr) << "no Starter folder under Local Components";
    tree->setCurrentItem(starter);
  }
  int Row(const char* name) {
    QStandardItemModel* model = browser->GetListModel();
    for (int r = 0; r < model->rowCount(); ++r)
      if (model->item(r, 0)->text() == name) return r;
    return -1;
  }
  // The label the view shows over an interface while an entry is dragged
  // over it; empty when none shows.
  QString DropLabel() {
    auto* label = panel->findChild<QLabel*>("LabelDropInterface");
    return label && label->isVisible() ? label->text() : QString();
  }
  // Drags the catalogue entry from the list into the view along a short way
  // that ends at the panel point, and drops it there, as the list's drag and
  // the view's drop do it. Answers the interface label the view showed over
  // the drop point just before the release.
  QString DragEntry(const char* name, QPoint at, const std::function<void()>& beforeDrop = {}) {
    const int row = Row(name);
    EXPECT_GE(row, 0) << name;
    if (row < 0 || !browser->SelectEntryRow(row)) return QString();
    std::unique_ptr<QMimeData> data(browser->lvCatalogueStartDrag());
    EXPECT_NE(dynamic_cast<rUriDragObject*>(data.get()), nullptr);
    const QPoint start = at + QPoint(-120, -80);
    QDragEnterEvent enter(start, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    EXPECT_TRUE(enter.isAccepted()) << name;
    for (int i = 1; i <= 8; ++i) {
      QDragMoveEvent move(start + (at - start) * i / 8, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(panel, &move);
    }
    const QString shown = DropLabel();
    if (beforeDrop) beforeDrop();
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &drop);
    EXPECT_TRUE(drop.isAccepted()) << name;
    return shown;
  }
  // Every component of the world, also those hung under others.
  void AllComponents(rSimNode* node, std::vector<rSimNode*>& out) {
    for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
      if (dynamic_cast<rSimResource*>(c)) out.push_back(c);
      AllComponents(c, out);
    }
  }
  std::vector<rSimNode*> AllComponents() {
    std::vector<rSimNode*> all;
    AllComponents(World(), all);
    return all;
  }
  // Drops the entry at the panel point; answers what landed.
  rSimResource* DropAt(const char* entry, QPoint at, QString* label = nullptr,
                       const std::function<void()>& beforeDrop = {}) {
    World()->UpdateGraph(false);
    const std::vector<rSimNode*> before = AllComponents();
    const QString shown = DragEntry(entry, at, beforeDrop);
    if (label) *label = shown;
    for (rSimNode* n : AllComponents())
      if (std::find(before.begin(), before.end(), n) == before.end()) return dynamic_cast<rSimResource*>(n);
    ADD_FAILURE() << "nothing landed for " << entry;
    return nullptr;
  }
  // The widget of the main window that has the keyboard (whether or not
  // the window is the display's active one: tests running beside this one
  // on the same display take turns at that).
  QWidget* Keyboard() { return w->focusWidget(); }
  // Escape ends placing (plug-and-play) as a user ends it: the key goes to
  // whichever widget has the keyboard (the view after a drop, a field
  // after a typed value).
  void EndPlacing() {
    QWidget* keys = Keyboard();
    EXPECT_NE(keys, nullptr) << "no widget has the keyboard";
    QTest::keyClick(keys ? keys : panel, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager->GetStackDepth() == 0; }, 5000));
    if (manager->GetStackDepth() > 0) manager->Abort(true);
  }
  // View > Fill.
  void Fill() {
    QAction* fill = w->findChild<QAction*>("ActionViewFill");
    ASSERT_NE(fill, nullptr);
    fill->trigger();
  }
  QPoint Screen(const rVector& p) {
    double x = -1, y = -1;
    EXPECT_TRUE(w->GetGraphicsFrame()->GetWindowData().WorldToWindow(p, x, y));
    return QPoint(int(std::lround(x)), int(std::lround(y)));
  }
  static rSimInterfaceSection* Section(rSimNode* c, const char* interface) {
    auto* i = dynamic_cast<rSimInterface*>(c->FindFunctionality(interface));
    return i && i->SectionCount() > 0 ? i->GetSection(0) : nullptr;
  }
  static rVector SectionAt(rSimInterfaceSection* s) {
    return (s->GetInterface()->GetNode()->Transform()->GetWorldMatrix() * s->GetFrame()->GetMatrix()).GetP();
  }
  static rVector At(rSimNode* n) { return n->Transform()->GetWorldMatrix().GetP(); }
  QString Status() {
    auto* status = w->findChild<QLabel*>("LabelStatus");
    return status ? status->text() : QString();
  }
  // Clicks the tab of the tabbed panel that carries text.
  void ClickTab(const char* text) {
    for (QTabBar* bar : w->findChildren<QTabBar*>())
      for (int i = 0; i < bar->count(); ++i)
        if (bar->isVisible() && bar->tabText(i).remove('&') == text) {
          QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
          return;
        }
    ADD_FAILURE() << "no tab " << text;
  }
  QString Shot(const QString& name) {
    w->RequestRender(false);
    EXPECT_TRUE(WaitForFrame(panel));
    const QString path = Screenshot(w.get(), name);
    EXPECT_FALSE(path.isEmpty());
    return path;
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> w;
  TFormBrowser* browser = nullptr;
  rOpenGLPanel* panel = nullptr;
  rCommandManager* manager = nullptr;
  rSimContext* sim = nullptr;
  std::vector<QString> warnings;
  std::vector<QString> messages;

 private:
  // Every key a first start writes, and those a road changes: cleared before
  // and after, so the window starts as on a fresh install.
  static std::vector<const char*> Keys() {
    return {"Moxel.RootUri",           "Moxel.BitmapUri",     "Moxel.SystemMaterialUri",
            "Moxel.LegacyMaterialUri", "Moxel.MaterialUri",   "Moxel.MyComponents",
            "Moxel.MyLayouts",         "Moxel.MyDocuments",   "Moxel.List",
            "Moxel.RootList",          "Moxel.RootNames",     "Moxel.ComponentMap",
            "Moxel.LocalMap",          "Application.Docking", "Application.NoRebuildMoxel",
            "L10n.Language",           "Scene.Lights"};
  }
  static void InstallMissing(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(from)) {
      if (!e.is_regular_file()) continue;
      const std::filesystem::path target = to / std::filesystem::relative(e.path(), from);
      std::filesystem::create_directories(target.parent_path());
      if (!std::filesystem::exists(target)) std::filesystem::copy_file(e.path(), target);
    }
  }

  std::optional<UserFolders> folders_;
  dIzuzDialog* previousBox_ = nullptr;
  std::function<int(TFormCredits&)> previousCredits_;
};

}  // namespace zsapptest
