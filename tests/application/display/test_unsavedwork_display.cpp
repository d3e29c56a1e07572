// Work that is not saved yet is never closed away without a question, on a
// real display: a value typed into the parameter window ("Param") and the
// component a wizard placed (its file chosen in File > Open) each leave a
// layout that Save is offered for and that File > Exit asks to save (the
// question answered Cancel: the window stays). A refused text in the
// parameter window gives way to the value the field's parameter keeps.
// A note's text typed into its window and credits edited after a layout
// given on the command line are changes of the same kind. Screenshots:
// "unsavedwork-param-<stage>", "unsavedwork-wizard-<stage>",
// "unsavedwork-note-<stage>", "unsavedwork-credits".
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editors/rpropertytabcontrol.h"
#include "editors/rscalaredits.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "layoutreload.h"
#include "notes/unitnote.h"
#include "mainwindow/unitmain.h"
#include "ropenglpanel.h"
#include "rt/rtvariable.h"
#include "scene/rtransforms.h"
#include "scene/rvariablespace.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitcredits.h"
#include "toolwindows/unitproperties.h"
#include "view3d/rcgraphicsframe.h"
#include "wizard/rwizard.h"
#include "wizard/unitwizard.h"
#include "wizardtestsupport.h"

namespace {

// File > Exit, answered as the user answers its question; true when the
// question "Save the changes to the layout before exiting?" was asked.
::testing::AssertionResult ExitAsksToSave(TFormMain& window) {
  QAction* exit = zsapptest::MenuBarItem(window, {"File", "Exit"});
  if (!exit) return ::testing::AssertionFailure() << "no File > Exit";
  dLogDialog::Default().ClearLog();
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerCancel);
  exit->trigger();
  const auto asked = dLogDialog::Default().Log();
  if (asked.empty()) return ::testing::AssertionFailure() << "File > Exit closed without asking";
  if (asked[0].text != rString("Save the changes to the layout before exiting?"))
    return ::testing::AssertionFailure() << "asked " << asked[0].text.c_str();
  if (!QTest::qWaitFor([&] { return window.isVisible(); }, 1000))
    return ::testing::AssertionFailure() << "the window closed after Cancel";
  return ::testing::AssertionSuccess();
}

class UnsavedWorkDisplay : public zsapptest::SampleWindowTest {
protected:
  // The view's point on the belt of a conveyor, 440 above its origin.
  QPoint OnBelt(rSimResource* conveyor) {
    double x = -1, y = -1;
    EXPECT_TRUE(window->GetGraphicsFrame()->GetWindowData().WorldToWindow(
        conveyor->Transform()->GetWorldMatrix().GetP() + rVector(0, 0, 440), x, y));
    return QPoint(int(std::lround(x)), int(std::lround(y)));
  }
};

TEST_F(UnsavedWorkDisplay, AValueTypedInTheParamTabIsAChangeThatExitAsksToSave) {
  zsapptest::LoggedBoxes boxes;
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "TabPanel1=FormProperties\n"));
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  auto* form = qobject_cast<TFormProperties*>(GetFormByName("FormProperties"));
  ASSERT_NE(form, nullptr);
  QAction* save = window->findChild<QAction*>("miSave");
  ASSERT_NE(save, nullptr);
  ASSERT_FALSE(manager.IsWorldModified()) << "the layout just opened is modified";

  // The infeed conveyor clicked on its belt.
  rSimNode* world = window->GetSimContext()->Simulation.GetWorld();
  auto* infeed = dynamic_cast<rSimResource*>(zsapptest::FindNode(world, "Infeed"));
  ASSERT_NE(infeed, nullptr);
  rOpenGLPanel* panel = window->GetGraphicsFrame()->GetPanel();
  const QPoint onBelt = OnBelt(infeed);
  QTest::mousePress(panel, Qt::LeftButton, {}, onBelt);
  QTest::mouseRelease(panel, Qt::LeftButton, {}, onBelt, 10);
  rPropertyTabControl* tabs = form->PropertyTabControl();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->GetResource() == infeed && tabs->isVisible(); }, 5000))
      << "the click did not show the conveyor in the parameter window";
  ASSERT_FALSE(manager.IsWorldModified()) << "selecting changed the layout";

  rVariable* length = infeed->GetVariableSpace()->Find("Length");
  ASSERT_NE(length, nullptr);
  auto* editor = dynamic_cast<rLabelEditVarEdit*>(tabs->FindEditor(length));
  ASSERT_NE(editor, nullptr);
  QLineEdit* field = editor->GetEdit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible(); }, 5000));
  const QString held = field->text();
  const auto type = [&](const char* text) {
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  };

  // A text that is no number is refused: the field shows the length again.
  type("abc");
  EXPECT_EQ(field->text(), held) << "the field shows a value the conveyor does not have";
  EXPECT_EQ(static_cast<rTVariable<double>*>(length)->GetValue(), 2000.0);
  EXPECT_FALSE(manager.IsWorldModified());
  EXPECT_FALSE(save->isEnabled());
  zsapptest::Screenshot(window.get(), "unsavedwork-param-1-refused");

  type("2500");
  EXPECT_EQ(static_cast<rTVariable<double>*>(length)->GetValue(), 2500.0);
  EXPECT_TRUE(manager.IsWorldModified()) << "the typed length left the layout unmodified";
  EXPECT_TRUE(save->isEnabled()) << "Save is greyed after the edit";
  zsapptest::Screenshot(window.get(), "unsavedwork-param-2-typed");

  EXPECT_TRUE(ExitAsksToSave(*window));
  EXPECT_TRUE(manager.IsWorldModified()) << "the change was dropped";
  EXPECT_EQ(static_cast<rTVariable<double>*>(length)->GetValue(), 2500.0);
  manager.Abort(true);
}

// The texts of the notes at or below node, depth first.
std::vector<std::string> NoteTexts(rSimNode* node) {
  std::vector<std::string> texts;
  node->Walk(
      [](rSimNode* n, void* out) {
        for (rFunctionality* f = static_cast<rFunctionality*>(n->Functionalities().head); f;
             f = rTDLinkList<rFunctionality>::Next(f))
          if (auto* note = dynamic_cast<rNote*>(f)) static_cast<std::vector<std::string>*>(out)->push_back(note->GetText());
      },
      &texts);
  return texts;
}

// The note texts of the layout file as File > Open reads it.
std::vector<std::string> SavedNoteTexts(const std::string& path) {
  zsapptest::OpenedLayout opened;
  EXPECT_TRUE(opened.Open(path));
  return NoteTexts(opened.context.Simulation.GetWorld());
}

TEST_F(UnsavedWorkDisplay, ANotesTextIsSavedAsTypedAndExitAsksAboutIt) {
  zsapptest::LoggedBoxes boxes;
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", ""));
  const std::string file = (tmp.Path() / "samples" / "cell.nwm").string();
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  rSimNode* world = window->GetSimContext()->Simulation.GetWorld();
  ASSERT_TRUE(NoteTexts(world).empty());
  auto* editor = qobject_cast<TFormNote*>(GetFormByName("FormNote"));
  ASSERT_NE(editor, nullptr);

  // Notes shown (the status bar's switch), then a right click on the infeed
  // conveyor's belt and "Add Note" in the menu.
  auto* showNotes = window->findChild<QWidget*>("rCommandToolButtonShowNotes");
  ASSERT_NE(showNotes, nullptr);
  QTest::mouseClick(showNotes, Qt::LeftButton);
  auto* infeed = dynamic_cast<rSimResource*>(zsapptest::FindNode(world, "Infeed"));
  ASSERT_NE(infeed, nullptr);
  rOpenGLPanel* panel = window->GetGraphicsFrame()->GetPanel();
  const QPoint onBelt = OnBelt(infeed);
  QMenu* menu = window->GetViewMenu();
  ASSERT_NE(menu, nullptr);
  zsapptest::Hover(panel, onBelt);
  QTest::mouseClick(panel, Qt::RightButton, {}, onBelt);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) << "no menu on the right click";
  QAction* addNote = menu->findChild<QAction*>("miAddNote");
  ASSERT_TRUE(addNote && addNote->isVisible()) << "the menu offers no Add Note";
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(addNote).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isVisible(); }, 5000)) << "the new note did not open";
  ASSERT_EQ(NoteTexts(world).size(), 1u);

  // Typed, then saved with the window still open.
  QTest::keyClicks(editor->GetEditor(), "Oil weekly");
  zsapptest::ScreenshotWith(window.get(), editor, "unsavedwork-note-1-typed");
  EXPECT_TRUE(manager.IsWorldModified()) << "the typed note left the layout unmodified";
  QAction* save = zsapptest::MenuBarItem(*window, {"File", "Save"});
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled()) << "Save is greyed after the typed note";
  save->trigger();
  EXPECT_EQ(SavedNoteTexts(file), std::vector<std::string>{"Oil weekly"});
  EXPECT_FALSE(manager.IsWorldModified());

  // More typed: File > Exit asks; Yes saves what the window shows and the
  // window closes.
  QTest::keyClicks(editor->GetEditor(), " and grease");
  ASSERT_TRUE(editor->isVisible());
  QAction* exit = zsapptest::MenuBarItem(*window, {"File", "Exit"});
  ASSERT_NE(exit, nullptr);
  dLogDialog::Default().ClearLog();
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerYes);
  exit->trigger();
  ASSERT_FALSE(dLogDialog::Default().Log().empty()) << "File > Exit closed without asking";
  EXPECT_EQ(dLogDialog::Default().Log()[0].text, rString("Save the changes to the layout before exiting?"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000)) << "Yes left the window open";
  EXPECT_EQ(SavedNoteTexts(file), std::vector<std::string>{"Oil weekly and grease"});
}

// Credits edited in the dialog shown after a layout given on the command
// line are a change of the layout.
TEST_F(UnsavedWorkDisplay, CreditsEditedAfterACommandLineLoadAreAChangeThatExitAsksToSave) {
  zsapptest::LoggedBoxes boxes;
  auto& run = TFormCredits::DefaultRunModal();
  const auto kept = run;
  run = [](TFormCredits& form) {
    form.QDialog::exec();
    return form.Result();
  };
  bool edited = false;
  zsapptest::WhenModal("FormCredits", [&](QWidget& form) {
    auto* name = form.findChild<QLineEdit*>("EditProjectName");
    auto* ok = form.findChild<QPushButton*>("ButtonOk");
    if (!name || !ok) return;
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, "Edited cell");
    zsapptest::ScreenshotWith(form.parentWidget() ? form.parentWidget()->window() : &form, &form,
                              "unsavedwork-credits");
    QTest::mouseClick(ok, Qt::LeftButton);
    edited = true;
  });
  Open("cell.nwm", "");
  run = kept;
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(edited) << "no credits dialog after the load";
  rCommandManager& manager = window->GetCommandManager()->GetManager();
  auto* world = dynamic_cast<rSimWorldSelection*>(
      manager.GetSelectionPool()->GetSelectionClass(rSimWorldSelection::ClassID));
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(std::string(world->GetInfoObject()->GetFieldValue("ProjectName").c_str()), "Edited cell");
  EXPECT_TRUE(manager.IsWorldModified()) << "the edited credits left the layout unmodified";
  QAction* save = window->findChild<QAction*>("miSave");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->isEnabled()) << "Save is greyed after the credits edit";
  EXPECT_TRUE(ExitAsksToSave(*window));
}

// The wizard file under the layout ending, opened as the world with File >
// Open or on the command line; the wizard is run to its Finish.
class UnsavedWizardDisplay : public ::testing::Test {
protected:
  void SetUp() override {
    const std::filesystem::path wizard = files.WizardUri().GetLocalPath().c_str();
    named = wizard.parent_path() / "crate.nwm";
    std::filesystem::copy_file(wizard, named);
  }
  void TearDown() override {
    if (window) window->GetCommandManager()->GetManager().Abort(true);
    window.reset();
    for (const char* key : {"Moxel.MyDocuments", "L10n.Language"}) rEnvironment::GetGlobal()->SetEntry(key, nullptr, 0);
  }
  // The window's wizard goes through its pages to Finish when it runs.
  void FinishWhenRun() {
    auto* form = qobject_cast<TFormWizard*>(GetFormByName("FormWizard"));
    ASSERT_NE(form, nullptr);
    form->RunModal = [this](TFormWizard& f) {
      f.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
      for (int page = 0; page < 4 && f.isVisible(); ++page) {
        auto* next = f.findChild<QPushButton*>("ButtonNext");
        if (!next || !next->isEnabled()) break;
        finished = next->text() == "Finish";
        QTest::mouseClick(next, Qt::LeftButton);
      }
      return 0;
    };
  }
  // The component placed, the layout untitled and changed: Save offered,
  // File > Exit asks.
  void ExpectUnsavedUntitledComponent() {
    ASSERT_TRUE(finished) << "the wizard did not reach Finish";
    ASSERT_EQ(zsapptest::ComponentCount(*window), 1) << "Finish placed no component";
    const std::string caption = window->windowTitle().toStdString();
    EXPECT_EQ(caption.find("crate"), std::string::npos) << "the wizard's file names the layout: " << caption;
    EXPECT_NE(caption.find("<Untitled>"), std::string::npos) << caption;
    rCommandManager& manager = window->GetCommandManager()->GetManager();
    EXPECT_TRUE(manager.IsWorldModified()) << "the placed component left the layout unmodified";
    QAction* save = window->findChild<QAction*>("miSave");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isEnabled()) << "Save is greyed after the wizard";
    EXPECT_TRUE(ExitAsksToSave(*window));
    EXPECT_EQ(zsapptest::ComponentCount(*window), 1) << "the component was dropped";
  }

  zstest::TempDir tmp;
  zsapptest::LoggedBoxes boxes;
  zsapptest::WizardFiles files{tmp};
  std::filesystem::path named;
  std::unique_ptr<TFormMain> window;
  bool finished = false;
};

TEST_F(UnsavedWizardDisplay, FileOpenOfAWizardLeavesItsComponentInAnUntitledLayoutThatExitAsksToSave) {
  window = zsapptest::MakeMainWindow(tmp, nullptr);
  window->resize(1200, 800);
  window->show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, false));
  ASSERT_NO_FATAL_FAILURE(FinishWhenRun());

  // File > Open, the file typed into the real dialog.
  auto* timer = new QTimer(window.get());
  QObject::connect(timer, &QTimer::timeout, [timer, this] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    zsapptest::TypeIntoFileDialog(*dialog, QString::fromStdString(named.string()));
  });
  timer->start(20);
  QAction* open = zsapptest::MenuBarItem(*window, {"File", "Open"});
  ASSERT_NE(open, nullptr);
  open->trigger();
  timer->stop();
  zsapptest::Screenshot(window.get(), "unsavedwork-wizard-1-opened");
  ExpectUnsavedUntitledComponent();
}

TEST_F(UnsavedWizardDisplay, AWizardGivenOnTheCommandLineLeavesItsComponentInAnUntitledLayoutThatExitAsksToSave) {
  window = zsapptest::MakeMainWindow(tmp, nullptr, {QString::fromStdString(named.string())});
  ASSERT_NO_FATAL_FAILURE(FinishWhenRun());
  window->resize(1200, 800);
  window->show();
  ASSERT_TRUE(zsapptest::WaitUntilDrawn(*window, true));
  zsapptest::Screenshot(window.get(), "unsavedwork-wizard-2-command-line");
  ExpectUnsavedUntitledComponent();
}

}  // namespace
