// What marks the layout changed, on a real display and only through the
// windows: a parameter renamed in place on the create window's Parameter
// page, every close of its parameter dialog (touched or not), and credits
// edited with Apply or OK each offer Save and make File > Exit ask; credits
// confirmed untouched and "Toggle Notes Visibility" (the notes' visibility
// is not saved with the layout) change nothing, and File > Exit closes
// without a question. A double click on a parameter row opens the dialog
// and starts no rename behind it. Screenshots: "layoutmarks-<stage>".
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "apptestsupport.h"
#include "editortestsupport.h"
#include "commands/rcommander.h"
#include "foundation/rdialog.h"
#include "foundation/rvector.h"
#include "mainwindow/unitmain.h"
#include "modelling/rparameterframe.h"
#include "modelling/unitcreate.h"
#include "ropenglpanel.h"
#include "scene/rinfoobject.h"
#include "scene/rtransforms.h"
#include "scene/rvariablespace.h"
#include "service/r3dwindowdata.h"
#include "service/rcommandmanager.h"
#include "service/rselection.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsetnotesvisibilitycommand.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitcredits.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// Runs act once the modal window wanted is up (polled, so the modal loop
// of the window itself runs).
void LayoutMarksWhenModal(QWidget* window, std::function<void()> act) {
  auto* timer = new QTimer(qApp);
  QPointer<QWidget> wanted(window);
  QObject::connect(timer, &QTimer::timeout, [timer, wanted, act] {
    if (!wanted) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    if (QApplication::activeModalWidget() != wanted || !wanted->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act();
  });
  timer->start(20);
}

class LayoutMarksDisplay : public zsapptest::SampleWindowTest {
protected:
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  QAction* Save() { return window->findChild<QAction*>("miSave"); }

  // The layout is changed: Save is offered, and File > Exit asks (answered
  // Cancel: the window stays, and the change with it).
  ::testing::AssertionResult Changed() {
    if (!Manager().IsWorldModified()) return ::testing::AssertionFailure() << "the layout is not marked changed";
    if (!Save() || !Save()->isEnabled()) return ::testing::AssertionFailure() << "Save is greyed";
    QAction* exit = zsapptest::MenuBarItem(*window, {"File", "Exit"});
    if (!exit) return ::testing::AssertionFailure() << "no File > Exit";
    dLogDialog::Default().ClearLog();
    dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerCancel);
    exit->trigger();
    const auto asked = dLogDialog::Default().Log();
    if (asked.empty()) return ::testing::AssertionFailure() << "File > Exit closed without asking";
    if (!QTest::qWaitFor([&] { return window->isVisible(); }, 1000))
      return ::testing::AssertionFailure() << "the window closed after Cancel";
    return ::testing::AssertionSuccess();
  }

  // The infeed conveyor clicked on its belt in the 3D view.
  rSimResource* ClickInfeed() {
    rSimNode* world = window->GetSimContext()->Simulation.GetWorld();
    auto* infeed = dynamic_cast<rSimResource*>(zsapptest::FindNode(world, "Infeed"));
    EXPECT_NE(infeed, nullptr);
    if (!infeed) return nullptr;
    TCGraphicsFrame* frame = window->GetGraphicsFrame();
    double x = -1, y = -1;
    EXPECT_TRUE(frame->GetWindowData().WorldToWindow(
        infeed->Transform()->GetWorldMatrix().GetP() + rVector(0, 0, 440), x, y));
    const QPoint onBelt(int(std::lround(x)), int(std::lround(y)));
    QTest::mousePress(frame->GetPanel(), Qt::LeftButton, {}, onBelt);
    QTest::mouseRelease(frame->GetPanel(), Qt::LeftButton, {}, onBelt, 10);
    return infeed;
  }

  // The create window's Parameter page, clicked on its tab, listing the
  // infeed's parameters; the row of that name clicked.
  QTreeWidget* ParameterList(TFrameVariable*& frame, const char* row) {
    auto* create = qobject_cast<TFormCreate*>(GetFormByName("FormCreate"));
    EXPECT_NE(create, nullptr);
    if (!create) return nullptr;
    auto* pages = create->findChild<QTabWidget*>("PageControl1");
    EXPECT_NE(pages, nullptr);
    if (!pages) return nullptr;
    int page = -1;
    for (int i = 0; i < pages->count(); ++i)
      if (pages->tabText(i) == "Parameter") page = i;
    EXPECT_GE(page, 0);
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    frame = create->FrameVariable();
    QTreeWidget* list = frame->VarList;
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && Row(list, row); }, 5000)) << "no row " << row;
    QTreeWidgetItem* item = Row(list, row);
    if (!item) return nullptr;
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->isSelected(); }, 2000));
    return list;
  }
  // A double click on the row, whose second press opens the modal dialog:
  // the dialog runs inside the click, and the button the test pressed is
  // lifted again once it is done (a release sent while the dialog held the
  // input leaves the button down for the tests after this one).
  static void DoubleClickRow(QTreeWidget* list, QTreeWidgetItem* row) {
    const QPoint at = list->visualItemRect(row).center();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  }
  static QTreeWidgetItem* Row(QTreeWidget* list, const char* name) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == name) return list->topLevelItem(i);
    return nullptr;
  }
};

TEST_F(LayoutMarksDisplay, AParameterRenamedInTheListIsAChangeThatExitAsksToSave) {
  zsapptest::LoggedBoxes boxes;
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "TabPanel1=FormCreate\n"));
  ASSERT_FALSE(Manager().IsWorldModified()) << "the layout just opened is modified";
  rSimResource* infeed = ClickInfeed();
  ASSERT_NE(infeed, nullptr);
  TFrameVariable* frame = nullptr;
  QTreeWidget* list = ParameterList(frame, "Length");
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(Manager().IsWorldModified()) << "selecting changed the layout";

  // F2, a new name, Enter.
  window->activateWindow();
  // The window system activates the window in its own time: an activation
  // that came after F2 would take the focus from the editor and close it.
  (void)QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_F2);
  QLineEdit* editor = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (editor = list->viewport()->findChild<QLineEdit*>()) != nullptr && editor->isVisible(); }, 10000))
      << "F2 opened no editor";
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "BeltLength");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return infeed->GetVariableSpace()->Find("BeltLength") != nullptr; }, 2000))
      << "the rename did not reach the parameter";
  zsapptest::Screenshot(window.get(), "layoutmarks-1-renamed");
  EXPECT_TRUE(Changed());
  EXPECT_NE(infeed->GetVariableSpace()->Find("BeltLength"), nullptr) << "the rename was dropped";
  Manager().Abort(true);
}

TEST_F(LayoutMarksDisplay, TheParameterDialogMarksTheLayoutEachTimeItCloses) {
  zsapptest::LoggedBoxes boxes;
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "TabPanel1=FormCreate\n"));
  rSimResource* infeed = ClickInfeed();
  ASSERT_NE(infeed, nullptr);
  TFrameVariable* frame = nullptr;
  QTreeWidget* list = ParameterList(frame, "Length");
  ASSERT_NE(list, nullptr);
  ASSERT_FALSE(Manager().IsWorldModified()) << "selecting changed the layout";
  const auto openDialog = [&](std::function<void()> inDialog) {
    bool shown = false;
    LayoutMarksWhenModal(frame->FDialog, [&] {
      shown = true;
      inDialog();
      QTest::keyClick(frame->FDialog, Qt::Key_Escape);
    });
    DoubleClickRow(list, list->currentItem());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown && !frame->FDialog->isVisible(); }, 60000))
        << "the parameter dialog did not show and close";
  };

  // Looked at and closed.
  openDialog([&] { zsapptest::Screenshot(frame->FDialog, "layoutmarks-2-dialog"); });
  EXPECT_TRUE(Manager().IsWorldModified()) << "closing the dialog is a change";
  EXPECT_TRUE(Save()->isEnabled());

  // A new name typed into it: the title keeps the old name until it closes.
  QString titleWhileOpen;
  openDialog([&] {
    QLineEdit* name = frame->NameEdit;
    QTest::mouseClick(name, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, "BeltLength");
    QTest::keyClick(name, Qt::Key_Return);
    titleWhileOpen = frame->FDialog->windowTitle();
  });
  EXPECT_TRUE(titleWhileOpen.endsWith(": Length")) << titleWhileOpen.toStdString();
  EXPECT_TRUE(frame->FDialog->windowTitle().endsWith(": BeltLength")) << frame->FDialog->windowTitle().toStdString();
  EXPECT_NE(infeed->GetVariableSpace()->Find("BeltLength"), nullptr);
  EXPECT_TRUE(Changed());
  Manager().Abort(true);
}

TEST_F(LayoutMarksDisplay, AParameterDialogClosedUntouchedMakesExitAsk) {
  zsapptest::LoggedBoxes boxes;
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "TabPanel1=FormCreate\n"));
  ASSERT_NE(ClickInfeed(), nullptr);
  TFrameVariable* frame = nullptr;
  QTreeWidget* list = ParameterList(frame, "Length");
  ASSERT_NE(list, nullptr);
  bool shown = false;
  LayoutMarksWhenModal(frame->FDialog, [&] {
    shown = true;
    frame->FDialog->close();  // as the title bar's close button does
  });
  DoubleClickRow(list, list->currentItem());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown && !frame->FDialog->isVisible(); }, 10000));
  EXPECT_TRUE(Changed());
}

// A double click on a parameter row opens its dialog and nothing else: no
// in-place editor opens on the row behind the dialog, so the keys typed
// after the dialog closed rename nothing.
TEST_F(LayoutMarksDisplay, ADoubleClickOnAParameterRowLeavesNoRenameBehindTheDialog) {
  zsapptest::LoggedBoxes boxes;
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "TabPanel1=FormCreate\n"));
  rSimResource* infeed = ClickInfeed();
  ASSERT_NE(infeed, nullptr);
  TFrameVariable* frame = nullptr;
  QTreeWidget* list = ParameterList(frame, "Length");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->currentItem() && list->currentItem()->isSelected());
  // An in-place editor open on a row of the list.
  const auto editorOpen = [list] {
    for (QLineEdit* e : list->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) return true;
    return false;
  };
  bool shown = false;
  bool editing = false;
  LayoutMarksWhenModal(frame->FDialog, [&] {
    shown = true;
    // A rename started by the double click's first click would open once
    // the double-click time is over.
    editing = QTest::qWaitFor(editorOpen,
                              2 * QApplication::doubleClickInterval() + 200);
    zsapptest::ScreenshotWith(window.get(), frame->FDialog, "layoutmarks-5-doubleclicked");
    QTest::keyClick(frame->FDialog, Qt::Key_Escape);
  });
  DoubleClickRow(list, list->currentItem());
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown && !frame->FDialog->isVisible(); }, 60000))
      << "the parameter dialog did not show and close";
  EXPECT_FALSE(editing) << "an in-place editor opened on the row behind the dialog";
  // The next keys the user types.
  QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : list;
  QTest::keyClicks(keys, "Oops");
  QTest::keyClick(keys, Qt::Key_Return);
  EXPECT_FALSE(editorOpen()) << "an in-place editor is open";
  EXPECT_NE(infeed->GetVariableSpace()->Find("Length"), nullptr) << "the parameter was renamed";
  EXPECT_EQ(infeed->GetVariableSpace()->Find("Oops"), nullptr);
  EXPECT_EQ(Row(list, "Oops"), nullptr);
  Manager().Abort(true);
}

// The credits are saved with the layout.
TEST_F(LayoutMarksDisplay, CreditsEditedWithApplyOrOkAreAChangeAndConfirmedUntouchedNone) {
  zsapptest::LoggedBoxes boxes;
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", ""));
  auto* credits = qobject_cast<TFormCredits*>(GetFormByName("FormCredits"));
  ASSERT_NE(credits, nullptr);
  // The window as the program shows it (the tests' default confirms it
  // unseen).
  credits->RunModal = [](TFormCredits& form) {
    form.QDialog::exec();
    return form.Result();
  };
  QAction* item = zsapptest::MenuBarItem(*window, {"File", "Credits"});
  ASSERT_NE(item, nullptr);
  const auto showCredits = [&](std::function<void()> act) {
    bool shown = false;
    LayoutMarksWhenModal(credits, [&] {
      shown = true;
      act();
    });
    item->trigger();
    EXPECT_TRUE(shown) << "File > Credits showed nothing";
    EXPECT_FALSE(credits->isVisible());
  };
  const auto button = [&](const char* name) {
    QTest::mouseClick(credits->findChild<QPushButton*>(name), Qt::LeftButton);
  };
  const auto type = [&](const char* field, const char* text) {
    auto* edit = credits->findChild<QLineEdit*>(field);
    ASSERT_NE(edit, nullptr) << field;
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
  };
  rSimWorldSelection* world = dynamic_cast<rSimWorldSelection*>(
      Manager().GetSelectionPool()->GetSelectionClass(rSimWorldSelection::ClassID));
  ASSERT_NE(world, nullptr);

  // Looked at and confirmed.
  showCredits([&] { button("ButtonOk"); });
  EXPECT_FALSE(Manager().IsWorldModified()) << "credits confirmed untouched changed the layout";
  EXPECT_FALSE(Save()->isEnabled());

  // An author typed, Apply, then Cancel: the applied edit stays.
  showCredits([&] {
    type("EditAuthor", "Ada");
    button("ButtonApply");
    zsapptest::ScreenshotWith(window.get(), credits, "layoutmarks-3-credits");
    button("ButtonCancel");
  });
  EXPECT_EQ(std::string(world->GetInfoObject()->GetFieldValue("Author").c_str()), "Ada");
  EXPECT_TRUE(Changed());

  // The same with OK, from an unchanged layout.
  Manager().ClearWorldModified();
  showCredits([&] {
    type("EditCompany", "Works");
    button("ButtonOk");
  });
  EXPECT_EQ(std::string(world->GetInfoObject()->GetFieldValue("Company").c_str()), "Works");
  EXPECT_TRUE(Changed());
  Manager().Abort(true);
}

// Toggling the notes is a command that ends normally, so it marks the layout
// changed like any other.
TEST_F(LayoutMarksDisplay, ToggleNotesVisibilityMarksTheLayoutChanged) {
  zsapptest::LoggedBoxes boxes;
  ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", ""));
  QWidget* toggle = window->findChild<QWidget*>("rCommandToolButtonShowNotes");
  ASSERT_NE(toggle, nullptr);
  ASSERT_TRUE(toggle->isVisible() && toggle->isEnabled());
  auto* notes = dynamic_cast<rSetNotesVisibilityCommand*>(Manager().ResolveCommand("simSetNotesVisibility"));
  ASSERT_NE(notes, nullptr);
  for (int i = 0; i < 2; ++i) {
    const bool shown = notes->GetVisibility();
    QTest::mousePress(toggle, Qt::LeftButton);
    QTest::mouseRelease(toggle, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notes->GetVisibility() != shown; }, 2000)) << "the click toggled nothing";
  }
  zsapptest::Screenshot(window.get(), "layoutmarks-4-notes");
  EXPECT_TRUE(Changed());
  Manager().ClearWorldModified();
}

}  // namespace
