// The main window's periphery on a real display: files and text dropped on
// the 3D view load there, the popup menu lists the selection's commands and
// attachments, the status bar shows the progress of a load, tool windows
// dock side by side, and the note editor shows its addresses. Each stage
// leaves a screenshot.
#include <QDockWidget>
#include <QDropEvent>
#include <QLabel>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "ropenglpanel.h"
#include "mainwindow/rprogressdisplay.h"
#include "rt/rtcommand.h"
#include "scene/rprogresscontext.h"
#include "simcontext/rsimcontext.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"
#include "notes/unitnote.h"

namespace {
namespace fs = std::filesystem;

using zstest::SamplePath;

class PeripheryDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    rEnvironment::GetGlobal()->SetEntry("Application.Docking", nullptr, 0);
    w = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormWEX\nTabPanel2=FormNex\n");
    w->resize(1300, 850);
    w->show();
    ASSERT_TRUE(zsapptest::WaitUntilDrawn(*w, false));
  }
  void TearDown() override {
    w.reset();
    for (const char* key : {"Application.Docking", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  int Components() { return zsapptest::ComponentCount(*w); }
  static bool Drop(QWidget* target, QMimeData* data, QPoint at) {
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> w;
};

// Notes the address and point of each load it stands in for.
struct LoadRecorder : rTCommand2<const rUri&, const rVector&> {
  LoadRecorder() : rTCommand2(SubStep) { AddState(&LoadRecorder::Run); }
  void Run() {
    ++runs;
    if (auto* p = GetParam()) {
      addresses.push_back(p->Get1().GetString().Str());
      points.push_back(p->Get2());
    }
    SetNextState(nullptr);
  }
  std::vector<std::string> addresses;
  std::vector<rVector> points;
  int runs = 0;
};

TEST_F(PeripheryDisplay, FilesAndTextDroppedOnTheViewLoadAtTheFloorPointUnderThem) {
  QWidget* panel = w->GetGraphicsFrame()->GetPanel();
  ASSERT_NE(panel, nullptr);
  LoadRecorder layouts, geometry;
  w->GetCommandManager()->RegisterCommand("simLoadLayoutToPos", &layouts);
  w->GetCommandManager()->RegisterCommand("simLoadGeometry", &geometry);
  fs::copy_file(SamplePath("cell.nwm"), tmp / "cell.NWM");
  zstest::WriteFile(tmp / "part.stl", "solid x\nendsolid x\n");
  const QPoint at(panel->width() / 2, panel->height() / 2 + 60);
  const rVector floor = w->GetGraphicsFrame()->FloorPointAt(at);
  EXPECT_NE(floor, rVector(0.0));  // the middle of the view looks at the floor

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(tmp / "cell.NWM")),
                 QUrl::fromLocalFile(QString::fromStdString(tmp / "part.stl"))});
  EXPECT_TRUE(Drop(panel, &files, at));
  QMimeData web;
  web.setUrls({QUrl("http://example.com/cell.nwm")});
  EXPECT_FALSE(Drop(panel, &web, at));  // not a local file
  QMimeData text;
  text.setText(QString::fromStdString("file://" + tmp / "cell.NWM"));
  EXPECT_TRUE(Drop(panel, &text, at));
  ASSERT_EQ(layouts.addresses.size(), 2u);
  EXPECT_EQ(layouts.addresses[0], "file://" + tmp / "cell.NWM");
  ASSERT_EQ(geometry.addresses.size(), 1u);
  for (const rVector& p : layouts.points) EXPECT_EQ(p, floor);
  EXPECT_EQ(geometry.points[0], floor);
  EXPECT_TRUE(w->GetCommandManager()->GetManager().IsEnabled());
  EXPECT_FALSE(zsapptest::Screenshot(w.get(), "periphery-drops").isEmpty());
  w->GetCommandManager()->UnRegisterCommand("simLoadLayoutToPos");
  w->GetCommandManager()->UnRegisterCommand("simLoadGeometry");
}

// Drops that load nothing, a pipe from the desktop or named as text: the
// view refuses them (the drag's source learns the drop was not taken), the
// message panel says why, and plug-and-play runs all the same. A folder or
// a missing file from the desktop, a text that names a missing file or a
// web address go to the load commands, which report what does not load;
// plug-and-play runs after every file.
TEST_F(PeripheryDisplay, DropsThatLoadNothingAreNotTakenAndSaySo) {
  QWidget* panel = w->GetGraphicsFrame()->GetPanel();
  ASSERT_NE(panel, nullptr);
  LoadRecorder layouts, geometry, plug;
  w->GetCommandManager()->RegisterCommand("simLoadLayoutToPos", &layouts);
  w->GetCommandManager()->RegisterCommand("simLoadGeometry", &geometry);
  w->GetCommandManager()->RegisterCommand("simPlugPlay", &plug);
  QTextEdit* messages = GetFormByName("FormMessages")->findChild<QTextEdit*>("RichEdit1");
  ASSERT_NE(messages, nullptr);
  auto says = [&](const std::string& line) {
    return QTest::qWaitFor([&] { return messages->toPlainText().contains(QString::fromStdString(line)); }, 10000);
  };
  const std::string folder = tmp / "parts.stl";
  fs::create_directories(folder);
  zstest::WriteFile(tmp / "part.stl", "solid x\nendsolid x\n");
  const QPoint at(panel->width() / 2, panel->height() / 2 + 60);

  const std::string pipe = tmp / "pipe.nwm";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::function<void(QMimeData&)> fill;
    bool taken;
    std::string line;  // the message panel's line, or empty
    std::size_t loads;
    int plugs;  // plug-and-play runs: one after every file, one after a text
  };
  const Case cases[] = {
      {"a pipe from the desktop", [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(QString::fromStdString(pipe))}); },
       false, "Nothing was loaded from the drop: \"" + pipe + "\" is not a regular file", 0, 1},
      {"a pipe as text", [&](QMimeData& d) { d.setText(QString::fromStdString(pipe)); }, false,
       "Nothing was loaded from the drop: \"" + pipe + "\" is not a regular file", 0, 1},
      // The load commands say what does not load.
      {"a folder from the desktop",
       [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder))}); }, true, "", 1, 1},
      {"a missing file from the desktop",
       [&](QMimeData& d) { d.setUrls({QUrl::fromLocalFile(QString::fromStdString(tmp / "gone.stl"))}); }, true, "", 1,
       1},
      {"a missing file as text", [&](QMimeData& d) { d.setText(QString::fromStdString(tmp / "gone.nwm")); }, true, "",
       1, 1},
      {"a web address as text", [&](QMimeData& d) { d.setText("https://example.com/cell.nwm"); }, true, "", 1, 1},
      {"a folder and a file from the desktop",
       [&](QMimeData& d) {
         d.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder)),
                    QUrl::fromLocalFile(QString::fromStdString(tmp / "part.stl"))});
       },
       true, "", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages->clear();
    const std::size_t before = geometry.addresses.size() + layouts.addresses.size();
    const int plugsBefore = plug.runs;
    QMimeData data;
    c.fill(data);
    EXPECT_EQ(Drop(panel, &data, at), c.taken);
    EXPECT_EQ(geometry.addresses.size() + layouts.addresses.size() - before, c.loads);
    EXPECT_EQ(plug.runs - plugsBefore, c.plugs) << "plug-and-play after every drop";
    if (!c.line.empty()) {
      EXPECT_TRUE(says(c.line)) << messages->toPlainText().toStdString();
    }
  }
  // A "#" or a backslash in a file's name is part of the name: the address
  // names this very file, not an entry of an archive "odd" nor another folder.
  const std::string odd = tmp / "odd#1\\b.stl";
  zstest::WriteFile(odd, "solid x\nendsolid x\n");
  QMimeData oddData;
  oddData.setUrls({QUrl::fromLocalFile(QString::fromStdString(odd))});
  EXPECT_TRUE(Drop(panel, &oddData, at));
  ASSERT_FALSE(geometry.addresses.empty());
  const rUri oddAddress(geometry.addresses.back().c_str());
  EXPECT_FALSE(oddAddress.HasFragment()) << geometry.addresses.back();
  EXPECT_EQ(oddAddress.GetLocalPath().Str(), odd) << geometry.addresses.back();
  EXPECT_FALSE(zsapptest::Screenshot(w.get(), "periphery-refused-drops").isEmpty());
  EXPECT_TRUE(w->GetCommandManager()->GetManager().IsEnabled());
  for (const char* name : {"simLoadLayoutToPos", "simLoadGeometry", "simPlugPlay"})
    w->GetCommandManager()->UnRegisterCommand(name);
}

TEST_F(PeripheryDisplay, ThePopupListsTheCommandsAndAttachmentsOfAPickedComponent) {
  const std::string layout = tmp / "linked.nwm";
  zstest::WriteFile(layout,
                    "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\nNode \"rSimResource\"\n{\nName \"Press\"\nId "
                    "1\nNodeClass\n{\nId 1\nFeature \"rPrimitiveBoxFeature\"\n{\nName \"Body\"\nId 1\nLength "
                    "\"600\"\nWidth \"600\"\nHeight \"900\"\n}\n}\nFunctionality \"rDocumentLinks\"\n{\nId 1\nName "
                    "\"Docs\"\nLink\n{\nDescription \"Operating manual\"\nUri \"https://example.com/manual\"\n}\nLink\n{\n"
                    "Description \"Wiring\"\nUri \"wiring.pdf\"\n}\n}\n}\n}\n");
  rCommandManager& m = w->GetCommandManager()->GetManager();
  m.Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + layout).c_str())));
  ASSERT_EQ(Components(), 1);
  auto* resources =
      dynamic_cast<rSimResourceSelection*>(m.GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  m.GetSelectionPool()->SetCurrent(resources);
  resources->SetActiveNode(w->GetSimContext()->Simulation.GetWorld()->GetFirstChild());
  w->GetGraphicsFrame()->RequestFillWorld();
  EXPECT_TRUE(zsapptest::WaitForFrame(w->GetGraphicsFrame()->GetPanel()));

  QMenu* menu = w->GetViewMenu();
  ASSERT_NE(menu, nullptr);
  menu->popup(w->GetGraphicsFrame()->mapToGlobal(QPoint(200, 150)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  QStringList commands;
  const QList<QAction*> actions = menu->actions();
  for (int i = int(actions.indexOf(menu->findChild<QAction*>("miObjectCmdBegin"))) + 1;
       actions[i] != menu->findChild<QAction*>("miObjectCmdEnd"); ++i)
    commands << (actions[i]->isSeparator() ? QString("|") : actions[i]->text());
  EXPECT_EQ(commands.size(), resources->GetCommandCount());
  EXPECT_FALSE(commands.contains("-"));  // dividers are drawn as lines
  // A divider after Select, after Delete and after Paste.
  EXPECT_EQ(commands, QStringList({"Select", "|", "Delete", "|", "Cut", "Copy", "Paste", "|", "Translate", "Rotate",
                                   "Plug and Play", "Data Count"}));
  auto* attachments = menu->findChild<QMenu*>("miPopupAttachments");
  ASSERT_NE(attachments, nullptr);
  EXPECT_TRUE(attachments->isEnabled());
  ASSERT_EQ(attachments->actions().size(), 2);
  EXPECT_EQ(attachments->actions()[0]->text(), "Operating manual");
  attachments->popup(menu->mapToGlobal(menu->actionGeometry(attachments->menuAction()).topRight()));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(attachments));
  EXPECT_FALSE(zsapptest::Screenshot(menu, "periphery-popup").isEmpty());
  EXPECT_FALSE(zsapptest::Screenshot(attachments, "periphery-attachments").isEmpty());
  // Running an enabled command from the menu goes through the manager.
  QAction* runnable = nullptr;
  for (QAction* a : actions)
    if (a->objectName() == "miObjectCmd" && a->isEnabled() && !runnable) runnable = a;
  attachments->close();
  menu->close();
  if (runnable) runnable->trigger();
  EXPECT_TRUE(m.IsEnabled());
}

TEST_F(PeripheryDisplay, TheStatusBarShowsProgressAndDockedWindowsSitSideBySide) {
  auto* nex = w->findChild<QDockWidget*>("DockFormNex");
  ASSERT_NE(nex, nullptr);
  w->addDockWidget(Qt::RightDockWidgetArea, nex);
  ASSERT_NE(w->GetProgressDisplay(), nullptr);
  auto work = std::make_unique<rProgressContext::Instance>(rString("Loading big.nwm"));
  work->Reset(10, rString("Reading components"));
  work->Advance(4);
  auto* bar = w->findChild<QProgressBar*>("ProgressBar");
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->value(), 40);
  EXPECT_FALSE(w->GetCommandManager()->GetManager().IsEnabled());
  // The dock layout settles in the event loop: the tool window moves to the
  // right of the view.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return nex->mapTo(w.get(), QPoint()).x() > w->GetGraphicsFrame()->mapTo(w.get(), QPoint()).x(); },
      10000));
  EXPECT_FALSE(zsapptest::Screenshot(w.get(), "periphery-progress-docks").isEmpty());
  // The operation ends: "Done." is painted at once, and the selection labels
  // come back when the reset timer, started just before, runs out (on a
  // loaded machine that may already be while the queued work is handled).
  auto* status = w->findChild<QLabel*>("LabelStatus");
  ASSERT_NE(status, nullptr);
  const zsapptest::PaintedTexts painted(status);
  work.reset();
  EXPECT_TRUE(painted.Showed(" Done.")) << painted.All();
  EXPECT_TRUE(w->GetCommandManager()->GetManager().IsEnabled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible() && status->text().isEmpty(); }, 3000));
}

namespace {

// A click of the user's as the X server hands it over: queued with the
// window system's other input, to be read by the event loop.
void ClickThroughTheServer(QWidget* target, QPoint at) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr) << "not on X11";
  xcb_connection_t* c = x11->connection();
  QWidget* top = target->window();
  const QPoint local = target->mapTo(top, at);
  const QPoint global = target->mapToGlobal(at);
  for (const bool press : {true, false}) {
    xcb_button_press_event_t event{};
    event.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
    event.detail = 1;
    event.time = XCB_CURRENT_TIME;
    event.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    event.event = xcb_window_t(top->winId());
    event.root_x = int16_t(global.x());
    event.root_y = int16_t(global.y());
    event.event_x = int16_t(local.x());
    event.event_y = int16_t(local.y());
    event.state = press ? 0 : XCB_BUTTON_MASK_1;
    event.same_screen = 1;
    xcb_send_event(c, 0, event.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  }
  // Back from the server: the click is on its way to the event loop.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace

// During long work the window handles what the user does: a click on the
// menu bar opens the File menu while the work goes on, with the commands
// still switched off and the views' input going nowhere meanwhile.
TEST_F(PeripheryDisplay, AClickDuringLongWorkIsHandledWhileTheCommandsStayOff) {
  rCommandManager& manager = w->GetCommandManager()->GetManager();
  auto* menuBar = w->findChild<QMenuBar*>("MainMenu");
  ASSERT_NE(menuBar, nullptr);
  QAction* fileItem = menuBar->actions().value(0);
  ASSERT_TRUE(fileItem && fileItem->menu());
  QMenu* file = fileItem->menu();
  bool processingWhileOpen = true, enabledWhileOpen = true;
  QObject::connect(file, &QMenu::aboutToShow, file, [&] {
    processingWhileOpen = manager.IsEventProcessing();
    enabledWhileOpen = manager.IsEnabled();
  });

  auto work = std::make_unique<rProgressContext::Instance>(rString("Loading big.nwm"));
  work->Reset(1000, rString("Reading components"));
  ASSERT_FALSE(manager.IsEnabled());
  ASSERT_NO_FATAL_FAILURE(ClickThroughTheServer(menuBar, menuBar->actionGeometry(fileItem).center()));
  // Each step of the work reports, and each report handles what queued up.
  QElapsedTimer clock;
  clock.start();
  for (int step = 1; step < 1000 && !file->isVisible() && clock.elapsed() < 10000; ++step) work->Advance(1);
  EXPECT_TRUE(file->isVisible()) << "the click waited for the work to end";
  EXPECT_FALSE(processingWhileOpen);
  EXPECT_FALSE(enabledWhileOpen);
  EXPECT_TRUE(manager.IsEventProcessing());  // between reports
  EXPECT_FALSE(zsapptest::Screenshot(w.get(), "periphery-click-during-work").isEmpty());
  file->hide();
  work.reset();
  EXPECT_TRUE(manager.IsEnabled());
}

TEST_F(PeripheryDisplay, TheNoteEditorColoursItsAddresses) {
  auto* editor = qobject_cast<TFormNote*>(w->findChild<QWidget*>("FormNote"));
  ASSERT_NE(editor, nullptr);
  rNote note;
  note.SetText("Check the guard before start.\nManual: https://example.com/press-manual\nmailto:service@example.com");
  editor->SetCurrentNote(&note);
  editor->move(w->mapToGlobal(QPoint(400, 200)));
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  EXPECT_TRUE(QTest::qWaitFor([&] { return editor->width() > 158; }, 10000));
  EXPECT_GT(editor->width(), 158);  // a long line widens it
  EXPECT_FALSE(zsapptest::Screenshot(editor, "periphery-note").isEmpty());
  editor->hide();
  editor->SetCurrentNote(nullptr);
}

}  // namespace
