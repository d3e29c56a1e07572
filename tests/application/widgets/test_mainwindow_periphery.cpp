// The main window's periphery, driven through its widgets: what a drop
// loads, the status bar's progress display around long loads, the 3D view's
// popup menu (object commands and attachments), the application contexts of
// tool windows, and the note editor.
#include <QApplication>
#include <QDockWidget>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QStringList>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QMetaObject>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "apptestsupport.h"
#include "foundation/rdialog.h"
#include "foundation/rmainthread.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "toolwindows/rformregistry.h"
#include "mainwindow/rappcontext.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "startup/rdocuments.h"
#include "simcontext/rdroprules.h"
#include "startup/rparameterinfo.h"
#include "mainwindow/rprogressdisplay.h"
#include "simcontext/rsimcontext.h"
#include "rt/rtcommand.h"
#include "view3d/rtextdroptarget.h"
#include "scene/rprogresscontext.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"
#include "notes/unitnote.h"

namespace {
namespace fs = std::filesystem;

// A layout of count components sharing one class; the first one carries
// the given behaviour text.
std::string LayoutText(int count, const std::string& behaviour = "") {
  std::string s = "#!COMPONENT\nInfo\n{\nProjectName \"Big\"\n}\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\n";
  for (int i = 1; i <= count; ++i) {
    s += "Node \"rSimResource\"\n{\nName \"Box" + std::to_string(i) + "\"\nId " + std::to_string(i) + "\n";
    if (i == 1)
      s += "NodeClass\n{\nId 1\nFeature \"rPrimitiveBoxFeature\"\n{\nName \"Top\"\nId 1\nLength \"100\"\nWidth "
           "\"100\"\nHeight \"100\"\n}\n}\n" + behaviour;
    else
      s += "SharedNodeClass 1\n";
    s += "Location 1 0 0 0 0 1 0 0 0 0 1 0 " + std::to_string(i * 200) + " 0 0 1\n}\n";
  }
  return s + "}\n";
}

// Stands in for a load or plug command and notes what it was given.
struct Recorder : rTCommand2<const rUri&, const rVector&> {
  Recorder() : rTCommand2(SubStep) { AddState(&Recorder::Run); }
  void Run() {
    if (auto* p = GetParam()) {
      addresses.push_back(p->Get1().GetString().Str());
      point = p->Get2();
    }
    if (log) log->push_back(name);
    SetNextState(nullptr);
  }
  std::vector<std::string> addresses;
  rVector point;
  std::string name;
  std::vector<std::string>* log = nullptr;
};

class Periphery : public ::testing::Test {
protected:
  void SetUp() override {
    previous = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, {"Zemostudio"}, rString(tmp / "Zemostudio")));
    window->resize(1000, 700);
  }
  void TearDown() override {
    window.reset();
    SetUrlOpener(nullptr);
    dLogDialog::Default().ClearLog();
    dIzuzDialog::SetGlobal(previous == &dLogDialog::Default() ? nullptr : previous);
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  int Components() { return zsapptest::ComponentCount(*window); }
  // Replaces the load and plug commands with recorders that log their order.
  void RecordLoads() {
    for (auto* r : {&layout, &geometry, &plug}) r->log = &order;
    layout.name = "layout";
    geometry.name = "geometry";
    plug.name = "plug";
    window->GetCommandManager()->RegisterCommand("simLoadLayoutToPos", &layout);
    window->GetCommandManager()->RegisterCommand("simLoadGeometry", &geometry);
    window->GetCommandManager()->RegisterCommand("simPlugPlay", &plug);
  }
  // Sends a drag-enter and a drop of data to the widget; answers whether
  // the drop was accepted.
  static bool SendDrop(QWidget* target, QMimeData* data, QPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
  std::string Write(const std::string& name, const std::string& text) {
    zstest::WriteFile(tmp / name, text);
    return tmp / name;
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  dIzuzDialog* previous = nullptr;
  Recorder layout, geometry, plug;
  std::vector<std::string> order;
};

// A dropped text is the address to load: ".nwm" and ".rsc" (any case) as a
// layout, anything else (a package, a web address, a folder, a file not
// there) as geometry, for the load commands to read or report. Only what
// would hold the program (a pipe, a device) is refused: the drop says why
// in the message panel, plug-and-play runs all the same, and the drag's
// source is told the drop was not taken.
TEST_F(Periphery, ADroppedTextIsLoadedAsItsEndingSaysAndOnlyPipesAreRefused) {
  RecordLoads();
  const std::string nwm = Write("cell.NWM", "x"), nwp = Write("pack.nwp", "x"), stl = Write("part.stl", "x");
  fs::create_directories(tmp / "folder.nwm");
  const std::string fifo = tmp / "pipe.stl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(tmp / std::string(150, 'p'));
  const std::string longPipe = tmp / (std::string(150, 'p') + "/" + std::string(150, 'q') + ".nwm");
  ASSERT_EQ(::mkfifo(longPipe.c_str(), 0600), 0);
  struct Case {
    std::string text;
    rDropItem::Kind kind;
    std::string address;  // what is loaded, for a taken drop ("": the text itself)
    const char* reason;   // the panel's line, %1 the text shown; for a refusal
    std::string shown;    // what the line shows of the text, when not the text
  } cases[] = {
      {nwm, rDropItem::Layout, "", nullptr, ""},  // ending in capitals
      // The text as it stands: a line end makes it no layout name, and "#"
      // names an entry of the archive before it.
      {nwm + "\n", rDropItem::Geometry, "", nullptr, ""},
      {nwp + "#Comp/x.rsc", rDropItem::Layout, "", nullptr, ""},
      {"file://" + stl, rDropItem::Geometry, "", nullptr, ""},
      {"moxel:///Conveyors/belt.rsc", rDropItem::Layout, "", nullptr, ""},
      {"nwid://sample-conveyor", rDropItem::Geometry, "", nullptr, ""},
      {"http://example.com/a.nwm", rDropItem::Layout, "", nullptr, ""},  // through the web reader
      {"https://example.com/part.stl", rDropItem::Geometry, "", nullptr, ""},
      {tmp / "missing.nwm", rDropItem::Layout, "", nullptr, ""},  // reported by the load
      {tmp / "folder.nwm", rDropItem::Layout, "", nullptr, ""},
      {fifo, rDropItem::Refused, "", "\"%1\" is not a regular file", ""},  // never opened: it would block
      {"file://" + fifo, rDropItem::Refused, "", "\"%1\" is not a regular file", fifo},
      {"/dev/zero", rDropItem::Refused, "", "\"%1\" is not a regular file", ""},  // it would never end
      {"moxel:///../Layouts/cell.rsc", rDropItem::Layout, "", nullptr, ""},  // a catalogue address as it stands
      {longPipe, rDropItem::Refused, "", "\"%1\" is not a regular file", longPipe.substr(0, 200) + "..."},
  };
  TTextDropTarget* target = window->GetTextDropTarget();
  ASSERT_NE(target, nullptr);
  QWidget* view = target->GetTargetControl();
  QTextEdit* panel = GetFormByName("FormMessages")->findChild<QTextEdit*>("RichEdit1");
  ASSERT_NE(panel, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    panel->clear();
    order.clear();
    layout.addresses.clear();
    geometry.addresses.clear();
    QMimeData data;
    data.setText(QString::fromStdString(c.text));
    EXPECT_EQ(SendDrop(view, &data, QPoint(40, 30)), c.kind != rDropItem::Refused);
    if (c.kind != rDropItem::Refused) {
      const bool asLayout = c.kind == rDropItem::Layout;
      EXPECT_EQ(order, (std::vector<std::string>{asLayout ? "layout" : "geometry", "plug"}));
      const std::vector<std::string>& loaded = asLayout ? layout.addresses : geometry.addresses;
      ASSERT_EQ(loaded.size(), 1u);
      EXPECT_EQ(loaded[0], c.address.empty() ? c.text : c.address);
      continue;
    }
    EXPECT_EQ(order, std::vector<std::string>{"plug"});
    EXPECT_TRUE(layout.addresses.empty() && geometry.addresses.empty()) << "something refused was loaded";
    std::string line = std::string("Nothing was loaded from the drop: ") + c.reason;
    const std::size_t at = line.find("%1");
    if (at != std::string::npos) line.replace(at, 2, c.shown.empty() ? c.text : c.shown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->toPlainText().contains(QString::fromStdString(line)); }, 10000))
        << line.substr(0, 300) << "\n" << panel->toPlainText().left(400).toStdString();
  }
  EXPECT_EQ(ClassifyDroppedText(rString(nwm.c_str())).address.GetLocalPath().Str(), nwm);
  const rUri entry = ClassifyDroppedText(rString((nwp + "#Comp/x.rsc").c_str())).address;
  EXPECT_EQ(entry.GetLocalPath().Str(), nwp);
  EXPECT_EQ(entry.GetFragment().Str(), "Comp/x.rsc");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Periphery, ADroppedTextLoadsAtTheFloorPointAndPlugsAfterwards) {
  RecordLoads();
  TTextDropTarget* target = window->GetTextDropTarget();
  ASSERT_NE(target, nullptr);
  QWidget* view = target->GetTargetControl();
  ASSERT_NE(view, nullptr);
  const std::string nwm = Write("cell.Nwm", "x"), stl = Write("part.stl", "x");
  const QPoint at(40, 30);

  auto* text = new QMimeData;
  text->setText(QString::fromStdString(nwm));
  EXPECT_TRUE(SendDrop(view, text, at));
  auto* geo = new QMimeData;
  geo->setText(QString::fromStdString(stl));
  EXPECT_TRUE(SendDrop(view, geo, at));
  EXPECT_EQ(order, (std::vector<std::string>{"layout", "plug", "geometry", "plug"}));
  ASSERT_EQ(layout.addresses.size(), 1u);
  EXPECT_EQ(layout.addresses[0], nwm);
  const rVector floor = window->GetGraphicsFrame()->FloorPointAt(at);
  EXPECT_EQ(layout.point, floor);
  EXPECT_EQ(geometry.point, floor);

  // A web address loads as its ending says, plug-and-play after it.
  order.clear();
  EXPECT_TRUE(window->TextDropTarget1Drop(view, 0, 0, 0, "http://example.com/cell.nwm"));
  EXPECT_EQ(order, (std::vector<std::string>{"layout", "plug"}));
  EXPECT_EQ(layout.addresses.back(), "http://example.com/cell.nwm");
  delete text;
  delete geo;
  // The cursor is the normal one again.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(Manager().IsEnabled());
}

TEST_F(Periphery, ADroppedFileWhoseNameHoldsAHashOrABackslashLoadsThatVeryFile) {
  RecordLoads();
  // Beside each file, the file its name would give if "#" began an archive
  // entry or a backslash a folder step.
  const std::string hash = Write("cell#2.nwm", "hash"), slash = Write("part\\1.stl", "slash");
  Write("cell", "cut at the hash");
  fs::create_directories(tmp / "part");
  Write("part/1.stl", "split at the backslash");
  const QPoint at(40, 30);

  // Files dropped on the 3D view (a dropped text is an address, where "#"
  // starts an archive entry).
  EXPECT_EQ(window->GetGraphicsFrame()->DropFiles({QString::fromStdString(hash), QString::fromStdString(slash)}, at),
            2);

  EXPECT_EQ(order, (std::vector<std::string>{"layout", "plug", "geometry", "plug"}));
  struct Loaded {
    std::vector<std::string>& addresses;
    std::size_t count;
    std::string path, content;
  } loads[] = {{layout.addresses, 1, hash, "hash"}, {geometry.addresses, 1, slash, "slash"}};
  for (const Loaded& l : loads) {
    ASSERT_EQ(l.addresses.size(), l.count) << l.path;
    for (const std::string& address : l.addresses) {
      SCOPED_TRACE(address);
      const rUri uri(address.c_str());
      EXPECT_FALSE(uri.HasFragment());
      EXPECT_EQ(uri.GetLocalPath().Str(), l.path);
      std::unique_ptr<rStream> in(uri.Open(0));
      ASSERT_TRUE(in->Assert()) << in->GetErrorText().c_str();
      EXPECT_EQ(in->ReadAll().Str(), l.content);
    }
  }
}

// Files dropped from the desktop: a folder or a missing file goes to the
// load commands, which report what does not load; a pipe or another special
// file is never opened but reported in the message panel; plug-and-play
// runs after every file, loaded or not.
TEST_F(Periphery, DroppedFilesThatCannotLoadAreReportedAndPlugAndPlayRunsAfterEach) {
  RecordLoads();
  const std::string stl = Write("part.stl", "x"), nwm = Write("cell.nwm", "x");
  const std::string folder = tmp / "parts.stl", fifo = tmp / "pipe.nwm", missing = tmp / "gone.stl";
  fs::create_directories(folder);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  QTextEdit* panel = GetFormByName("FormMessages")->findChild<QTextEdit*>("RichEdit1");
  ASSERT_NE(panel, nullptr);
  auto shows = [&](const std::string& line) {
    return QTest::qWaitFor([&] { return panel->toPlainText().contains(QString::fromStdString(line)); }, 10000);
  };
  panel->clear();
  const QPoint at(40, 30);
  QStringList files;
  for (const std::string& f : {stl, folder, fifo, missing, nwm}) files << QString::fromStdString(f);
  EXPECT_EQ(window->GetGraphicsFrame()->DropFiles(files, at), 4);
  EXPECT_EQ(order, (std::vector<std::string>{"geometry", "plug", "geometry", "plug", "plug", "geometry", "plug",
                                              "layout", "plug"}));
  const std::string line = "Nothing was loaded from the drop: \"" + fifo + "\" is not a regular file";
  EXPECT_TRUE(shows(line)) << line << "\n" << panel->toPlainText().toStdString();
  EXPECT_FALSE(panel->toPlainText().contains(QString::fromStdString(folder))) << panel->toPlainText().toStdString();
  EXPECT_EQ(geometry.addresses, (std::vector<std::string>{"file://" + stl, "file://" + folder, "file://" + missing}));
  EXPECT_EQ(layout.addresses, std::vector<std::string>{"file://" + nwm});

  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Periphery, ShiftStateOfAKeyAndButtonDrag) {
  EXPECT_EQ(ShiftStateOf(Qt::ControlModifier, Qt::LeftButton), ssCtrl | ssLeft);
  EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::AltModifier, Qt::RightButton | Qt::MiddleButton),
            ssShift | ssAlt | ssRight | ssMiddle);
}

TEST_F(Periphery, AnInactiveDropTargetRefusesEveryDragAndWorksAgainAfterwards) {
  RecordLoads();
  TTextDropTarget* target = window->GetTextDropTarget();
  QWidget* view = target->GetTargetControl();
  int entered = 0;
  target->OnDragEnter = [&](QObject*, int, int, TShiftState) { ++entered; };
  const std::string nwm = Write("a.nwm", "x");
  QMimeData data;
  data.setText(QString::fromStdString(nwm));
  target->SetActive(false);
  EXPECT_FALSE(SendDrop(view, &data, QPoint(5, 5)));
  EXPECT_EQ(entered, 0);
  EXPECT_TRUE(order.empty());
  target->SetActive(true);
  EXPECT_TRUE(SendDrop(view, &data, QPoint(5, 5)));
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"layout", "plug"}));
}

TEST_F(Periphery, TheStatusBarFollowsTheProgressOfAnOperation) {
  auto* bar = window->findChild<QProgressBar*>("ProgressBar");
  auto* status = window->findChild<QLabel*>("LabelStatus");
  auto* selection = window->findChild<QWidget*>("SelectionPanel");
  ASSERT_TRUE(bar && status && selection);
  window->show();
  rProgressDisplay* display = window->GetProgressDisplay();
  bool dropsDuring = true;
  struct Step {
    double fraction;
    const char* text;
    int bar;
    const char* shown;
    bool enabled;
  } steps[] = {{-1.0, "Loading", 0, " Loading", false},
               {0.5, "Reading", 50, " Reading", false},
               {0.999, "Reading", 99, " Reading", false},
               {2.0, "", 100, " Done.", true}};
  // The reports come from inside an operation, as a loader's do.
  auto work = std::make_unique<rProgressContext::Instance>(rString("Working"));
  QElapsedTimer sinceDone;
  for (const Step& s : steps) {
    if (s.fraction > 1.0) work.reset();
    // What queued up before a report is handled within it, "Done." too.
    auto handled = std::make_shared<bool>(false);
    QTimer::singleShot(0, window.get(), [handled] { *handled = true; });
    sinceDone.start();
    // "Done." may be gone again when the report returns: the reset timer,
    // started before it, can run out while the queued work is handled.
    const zsapptest::PaintedTexts painted(status);
    display->OnProgress(s.fraction, s.text);
    EXPECT_TRUE(*handled) << s.fraction;
    EXPECT_EQ(bar->value(), s.bar) << s.fraction;
    EXPECT_TRUE(painted.Showed(s.shown)) << s.fraction << ": " << painted.All();
    EXPECT_EQ(Manager().IsEnabled(), s.enabled) << s.fraction;
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(selection->isHidden());
    if (!s.enabled) dropsDuring = dropsDuring && !window->GetTextDropTarget()->IsActive() &&
                                  !window->GetGraphicsFrame()->GetAllowFileDrops();
  }
  EXPECT_TRUE(dropsDuring);
  EXPECT_TRUE(window->GetTextDropTarget()->IsActive());
  EXPECT_TRUE(window->GetGraphicsFrame()->GetAllowFileDrops());
  // A second later the selection labels are back, not at once.
  EXPECT_EQ(window->findChild<QTimer*>("ProgressResetTimer")->interval(), 1000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isHidden(); }, 10000));
  EXPECT_GE(sinceDone.elapsed(), 900);
  EXPECT_FALSE(selection->isHidden());
  EXPECT_EQ(status->text(), "");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Reports posted from a job open no operation of their own (an
// installation's): however long the job takes between two reports, the
// operation holds the command manager and the drops until its "Done.".
TEST_F(Periphery, AnOperationHoldsTheCommandManagerFromItsFirstReportToItsDone) {
  rProgressContext::Get()->Report(-1.0, rString("Installing"));
  const auto held = [&] {
    return !Manager().IsEnabled() && !window->GetTextDropTarget()->IsActive() &&
           !window->GetGraphicsFrame()->GetAllowFileDrops();
  };
  EXPECT_TRUE(held());
  QTest::qWait(400);
  EXPECT_TRUE(held()) << "the manager came back between two reports";
  rProgressContext::Get()->Report(0.5, rString("Installing"));
  QTest::qWait(400);
  EXPECT_TRUE(held());
  rProgressContext::Get()->Report(2.0, rString());
  EXPECT_TRUE(Manager().IsEnabled());
  EXPECT_TRUE(window->GetTextDropTarget()->IsActive());
  // A guard of the caller gives it back at once.
  {
    rProgressDisplay::Busy busy(window->GetProgressDisplay());
    rProgressContext::Get()->Report(0.3, rString("Half"));
    EXPECT_FALSE(Manager().IsEnabled());
  }
  EXPECT_TRUE(Manager().IsEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The window handles its input while a load reports progress: a close the
// user asks for then (Alt+F4, the close button) waits for the load's end
// and is carried out after it.
TEST_F(Periphery, ACloseDuringALoadIsCarriedOutWhenTheLoadEnds) {
  window->show();
  const std::string big = Write("big.nwm", LayoutText(3000));
  // The close comes as the user's does: an event the window handles while
  // the load reports its progress.
  bool asked = false;
  QTimer closer;
  closer.setInterval(0);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (!window->GetProgressDisplay()->IsBusy()) return;
    closer.stop();
    asked = true;
    window->close();
    EXPECT_TRUE(window->isVisible()) << "closed in the middle of the load";
  });
  closer.start();
  Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + big).c_str())));
  closer.stop();
  ASSERT_TRUE(asked);
  EXPECT_EQ(Components(), 3000);
  // As a layout just opened: nothing to ask about.
  Manager().ClearWorldModified();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) << "the close was lost";
}

// An installation runs on a job and posts its reports to the GUI thread: a
// close handled while one of them is shown closes the window, waiting for
// the job no longer than the exit does, not at the installation's end.
TEST_F(Periphery, ACloseDuringAnInstallationClosesTheWindow) {
  const rMainThread::Poster previousPoster = rMainThread::SetPoster(
      [](std::function<void()> fn) { QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection); });
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  auto* bar = window->findChild<QProgressBar*>("ProgressBar");
  ASSERT_NE(bar, nullptr);
  // The close comes as the user's does, handled while a report is shown.
  bool asked = false;
  QObject::connect(bar, &QProgressBar::valueChanged, window.get(), [&](int value) {
    if (asked || value < 10) return;
    asked = true;
    QTimer::singleShot(0, window.get(), &QWidget::close);
  });
  // The installation: a report every 100 ms for 10 s, as the job posts them.
  std::atomic<bool> stop{false};
  std::thread job([&stop] {
    const auto post = [](double fraction) {
      rMainThread::Post([fraction] { rProgressContext::Get()->Report(fraction, rString("Installing")); });
    };
    post(-1.0);
    for (int percent = 0; percent < 100 && !stop; ++percent) {
      post(percent / 100.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    post(2.0);
  });
  QElapsedTimer since;
  since.start();
  const bool closed = QTest::qWaitFor([&] { return !window->isVisible(); }, 5500);
  const qint64 took = since.elapsed();
  stop = true;
  job.join();
  // What the job posted last is shown before the window goes.
  QTest::qWaitFor([&] { return window->GetProgressDisplay() && !window->GetProgressDisplay()->IsBusy(); }, 5000);
  QCoreApplication::processEvents();
  rMainThread::SetPoster(previousPoster);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(closed) << "the close waited for the installation";
  EXPECT_LT(took, 5500);
}

TEST_F(Periphery, LoadingALargeLayoutShowsProgressAndLeavesTheWindowUsableAlsoWhenItFails) {
  auto* bar = window->findChild<QProgressBar*>("ProgressBar");
  int highest = -1;
  QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int v) { highest = std::max(highest, v); });
  const std::string big = LayoutText(3000);
  const std::string whole = Write("big.nwm", big);
  const std::string broken = Write("broken.nwm", big.substr(0, big.size() / 2));

  auto load = [&](const std::string& path) {
    Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + path).c_str())));
  };
  auto* status = window->findChild<QLabel*>("LabelStatus");
  ASSERT_NE(status, nullptr);
  window->show();
  auto painted = std::make_unique<zsapptest::PaintedTexts>(status);
  load(whole);
  EXPECT_EQ(Components(), 3000);
  EXPECT_EQ(highest, 100);
  EXPECT_TRUE(Manager().IsEnabled());
  EXPECT_TRUE(painted->Showed(" Done.")) << painted->All();
  painted.reset();

  // Half a file: the world stays as it was and the window stays usable.
  highest = -1;
  load(broken);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Manager().IsEnabled(); }, 3000));
  EXPECT_EQ(Components(), 3000);
  EXPECT_TRUE(window->GetTextDropTarget()->IsActive());
  EXPECT_TRUE(window->GetGraphicsFrame()->GetAllowFileDrops());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Counts its runs.
struct CountCommand : rCommand {
  CountCommand() : rCommand(Interactive) { AddState(&CountCommand::Run); }
  void Run() {
    ++runs;
    SetNextState(nullptr);
  }
  int runs = 0;
};

TEST_F(Periphery, ThePopupOffersTheObjectCommandsOfTheSelectionClass) {
  rSelection selection("TestSelection");
  CountCommand move, remove;
  selection.AddEntry("Move", &move, 0);
  selection.AddEntry("Delete", &remove, rSelection::NeedsItem);  // nothing is selected: off
  Manager().GetSelectionPool()->Register(&selection);
  window->BuildObjectCommandMenu(&selection);
  QMenu* menu = window->GetViewMenu();
  ASSERT_NE(menu, nullptr);
  QList<QAction*> actions = menu->actions();
  const int begin = int(actions.indexOf(menu->findChild<QAction*>("miObjectCmdBegin")));
  const int end = int(actions.indexOf(menu->findChild<QAction*>("miObjectCmdEnd")));
  ASSERT_EQ(end - begin, 3);
  QAction* first = actions[begin + 1];
  QAction* second = actions[begin + 2];
  EXPECT_EQ(first->text(), "Move");
  EXPECT_EQ(second->text(), "Delete");
  EXPECT_TRUE(first->isEnabled());
  EXPECT_FALSE(second->isEnabled());
  EXPECT_EQ(first->data().value<void*>(), static_cast<void*>(&move));
  EXPECT_TRUE(first->statusTip().isEmpty());  // the command is not written into a hint

  first->trigger();
  second->trigger();  // a disabled item does nothing
  EXPECT_EQ(move.runs, 1);
  EXPECT_EQ(remove.runs, 0);

  // A rebuild replaces the items; a selection that went away runs nothing.
  window->BuildObjectCommandMenu(&selection);
  EXPECT_EQ(menu->actions().size(), actions.size());
  QAction* again = menu->actions()[begin + 1];
  Manager().GetSelectionPool()->UnRegister(&selection);
  again->trigger();
  EXPECT_EQ(move.runs, 1);
  window->BuildObjectCommandMenu(nullptr);
  EXPECT_EQ(menu->actions().size(), actions.size() - 2);
}

TEST_F(Periphery, AttachmentsOfTheSelectedComponentOpenRelativeToItsFile) {
  const std::string links =
      "Functionality \"rDocumentLinks\"\n{\nId 7\nName \"Docs\"\nLink\n{\nDescription \"Manual\"\nUri "
      "\"docs/manual.pdf\"\n}\nLink\n{\nDescription \"Web\"\nUri \"https://example.com/sheet\"\n}\n}\n";
  const std::string path = Write("linked.nwm", LayoutText(2, links));
  fs::create_directories(tmp / "docs");
  Write("docs/manual.pdf", "%PDF");
  Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + path).c_str())));
  ASSERT_EQ(Components(), 2);
  auto* resources = dynamic_cast<rSimResourceSelection*>(
      Manager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  QMenu* attachments = window->GetViewMenu()->findChild<QMenu*>("miPopupAttachments");
  ASSERT_NE(attachments, nullptr);

  rSimNode* first = window->GetSimContext()->Simulation.GetWorld()->GetFirstChild();
  resources->SetActiveNode(first);
  ASSERT_EQ(attachments->actions().size(), 2);
  EXPECT_TRUE(attachments->isEnabled());
  EXPECT_EQ(attachments->actions()[0]->text(), "Manual");
  EXPECT_EQ(attachments->actions()[1]->text(), "Web");

  std::vector<QUrl> opened;
  SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  // Chosen in the menu, the document opens at once: nothing is asked.
  dLogDialog::Default().ClearLog();
  attachments->actions()[0]->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toLocalFile().toStdString(), fs::weakly_canonical(tmp / "docs/manual.pdf").string());
  EXPECT_TRUE(dLogDialog::Default().Log().empty()) << dLogDialog::Default().Log()[0].text.c_str();

  // The second component has no links.
  resources->SetActiveNode(first->GetNextSibling());
  EXPECT_TRUE(attachments->actions().isEmpty());
  EXPECT_FALSE(attachments->isEnabled());

  // Links given to the selected component (a links behaviour, filled in
  // its "..." row) are in the menu the next time it opens, without
  // selecting the component again.
  auto* added = new rDocumentLinks;
  added->AddLink("Sheet", "https://example.com/second");
  first->GetNextSibling()->AddFunctionality(added);
  emit window->GetViewMenu()->aboutToShow();
  ASSERT_EQ(attachments->actions().size(), 1);
  EXPECT_TRUE(attachments->isEnabled());
  EXPECT_EQ(attachments->actions()[0]->text(), "Sheet");
  EXPECT_EQ(attachments->actions()[0]->data().toString(), "https://example.com/second");
}

// A component kept inside its layout's file (its address names an entry):
// a link given as a plain absolute path is that local file, not an entry of
// the layout's file, and a link that opens nothing says why.
TEST_F(Periphery, AnAbsolutePathLinkIsALocalFileAndALinkThatFailsSaysWhy) {
  fs::create_directories(tmp / "docs");
  const std::string manual = Write("docs/manual.pdf", "%PDF");
  const std::string links = "Functionality \"rDocumentLinks\"\n{\nId 7\nName \"Docs\"\nLink\n{\nDescription "
                            "\"Manual\"\nUri \"" + manual + "\"\n}\nLink\n{\nDescription \"Missing\"\nUri "
                            "\"docs/missing.pdf\"\n}\n}\n";
  const std::string path = Write("kept.nwm", LayoutText(1, links));
  Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + path).c_str())));
  ASSERT_EQ(Components(), 1);
  rSimNode* first = window->GetSimContext()->Simulation.GetWorld()->GetFirstChild();
  auto* component = dynamic_cast<rSimResource*>(first);
  ASSERT_NE(component, nullptr);
  component->Class()->SetSourceUri(rUri(("file://" + path + "#Box1.nwm").c_str()));
  auto* resources = dynamic_cast<rSimResourceSelection*>(
      Manager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  resources->SetActiveNode(first);
  QMenu* attachments = window->GetViewMenu()->findChild<QMenu*>("miPopupAttachments");
  ASSERT_NE(attachments, nullptr);
  ASSERT_EQ(attachments->actions().size(), 2);

  std::vector<QUrl> opened;
  SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  dLogDialog::Default().ClearLog();
  attachments->actions()[0]->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toLocalFile().toStdString(), manual);
  EXPECT_TRUE(dLogDialog::Default().Log().empty()) << dLogDialog::Default().Log()[0].text.c_str();

  attachments->actions()[1]->trigger();
  EXPECT_EQ(opened.size(), 1u);
  const auto log = dLogDialog::Default().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text.Str(), "The specified file was not found.");
  EXPECT_EQ(log[0].caption.Str(), "Warning");
  SetUrlOpener(nullptr);
}

TEST_F(Periphery, AttachmentsListOnlyTheSelectedComponentsOwnTree) {
  // The first component has no links; the one after it in the world has.
  const std::string layout =
      "#!COMPONENT\nNode \"rSimGroup\"\n{\nName \"LAYOUT\"\n"
      "Node \"rSimResource\"\n{\nName \"Plain\"\nId 1\nNodeClass\n{\nId 1\nFeature \"rPrimitiveBoxFeature\"\n{\n"
      "Name \"Top\"\nId 1\nLength \"100\"\nWidth \"100\"\nHeight \"100\"\n}\n}\n}\n"
      "Node \"rSimResource\"\n{\nName \"Linked\"\nId 2\nNodeClass\n{\nId 2\nFeature \"rPrimitiveBoxFeature\"\n{\n"
      "Name \"Top\"\nId 1\nLength \"100\"\nWidth \"100\"\nHeight \"100\"\n}\n}\n"
      "Functionality \"rDocumentLinks\"\n{\nId 7\nName \"Docs\"\nLink\n{\nDescription \"Manual\"\nUri "
      "\"docs/manual.pdf\"\n}\n}\nLocation 1 0 0 0 0 1 0 0 0 0 1 0 400 0 0 1\n}\n}\n";
  const std::string path = Write("two.nwm", layout);
  Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file://" + path).c_str())));
  ASSERT_EQ(Components(), 2);
  auto* resources = dynamic_cast<rSimResourceSelection*>(
      Manager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  QMenu* attachments = window->GetViewMenu()->findChild<QMenu*>("miPopupAttachments");
  ASSERT_NE(attachments, nullptr);
  rSimNode* plain = window->GetSimContext()->Simulation.GetWorld()->GetFirstChild();
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(rString(plain->GetName()), rString("Plain"));
  resources->SetActiveNode(plain);
  EXPECT_TRUE(attachments->actions().isEmpty());
  EXPECT_FALSE(attachments->isEnabled());
  resources->SetActiveNode(plain->GetNextSibling());
  ASSERT_EQ(attachments->actions().size(), 1);
  EXPECT_EQ(attachments->actions()[0]->text(), "Manual");
  EXPECT_TRUE(attachments->isEnabled());
}

TEST_F(Periphery, ThePopupsFillItemIsTheViewMenusFillAction) {
  QAction* fill = window->GetViewMenu()->findChild<QAction*>("miPopupFill");
  QAction* viewFill = window->findChild<QAction*>("ActionViewFill");
  ASSERT_NE(fill, nullptr);
  ASSERT_NE(viewFill, nullptr);
  EXPECT_EQ(fill->text(), "Fill");
  EXPECT_EQ(fill->statusTip(), "Position Camera to Display all Components");
  EXPECT_EQ(fill->isEnabled(), viewFill->isEnabled());
  // The item runs the action (counted here in place of its command).
  QObject::disconnect(viewFill, &QAction::triggered, viewFill, nullptr);
  int runs = 0;
  QObject::connect(viewFill, &QAction::triggered, viewFill, [&runs] { ++runs; });
  viewFill->setEnabled(true);
  EXPECT_TRUE(fill->isEnabled());
  fill->trigger();
  EXPECT_EQ(runs, 1);
  // The item follows the action's state.
  viewFill->setEnabled(false);
  EXPECT_FALSE(fill->isEnabled());
  fill->trigger();
  EXPECT_EQ(runs, 1);
}

TEST_F(Periphery, TheStandardViewsSubmenuHoldsTheSevenPresetsAndAHiddenDumpBitmapItem) {
  QMenu* views = window->GetViewMenu()->findChild<QMenu*>("miPopupStandardViews");
  ASSERT_NE(views, nullptr);
  const QStringList hints = {"Change to Default View", "Change to Front View",  "Change to Back View",
                             "Change to Top VIew",     "Change to Bottom View", "Change to Left View",
                             "Change to Right View"};
  QStringList shown;
  QAction* dump = nullptr;
  for (QAction* a : views->actions()) {
    if (a->objectName() == "DumpBitmap")
      dump = a;
    else if (a->isVisible())
      shown << a->statusTip();
  }
  EXPECT_EQ(shown, hints);
  ASSERT_NE(dump, nullptr);
  EXPECT_FALSE(dump->isVisible());
}

TEST_F(Periphery, TheDockWindowInFrontDecidesTheApplicationContext) {
  window->show();
  EXPECT_EQ(window->GetCurrentAppContext(), window->GetDefaultContext());
  QWidget* formA = window->OpenToolForm("FormWEX");
  QWidget* formB = window->OpenToolForm("FormStatistics");
  ASSERT_TRUE(formA && formB);
  QDockWidget* dockA = window->DockToolForm(formA);
  QDockWidget* dockB = window->DockToolForm(formB);
  ASSERT_TRUE(dockA && dockB);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->tabifiedDockWidgets(dockA), QList<QDockWidget*>{dockB});  // one side, two tabs
  auto* contextA = new rAppContext(formA);
  std::vector<std::string> events;
  QObject::connect(contextA, &rAppContext::OnActivated, [&](QObject*) { events.push_back("A on"); });
  QObject::connect(contextA, &rAppContext::OnDeactivated, [&](QObject*) { events.push_back("A off"); });
  window->RegisterAppContext(contextA);

  dockB->raise();  // B has none yet: the default, B remembered
  QCoreApplication::processEvents();
  EXPECT_EQ(window->GetCurrentAppContext(), window->GetDefaultContext());
  dockA->raise();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->GetCurrentAppContext(), contextA);
  window->ActivateFormContext(formA);  // the same window again: no event
  EXPECT_EQ(events, (std::vector<std::string>{"A on"}));

  dockB->raise();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->GetCurrentAppContext(), window->GetDefaultContext());
  // B registers while it is the pending window: its context becomes current.
  auto* contextB = new rAppContext(formB);
  window->RegisterAppContext(contextB);
  EXPECT_EQ(window->GetCurrentAppContext(), contextB);
  EXPECT_EQ(events, (std::vector<std::string>{"A on", "A off"}));
}

TEST_F(Periphery, DockWindowsStandWhereCreationPutsThemAtEveryStart) {
  rEnvironment* env = rEnvironment::GetGlobal();
  env->SetEntry("Application.Docking", nullptr, 0);
  zstest::WriteFile(tmp / "p.ini", "[P]\nTabPanel1=FormWEX\nTabPanel2=FormNex\n");
  auto make = [&] {
    window.reset();
    QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(tmp / "Zemostudio")));
    window->resize(1200, 800);
    window->show();
    QCoreApplication::processEvents();
  };
  make();
  auto* wex = window->findChild<QDockWidget*>("DockFormWEX");
  auto* nex = window->findChild<QDockWidget*>("DockFormNex");
  ASSERT_TRUE(wex && nex);
  EXPECT_EQ(wex->widget(), GetFormByName("FormWEX"));
  EXPECT_EQ(window->dockWidgetArea(wex), Qt::LeftDockWidgetArea);
  EXPECT_EQ(window->tabifiedDockWidgets(wex), QList<QDockWidget*>{nex});
  // The user can neither tear a tool window off nor drag it away: a double
  // click on its title bar leaves it docked.
  EXPECT_FALSE(wex->features() & (QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetMovable));
  QTest::mouseDClick(wex, Qt::LeftButton, {}, QPoint(wex->width() / 2, 4));
  QCoreApplication::processEvents();
  EXPECT_FALSE(wex->isFloating());
  // Moved by the code (NEX at the right, WEX floating), they are docked
  // where creation puts them at the next start.
  window->addDockWidget(Qt::RightDockWidgetArea, nex);
  wex->setFloating(true);
  wex->move(300, 200);
  QCoreApplication::processEvents();

  make();
  EXPECT_FALSE(env->IsSet("Application.Docking"));
  wex = window->findChild<QDockWidget*>("DockFormWEX");
  nex = window->findChild<QDockWidget*>("DockFormNex");
  ASSERT_TRUE(wex && nex);
  EXPECT_FALSE(wex->isFloating());
  EXPECT_EQ(window->dockWidgetArea(wex), Qt::LeftDockWidgetArea);
  EXPECT_FALSE(nex->isFloating());
  EXPECT_EQ(window->dockWidgetArea(nex), Qt::LeftDockWidgetArea);
  EXPECT_EQ(window->tabifiedDockWidgets(wex), QList<QDockWidget*>{nex});
  window.reset();
}

TEST(NoteLinks, AddressesRunFromTheirPrefixToTheNextWhiteSpace) {
  struct Case {
    const char* text;
    std::vector<std::string> addresses;
  } cases[] = {
      {"see http://a.b/c, then", {"http://a.b/c,"}},
      {"MAILTO:Someone@Example.com", {"MAILTO:Someone@Example.com"}},
      {"one\nfile:///tmp/x.pdf\nnews://n ftp://f\ttelnet://t https://s", {"file:///tmp/x.pdf", "news://n", "ftp://f",
                                                                          "telnet://t", "https://s"}},
      {"no address: www.example.com", {}},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    std::vector<std::string> found;
    int covered = 0;
    for (const TFormNote::Segment& s : TFormNote::FindSegments(text)) {
      EXPECT_EQ(s.start, covered) << c.text;  // the segments cover the text in order
      covered = s.end;
      if (s.address) found.push_back(text.mid(s.start, s.end - s.start).toStdString());
    }
    EXPECT_EQ(covered, text.size()) << c.text;
    EXPECT_EQ(found, c.addresses) << c.text;
  }
}

// An address clicked in a note is opened as a document is: a file the
// desktop hands to a program that fetches code and runs it, or any other
// file that is no document, is refused before the desktop sees it, and one the desktop finds no program for
// (its opener ends in failure) is said once the opener has ended.
TEST_F(Periphery, AnAddressClickedInANoteIsOpenedAsADocumentIs) {
  const std::string bin = tmp / "bin";
  fs::create_directories(bin);
  zstest::WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >\"$(dirname \"$0\")/asked\"\nexit 3\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  struct RestorePath {
    QByteArray path = qgetenv("PATH");
    ~RestorePath() { qputenv("PATH", path); }
  } restore;
  qputenv("PATH", QByteArray((bin + ":").c_str()) + restore.path);
  const std::string jnlp = Write("app.jnlp", "<?xml version=\"1.0\"?>\n<jnlp codebase=\"http://example.com/\">"
                                             "<resources><jar href=\"app.jar\"/></resources></jnlp>\n");
  const std::string sheet = Write("sheet.txt", "data");
  // An internet shortcut, which the desktop would follow to a program.
  const std::string shortcut = Write("cell.url", "[InternetShortcut]\nURL=file:///usr/bin/xterm\n");
  auto* editor = qobject_cast<TFormNote*>(window->findChild<QWidget*>("FormNote"));
  ASSERT_NE(editor, nullptr);
  rNote note;
  const std::string text = "Start file://" + jnlp + " or read file://" + sheet + " or go file://" + shortcut;
  note.SetText(text.c_str());
  editor->SetCurrentNote(&note);
  editor->show();
  QTextEdit* edit = editor->GetEditor();
  struct Case {
    std::string address;
    std::string warning;
    bool handedOver;  // whether the desktop's opener got it
  } cases[] = {
      {"file://" + jnlp, "Programs and folders are not opened: " + jnlp, false},
      {"file://" + sheet, "There is no application associated with the given filename extension.", true},
      {"file://" + shortcut,
       "Only documents (text, pictures, PDF, office documents and web pages) can be opened: " + shortcut, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    fs::remove(bin + "/asked");
    dLogDialog::Default().ClearLog();
    QTextCursor at(edit->document());
    at.setPosition(int(QString::fromStdString(text).indexOf(QString::fromStdString(c.address))) + 3);
    const QPoint point = edit->cursorRect(at).topLeft() + QPoint(2, edit->cursorRect(at).height() / 2);
    ASSERT_EQ(editor->AddressAtPoint(point).toStdString(), c.address);
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, point);
    ASSERT_TRUE(QTest::qWaitFor([] { return !dLogDialog::Default().Log().empty(); }, 10000)) << "nothing was said";
    const auto log = dLogDialog::Default().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text.Str(), c.warning);
    EXPECT_EQ(log[0].caption.Str(), "Warning");
    EXPECT_EQ(fs::exists(bin + "/asked"), c.handedOver);
    if (c.handedOver) EXPECT_EQ(zstest::ReadFile(bin + "/asked"), sheet + "\n");
  }
  editor->hide();
  editor->SetCurrentNote(nullptr);
}

TEST_F(Periphery, TheNoteEditorShowsAndStoresEditsAndKeepsANoteItsEditorEmptied) {
  auto* editor = qobject_cast<TFormNote*>(window->findChild<QWidget*>("FormNote"));
  ASSERT_NE(editor, nullptr);
  rNote note;
  note.SetText("Manual at http://example.com/m now");
  editor->SetCurrentNote(&note);
  editor->show();
  QTextEdit* edit = editor->GetEditor();
  EXPECT_EQ(edit->toPlainText(), "Manual at http://example.com/m now");
  EXPECT_EQ(editor->GetMarkText(), QString("__________") + QString(20, 'L') + QString("____"));
  EXPECT_EQ(editor->AddressAt(15).toStdString(), "http://example.com/m");
  EXPECT_TRUE(editor->AddressAt(3).isEmpty());
  EXPECT_TRUE(editor->AddressAt(1000).isEmpty());
  // The address is blue, the rest is not.
  QTextCursor c(edit->document());
  c.setPosition(15);
  EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::blue));
  c.setPosition(3);
  EXPECT_NE(c.charFormat().foreground().color(), QColor(Qt::blue));

  // Typing a new address colours it after the timer.
  edit->moveCursor(QTextCursor::End);
  QTest::keyClicks(edit, " mailto:x@y.z");
  EXPECT_TRUE(QTest::qWaitFor([&] { return editor->GetMarkText().endsWith("LLLLLLLLLLLL"); }, 10000));
  // The evaluation is due 100 ms after the first key released, however the
  // typing goes on.
  auto* timer = editor->findChild<QTimer*>("LinkEvalTimer");
  ASSERT_NE(timer, nullptr);
  // On a loaded machine the wait may see the timer only after it fired:
  // then the next key starts the try again, a bounded number of times.
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    QTest::keyClick(edit, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->isActive() || timer->remainingTime() < 50; }, 10000));
    if (!timer->isActive()) continue;
    caught = true;
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(timer->isActive());
    EXPECT_LT(timer->remainingTime(), 50);
  }
  ASSERT_TRUE(caught) << "the evaluation timer was never seen running with under 50 ms left";
  // Each missed try left a space behind: take them away (the timer then
  // runs again, which the rest of the test does not look at).
  while (edit->toPlainText().endsWith(' ')) QTest::keyClick(edit, Qt::Key_Backspace);

  // What was typed is in the note at once, with the layout modified, the
  // window still open.
  ASSERT_TRUE(editor->isVisible());
  EXPECT_STREQ(note.GetText(), "Manual at http://example.com/m now mailto:x@y.z");
  EXPECT_TRUE(Manager().IsWorldModified());
  // An emptied editor leaves the note as it was when the window showed it,
  // however the text went (all at once, or key by key).
  editor->hide();
  editor->show();
  for (const bool keyByKey : {false, true}) {
    SCOPED_TRACE(keyByKey ? "key by key" : "all at once");
    if (keyByKey) {
      edit->moveCursor(QTextCursor::End);
      while (!edit->toPlainText().isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
    } else {
      edit->clear();
    }
    EXPECT_STREQ(note.GetText(), "Manual at http://example.com/m now mailto:x@y.z");
    editor->hide();
    EXPECT_STREQ(note.GetText(), "Manual at http://example.com/m now mailto:x@y.z");
    editor->show();
    EXPECT_EQ(edit->toPlainText(), "Manual at http://example.com/m now mailto:x@y.z");
  }
  // Showing and hiding unchanged is no modification.
  Manager().ClearWorldModified();
  editor->hide();
  editor->show();
  editor->hide();
  EXPECT_FALSE(Manager().IsWorldModified());
  editor->SetCurrentNote(nullptr);
}

}  // namespace
