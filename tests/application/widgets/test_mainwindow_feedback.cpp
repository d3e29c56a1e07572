// What the main window tells a user: the commands' notices and errors reach
// the message panel (errors also as a box), failed opens say why and leave
// the world as it was, the caption names the layout's file (a component
// file opened as the world leaves it untitled), menus open with Alt and their letter, the message panel keeps its
// height, hints split into tool tip and status text, and the help item opens
// the user guide unasked or says why it could not.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QList>
#include <cstdlib>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "editortestsupport.h"
#include "filedialogstubs.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rexception.h"
#include "mainwindow/rcaptionloader.h"
#include "commands/rcommander.h"
#include "toolwindows/rformregistry.h"
#include "simcontext/rsimcontext.h"
#include "startup/rdocuments.h"
#include "rt/rtcmdevent.h"
#include "rt/rtcommand.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "mainwindow/unitmain.h"

namespace {

namespace fs = std::filesystem;

using zsapptest::OpenDialogStub;

// A command that fails as a command's state can: by throwing.
class FailingCommand : public rCommand {
public:
  FailingCommand() : rCommand(RunOnce) {
    SetDoesNotChangeWorld(true);
    AddState(&FailingCommand::Run);
  }
  void Run() { throw rException("Measure: the distance cannot be measured: no points"); }
};

class UserFeedback : public ::testing::Test {
protected:
  void SetUp() override {
    previous = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
    rEnvironment::GetGlobal()->SetEntry("Moxel.MyDocuments", nullptr, 0);
    fs::copy_file(zstest::SamplePath("cell.nwm"), tmp / "cell.nwm");
  }
  void TearDown() override {
    window.reset();
    dLogDialog::Default().ClearLog();
    dIzuzDialog::SetGlobal(previous == &dLogDialog::Default() ? nullptr : previous);
    for (const char* key : {"Moxel.MyDocuments", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  TFormMain& Make(const QStringList& arguments = {}) {
    window = zsapptest::MakeMainWindow(tmp, nullptr, arguments);
    window->resize(1000, 700);
    return *window;
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  QAction* Action(const char* name) { return window->findChild<QAction*>(name); }
  QTextEdit* Panel() { return GetFormByName("FormMessages")->findChild<QTextEdit*>("RichEdit1"); }
  bool PanelShows(const std::string& text) {
    return QTest::qWaitFor([&] { return Panel()->toPlainText().contains(QString::fromStdString(text)); }, 10000);
  }
  int Components() { return zsapptest::ComponentCount(*window); }
  void LoadCell() {
    ASSERT_TRUE(Manager().Execute(
        "simLoadLayout", 0, new rTEventParam1<const rUri&>(rUri(("file:///" + tmp / "cell.nwm").c_str()))));
    ASSERT_GT(Components(), 0);
    Manager().ClearWorldModified();  // as the open commands leave it
  }
  void ClearPanel() { GetFormByName("FormMessages")->findChild<QAction*>("actClearMessages")->trigger(); }
  bool ErrorBoxShown() { return QTest::qWaitFor([&] { return !ErrorBoxes().empty(); }, 10000); }
  // The error boxes shown so far.
  std::vector<dLogDialog::Record> ErrorBoxes() {
    std::vector<dLogDialog::Record> boxes;
    for (const dLogDialog::Record& r : dLogDialog::Default().Log())
      if (r.type == dIzuzDialog::Error) boxes.push_back(r);
    return boxes;
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  dIzuzDialog* previous = nullptr;
};

TEST_F(UserFeedback, EditItemsCopyPasteDeleteAndCutTheSelectedComponent) {
  TFormMain& w = Make();
  LoadCell();
  rSimNode* world = w.GetSimContext()->Simulation.GetWorld();
  auto* resources =
      dynamic_cast<rSimResourceSelection*>(w.GetSimContext()->FindSelection(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  rSimNode* first = world->GetFirstChild();
  const std::string name = first->GetName(nullptr);
  const int count = Components();
  resources->SetActiveNode(first);
  auto run = [&](const char* item) {
    QAction* action = Action(item);
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->isEnabled()) << item;
    action->trigger();
  };

  run("miCopy");
  EXPECT_EQ(resources->ClipCount(), 1);
  EXPECT_EQ(Components(), count);
  EXPECT_FALSE(Manager().IsWorldModified());

  // The copy lands in the world under a name of its own and is selected.
  run("miPaste");
  EXPECT_EQ(Components(), count + 1);
  rSimNode* pasted = world->GetFirstChild();
  EXPECT_EQ(std::string(pasted->GetName(nullptr)), name + " #2");
  ASSERT_EQ(resources->Count(), 1);
  EXPECT_EQ(resources->GetNode(0), pasted);
  EXPECT_TRUE(Manager().IsWorldModified());

  run("miDelete");
  EXPECT_EQ(Components(), count);
  EXPECT_EQ(resources->Count(), 0);

  // Cut takes the original out; pasting brings it back under its own name.
  resources->SetActiveNode(first);
  run("miCut");
  EXPECT_EQ(Components(), count - 1);
  run("miPaste");
  EXPECT_EQ(Components(), count);
  EXPECT_EQ(std::string(world->GetFirstChild()->GetName(nullptr)), name);

  // None of them can be undone, so nothing older is offered for undo.
  EXPECT_FALSE(Action("miUndo")->isEnabled());
  EXPECT_FALSE(Panel()->toPlainText().contains("is not available yet."));
  EXPECT_TRUE(ErrorBoxes().empty());
}

TEST_F(UserFeedback, AFailingCommandShowsItsErrorAfterItRanAndPrintsIt) {
  TFormMain& w = Make();
  FailingCommand failing;
  w.GetCommandManager()->RegisterCommand("simMeasure", &failing);
  Action("miMeasure")->trigger();
  // The box comes from the event loop, never from inside the command (or a
  // paint) that failed.
  EXPECT_TRUE(ErrorBoxes().empty());
  EXPECT_TRUE(PanelShows("the distance cannot be measured"));
  const auto boxes = ErrorBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(std::string(boxes[0].text.c_str()).find("Measure: the distance cannot be measured"), std::string::npos);
  w.GetCommandManager()->UnRegisterCommand("simMeasure");
}

TEST_F(UserFeedback, AFileThatCannotBeOpenedSaysWhyAndLeavesTheWorldAsItWas) {
  zstest::WriteFile(tmp / "notes.nwm", "These are my notes, not a layout.\n");
  fs::create_directories(tmp / "folder.nwm");
  // A layout that breaks off in the middle of a component: it is recognised,
  // and fails deep in its read.
  {
    const std::string cell = zstest::ReadFile(zstest::SamplePath("cell.nwm"));
    zstest::WriteFile(tmp / "broken.nwm", cell.substr(0, cell.size() * 3 / 5));
  }
  struct Case {
    const char* file;
    bool import;
    const char* reason;  // part of the text naming why
  };
  const Case cases[] = {
      {"missing.nwm", false, "does not exist"},
      {"notes.nwm", false, "Layout format not recognized"},
      {"folder.nwm", false, "not a regular file"},
      {"broken.nwm", false, ""},
      {"broken.nwm", true, ""},
      {"missing.nwm", true, "does not exist"},
      {"notes.nwm", true, "Layout format not recognized"},
  };
  TFormMain& w = Make();
  OpenDialogStub dialog;
  w.GetCommandManager()->RegisterCommand("dlgFileOpen", &dialog);
  LoadCell();
  const int components = Components();
  const QString caption = w.windowTitle();
  ASSERT_TRUE(caption.endsWith("cell.nwm")) << caption.toStdString();

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.import ? " imported" : " opened"));
    dLogDialog::Default().ClearLog();
    ClearPanel();
    const std::string path = tmp / c.file;
    dialog.answer = path;
    Action(c.import ? "Import1" : "miOpen")->trigger();
    EXPECT_EQ(Components(), components);
    EXPECT_EQ(w.windowTitle(), caption);
    EXPECT_FALSE(Manager().IsWorldModified());
    EXPECT_TRUE(PanelShows(path));
    EXPECT_TRUE(ErrorBoxShown());
    const auto boxes = ErrorBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string text = boxes[0].text.c_str();
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
  }
  w.GetCommandManager()->UnRegisterCommand("dlgFileOpen");
}

TEST_F(UserFeedback, TheCommandLineFileIsNamedInTheCaptionOrInTheErrorWhyItDidNotOpen) {
  fs::copy_file(zstest::SamplePath("arm.rsc"), tmp / "arm.rsc");
  const std::string layout = zstest::SampleCopy(tmp, "cell.nwm");
  struct Case {
    std::string path;
    bool opens;
    bool named;  // the caption names the file: it is the layout's own
  };
  for (const Case& c : {Case{layout, true, true}, Case{tmp / "arm.rsc", true, false},
                        Case{tmp / "missing.nwm", false, false}}) {
    SCOPED_TRACE(c.path);
    dLogDialog::Default().ClearLog();
    const std::string& path = c.path;
    TFormMain& w = Make({QString::fromStdString(path)});
    w.show();
    if (c.opens) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return Components() > 0; }, 10000));
      if (c.named) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.windowTitle().endsWith(": " + QString::fromStdString(path)); }, 10000))
            << w.windowTitle().toStdString();
      } else {
        // A component opened on its own keeps no layout address: the layout
        // is untitled, as Save (which asks for a file) takes it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.windowTitle().endsWith(": <Untitled>"); }, 10000))
            << w.windowTitle().toStdString();
        EXPECT_EQ(w.windowTitle().indexOf("arm"), -1) << w.windowTitle().toStdString();
      }
      w.RunCommand("actCmdNew");
      EXPECT_TRUE(w.windowTitle().endsWith(": <Untitled>")) << w.windowTitle().toStdString();
    } else {
      EXPECT_TRUE(PanelShows(path));
      EXPECT_TRUE(ErrorBoxShown());
      const auto boxes = ErrorBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(std::string(boxes[0].text.c_str()).find(path), std::string::npos) << boxes[0].text.c_str();
      EXPECT_TRUE(w.windowTitle().endsWith(": <Untitled>")) << w.windowTitle().toStdString();
    }
    window.reset();
  }
}

TEST_F(UserFeedback, TheMenusCarryNoMarksSoAltAndALetterOpenNone) {
  // The caption loader shows every menu title without its "&" mark (a
  // translated title rarely has the marked letter where the design had it).
  TFormMain& w = Make();
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  struct Case {
    Qt::Key key;
    const char* menu;
    const char* title;
  };
  const Case cases[] = {{Qt::Key_F, "File1", "File"},       {Qt::Key_E, "Edit1", "Edit"},
                        {Qt::Key_V, "View1", "View"},       {Qt::Key_S, "Simulation1", "Simulation"},
                        {Qt::Key_T, "Tools1", "Tools"},     {Qt::Key_H, "Help1", "Help"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    auto* menu = w.findChild<QMenu*>(c.menu);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuAction()->text(), c.title);
    QTest::keyClick(&w, c.key, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
    menu->close();
  }
}

TEST_F(UserFeedback, TheMessagePanelComesBackWithTheSplitterAtHalfTheWindowHeight) {
  TFormMain& w = Make();
  w.resize(1000, 700);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto* splitter = w.findChild<QSplitter*>("SplitterBottom");
  // Wherever the splitter stood before the panel was hidden, it comes back
  // at half the window's height.
  for (int height : {80, 200, 500}) {
    SCOPED_TRACE(height);
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    splitter->setSizes({total - height, height});
    Action("miViewMessages")->trigger();
    EXPECT_TRUE(w.GetPanelMessages()->isHidden());
    EXPECT_FALSE(splitter->handle(1)->isEnabled());
    Action("miViewMessages")->trigger();
    EXPECT_FALSE(w.GetPanelMessages()->isHidden());
    EXPECT_TRUE(splitter->handle(1)->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return splitter->sizes()[0] == w.height() / 2; }, 10000));
    EXPECT_EQ(splitter->sizes()[0], w.height() / 2);
    EXPECT_EQ(splitter->sizes()[1], total - w.height() / 2);
  }
}

TEST(CaptionLoaderHints, ShortHintIsTheToolTipAndTheLongOneTheStatusText) {
  struct Case {
    const char* hint;
    const char* toolTip;
    const char* statusTip;  // null: none of its own
  };
  const Case cases[] = {
      {"Reset|Reset the simulation", "Reset", "Reset the simulation"},
      {"Cycle Time|Cycle Time", "Cycle Time", "Cycle Time"},
      {"Zoom", "Zoom", nullptr},
      {"|Only the long one", "Only the long one", "Only the long one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    QWidget form;
    auto* button = new QWidget(&form);
    button->setObjectName("Button1");
    button->setToolTip(c.hint);
    auto* action = new QAction("Go", &form);
    action->setToolTip(c.hint);
    rCaptionLoader captions(&form);
    captions.Load();
    EXPECT_EQ(button->toolTip(), c.toolTip);
    EXPECT_EQ(action->toolTip(), c.toolTip);
    EXPECT_EQ(button->statusTip(), c.statusTip ? QString(c.statusTip) : QString());
  }
}

TEST_F(UserFeedback, ToolBarHintsShowShortAsToolTipAndLongInTheStatusBar) {
  TFormMain& w = Make();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  struct Case {
    const char* control;
    const char* toolTip;
    const char* status;
  };
  const Case cases[] = {{"imgResetUp", "Reset", "Reset the simulation"},
                        {"imgPlayUp", "Run/Stop", "Run or Stop the simulation"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    auto* control = w.findChild<QWidget*>(c.control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->toolTip(), c.toolTip);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(control, &enter);
    EXPECT_EQ(w.statusBar()->currentMessage(), c.status);
  }
}

// A guide that is not there: the shell's words alone, under "Warning", and
// no question before.
TEST_F(UserFeedback, TheHelpItemSaysTheGuideWasNotFound) {
  SetHelpFile(rString((tmp / "Zemostudio.html").c_str()));
  Make();
  Action("miContents")->trigger();
  SetHelpFile(rString());
  const auto log = dLogDialog::Default().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text.Str(), "The specified file was not found.");
  EXPECT_EQ(log[0].caption.Str(), "Warning");
  EXPECT_EQ(log[0].type, dIzuzDialog::Warning);
}

TEST_F(UserFeedback, F1OpensTheUserGuideShippedBesideTheProgram) {
  // The guide is built beside every program of the build under the main
  // program's name; the test program stands in for the main program.
  const QString guide = QCoreApplication::applicationDirPath() + "/Zemostudio.html";
  ASSERT_TRUE(QFileInfo(guide).isFile()) << guide.toStdString();
  SetHelpFile(rString(guide.toUtf8().constData()));
  QList<QUrl> opened;
  SetUrlOpener([&](const QUrl& url) {
    opened.append(url);
    return true;
  });
  TFormMain& w = Make();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::keyClick(&w, Qt::Key_F1);
  SetUrlOpener(nullptr);
  SetHelpFile(rString());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(guide));
  // The program's own guide opens unasked.
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
}

// The guide shipped beside the program sends the user only to controls the
// windows show: the teach window's motion panel makes its base and tool
// lists hidden, so the guide names the statements that change a motion's
// base or tool instead; and it names the zoom drag beside the Zoom button.
TEST_F(UserFeedback, TheGuideNamesOnlyControlsTheWindowsShow) {
  QFile file(QCoreApplication::applicationDirPath() + "/Zemostudio.html");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  const QString guide = QString::fromUtf8(file.readAll());
  window = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormWEX\n");
  TFormMain& w = *window;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QWidget* wex = GetFormByName("FormWEX");
  ASSERT_NE(wex, nullptr);
  struct Control {
    const char* name;  // the control in the teach window
    const char* text;  // how the guide would send the user to it
  };
  for (const Control& c : {Control{"ComboBoxBase", "<b>Base</b> and <b>Tool</b> lists"},
                           Control{"ComboBoxTool", "<b>Base</b> and <b>Tool</b> lists"}}) {
    auto* control = wex->findChild<QWidget*>(c.name);
    ASSERT_NE(control, nullptr) << c.name;
    if (control->isHidden()) EXPECT_FALSE(guide.contains(c.text)) << c.name << " is hidden but the guide names it";
  }
  EXPECT_TRUE(guide.contains("<b>Set Base</b>") && guide.contains("<b>Set Tool</b>"));
  const qsizetype firstCell = guide.indexOf("id=\"firstcell\""), build = guide.indexOf("id=\"build\"");
  ASSERT_TRUE(firstCell >= 0 && build > firstCell);
  EXPECT_TRUE(guide.mid(firstCell, build - firstCell).contains("<kbd>Shift</kbd> and the left button"))
      << "the first cell's zoom names no zoom drag";
}

// A desktop without a program for the guide: F1 says so in the shell's
// words under "Warning", as for any document.
TEST_F(UserFeedback, F1WithoutADesktopOpenerSaysSoInTheShellsWords) {
  const QString guide = QCoreApplication::applicationDirPath() + "/Zemostudio.html";
  ASSERT_TRUE(QFileInfo(guide).isFile()) << guide.toStdString();
  SetHelpFile(rString(guide.toUtf8().constData()));
  SetUrlOpener([](const QUrl&) { return false; });
  TFormMain& w = Make();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::keyClick(&w, Qt::Key_F1);
  SetUrlOpener(nullptr);
  SetHelpFile(rString());
  const auto log = dLogDialog::Default().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text.Str(), "There is no application associated with the given filename extension.");
  EXPECT_EQ(log[0].caption.Str(), "Warning");
  EXPECT_EQ(log[0].type, dIzuzDialog::Warning);
}

// The desktop's opener starts xdg-open and answers at once, whether or not
// xdg-open then finds a program to show the guide; one that finds none
// (here one that fails as xdg-open does then, at once or after a while, or
// dies) is noticed afterwards, and F1 says so in the shell's words by how
// it ended. Without xdg-open on the PATH the desktop's own opener is asked,
// and it finds nothing either.
TEST_F(UserFeedback, F1WhoseOpenerFindsNoProgramSaysSoInTheShellsWords) {
  const QString guide = QCoreApplication::applicationDirPath() + "/Zemostudio.html";
  ASSERT_TRUE(QFileInfo(guide).isFile()) << guide.toStdString();
  const std::string shown = QFileInfo(guide).absoluteFilePath().toStdString();
  const std::string bin = tmp / "bin";
  fs::create_directories(bin);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The PATH and the guide are the process's: both come back however the
  // test ends.
  struct Restore {
    std::string path;
    ~Restore() {
      setenv("PATH", path.c_str(), 1);
      SetHelpFile(rString());
    }
  } restore{path};
  SetHelpFile(rString(guide.toUtf8().constData()));
  TFormMain& w = Make();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  struct Case {
    const char* opener;  // the fake xdg-open's script; none on the PATH when null
    const char* said;    // the warning, in the shell's words
  };
  const char* const kNoProgram = "There is no application associated with the given filename extension.";
  const Case cases[] = {
      {"#!/bin/sh\necho \"$1\" >\"$(dirname \"$0\")/asked\"\nexit 3\n", kNoProgram},
      {"#!/bin/sh\necho \"$1\" >\"$(dirname \"$0\")/asked\"\nsleep 1\nexit 4\n",
       "The filename association is incomplete or invalid."},
      {"#!/bin/sh\necho \"$1\" >\"$(dirname \"$0\")/asked\"\nkill -9 $$\n", "Unknown Error"},
      {nullptr, kNoProgram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    fs::remove(bin + "/xdg-open");
    fs::remove(bin + "/asked");
    if (c.opener) {
      zstest::WriteFile(bin + "/xdg-open", c.opener);
      fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    }
    // Without an opener the PATH holds the empty folder alone: no browser
    // the desktop's opener could fall back on either.
    setenv("PATH", (c.opener ? bin + ":" + path : bin).c_str(), 1);
    dLogDialog::Default().ClearLog();
    ASSERT_NO_FATAL_FAILURE(zsapptest::KeyAtFocus(Qt::Key_F1));
    ASSERT_TRUE(QTest::qWaitFor([] { return !dLogDialog::Default().Log().empty(); }, 10000));
    if (c.opener) {
      EXPECT_EQ(zstest::ReadFile(bin + "/asked"), shown + "\n");
    }
    const auto log = dLogDialog::Default().Log();
    ASSERT_EQ(log.size(), 1u) << "no question before";
    EXPECT_EQ(log[0].text.Str(), c.said);
    EXPECT_EQ(log[0].caption.Str(), "Warning");
  }
}

}  // namespace
