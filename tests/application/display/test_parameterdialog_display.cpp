// The parameter dialog of the create window's "Parameter" page, opened by
// the page's tool buttons over the real main window: Enter in a range limit
// applies it and leaves the dialog open; a name another parameter has is
// refused with the reason under the field; an allowed value of a number set
// is the leading number typed (a word is 0), and adding or removing allowed
// values leaves the parameter's value as it is. The component's name emptied in the
// node tree (F2) is refused with a box.
// Screenshots: "parameterdialog-1-range", "parameterdialog-2-takenname",
// "parameterdialog-3-set", "parameterdialog-4-emptynodename".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QScreen>
#include <QImage>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "createwindowdesk.h"
#include "commands/rcommander.h"
#include "commandwidgets/rcmdflyoutbutton.h"
#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "mainwindow/unitmain.h"
#include "modelling/rfeaturetreeframe.h"
#include "modelling/rnodetreeframe.h"
#include "modelling/rparameterframe.h"
#include "modelling/unitcreate.h"
#include "ropenglpanel.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimnodeselection.h"
#include "simulation/resource/rsimresource.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "view3d/rcgraphicsframe.h"

namespace {

// The main window with the create window, and a component "Name" made by
// "Block" as a user makes one with nothing selected.
class ParameterDialogDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    window = zsapptest::MakeMainWindow(tmp, "TabPanel1=FormCreate\n");
    ASSERT_NO_FATAL_FAILURE(zsapptest::ShowCreateWindow(*window, form));
    form->FrameFeature()->RunDialog = [](QDialog&) { return 1; };
    dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerOK);
    auto* flyOut = form->findChild<rCmdFlyOutButton*>("rCmdFlyOutButtonFeatures");
    ASSERT_NE(flyOut, nullptr);
    for (QAction* entry : flyOut->GetMenu()->actions())
      if (entry->text() == "Block") flyOut->MenuClick(entry);
    dLogDialog::Default().ClearLog();
    form->PageControl()->setCurrentIndex(2);
    frame = form->FrameVariable();
    ASSERT_NE(frame->GetResource(), nullptr) << "no component made";
  }
  void TearDown() override { window.reset(); }

  // Presses the page's tool button; the dialog it opens runs drive.
  void NewParameter(QToolButton* button, const std::function<void(QDialog&)>& drive) {
    frame->RunDialog = [&](QDialog& dialog) {
      dialog.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      drive(dialog);
      if (dialog.isVisible()) dialog.accept();
      return dialog.result();
    };
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    frame->RunDialog = [](QDialog&) { return 1; };
  }
  // Clicks the constraint choice of that caption.
  void Choose(const char* caption) {
    QAbstractButton* choice = nullptr;
    for (QAbstractButton* b : frame->ConstraintButtons->buttons())
      if (b->text() == caption) choice = b;
    ASSERT_NE(choice, nullptr) << caption;
    // On its round mark: a button is wider than its mark and caption.
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
  }
  // Types text into a field over what it shows, then presses Enter.
  static void TypeAndEnter(QLineEdit* field, const char* text) {
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }
  // Presses "Add" of the allowed values and types text into the input box
  // that asks for the value.
  void AddValue(const char* text) {
    auto* timer = new QTimer(qApp);
    int looks = 0;
    QObject::connect(timer, &QTimer::timeout, [timer, text, &looks] {
      auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) {
        // A box that never came fails the test rather than hanging it.
        if (++looks > 500) {
          timer->stop();
          timer->deleteLater();
          ADD_FAILURE() << "no input box";
        }
        return;
      }
      timer->stop();
      timer->deleteLater();
      auto* field = box->findChild<QLineEdit*>();
      ASSERT_NE(field, nullptr);
      QTest::keyClicks(field, text);
      QTest::keyClick(field, Qt::Key_Return);
    });
    timer->start(10);
    QTest::mouseClick(frame->bAdd, Qt::LeftButton);
  }

  zstest::TempDir tmp;
  zsapptest::LoggedBoxes boxes;
  std::unique_ptr<TFormMain> window;
  TFormCreate* form = nullptr;
  TFrameVariable* frame = nullptr;
};

TEST_F(ParameterDialogDisplay, EnterInARangeLimitAppliesItAndKeepsTheDialogOpen) {
  rTLimitVariable<double>* range = nullptr;
  bool openAfterMin = false, openAfterMax = false;
  NewParameter(frame->RealToolButton, [&](QDialog& dialog) {
    Choose("Range");
    range = dynamic_cast<rTLimitVariable<double>*>(frame->GetCurrent());
    ASSERT_NE(range, nullptr);
    TypeAndEnter(frame->MaxEdit, "250");
    openAfterMax = dialog.isVisible();
    if (!openAfterMax) return;
    TypeAndEnter(frame->MinEdit, "0.5");
    openAfterMin = dialog.isVisible();
    zsapptest::ScreenshotWith(window.get(), &dialog, "parameterdialog-1-range");
  });
  EXPECT_TRUE(openAfterMax) << "Enter in Max closed the dialog";
  EXPECT_TRUE(openAfterMin) << "Enter in Min closed the dialog";
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->GetMax(), 250.0);
  EXPECT_EQ(range->GetMin(), 0.5);
  EXPECT_TRUE(dLogDialog::Default().Log().empty());
}

TEST_F(ParameterDialogDisplay, ANameAnotherParameterHasIsRefusedWithTheReasonUnderTheField) {
  NewParameter(frame->IntegerToolButton, [](QDialog&) {});
  ASSERT_NE(frame->GetVariables()->Find("Integer_1"), nullptr);
  QString reason;
  bool reasonShown = false;
  QString kept;
  NewParameter(frame->RealToolButton, [&](QDialog& dialog) {
    TypeAndEnter(frame->NameEdit, "Integer_1");
    kept = frame->NameEdit->text();
    auto* label = dialog.findChild<QLabel*>("NameProblem");
    ASSERT_NE(label, nullptr) << "the dialog has no place for the reason";
    reasonShown = label->isVisible() && !label->visibleRegion().isEmpty();
    reason = label->text();
    zsapptest::ScreenshotWith(window.get(), &dialog, "parameterdialog-2-takenname");
    // A free name takes the reason away.
    TypeAndEnter(frame->NameEdit, "Speed");
    EXPECT_FALSE(label->isVisible());
  });
  EXPECT_EQ(kept, "Real_1");
  EXPECT_TRUE(reasonShown);
  EXPECT_TRUE(reason.contains("Integer_1") && reason.contains("taken")) << reason.toStdString();
  EXPECT_NE(frame->GetVariables()->Find("Speed"), nullptr);
  EXPECT_EQ(frame->GetVariables()->Find("Real_1"), nullptr);
}

TEST_F(ParameterDialogDisplay, AnAllowedValueIsTheLeadingNumberAndTheValueStaysAsItIs) {
  rTStepVariable<int>* set = nullptr;
  QStringList shown;
  QString defaultShown;
  int valueAfterRemove = -1;
  NewParameter(frame->IntegerToolButton, [&](QDialog& dialog) {
    Choose("Set");
    set = dynamic_cast<rTStepVariable<int>*>(frame->GetCurrent());
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetValue(), 0);
    // A word reads as 0, a number followed by text as that number; one the
    // int cannot hold is refused with a message.
    for (const char* v : {"abc", "30 mm", "99999999999", "40", "60"}) AddValue(v);
    for (int i = 0; i < frame->ValList->count(); ++i) shown << frame->ValList->item(i)->text();
    zsapptest::ScreenshotWith(window.get(), &dialog, "parameterdialog-3-set");
    // The allowed value 0 taken away: the parameter keeps its value.
    ASSERT_GT(frame->ValList->count(), 0);
    QListWidgetItem* zero = frame->ValList->item(0);
    QTest::mouseClick(frame->ValList->viewport(), Qt::LeftButton, {},
                      frame->ValList->visualItemRect(zero).center());
    ASSERT_TRUE(frame->bRem->isEnabled());
    QTest::mouseClick(frame->bRem, Qt::LeftButton);
    valueAfterRemove = set->GetValue();
    if (auto* combo = frame->DefBox->findChild<QComboBox*>()) defaultShown = combo->currentText();
  });
  ASSERT_NE(set, nullptr);
  const auto log = dLogDialog::Default().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::string(log[0].text.c_str()), "'99999999999' is not an integer value");
  EXPECT_EQ(shown, (QStringList{"0", "30", "40", "60"}));
  EXPECT_EQ(valueAfterRemove, 0);
  EXPECT_EQ(set->GetCurrentStep(), -1) << "the value is none of the allowed ones";
  EXPECT_NE(defaultShown, "30") << "the default field shows a value the parameter does not hold";
}

// What the view shows on the screen, as drawn last (no repaint asked).
QImage ParameterDialogViewOnScreen(QWidget* panel) {
  QGuiApplication::sync();
  const QPoint at = panel->mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), panel->width(), panel->height()).toImage();
}

int ParameterDialogChangedPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int changed = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) changed += a.pixel(x, y) != b.pixel(x, y);
  return changed;
}

// The block's length follows a parameter that rebuilds: a new value typed
// in the parameter's dialog shows in the view as soon as the dialog closes,
// with no redraw asked for by hand.
// Screenshots: "parameterdialog-5-before", "parameterdialog-6-after".
TEST_F(ParameterDialogDisplay, ClosingTheDialogOverARebuiltShapeRedrawsTheView) {
  rSimResource* component = frame->GetResource();
  rFeatureNode* block = component->FindNamedFeature("Block");
  ASSERT_NE(block, nullptr);
  auto typeDefault = [this](const char* value) {
    auto* field = frame->DefBox->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    TypeAndEnter(field, value);
  };
  NewParameter(frame->RealToolButton, [&](QDialog&) {
    if (!frame->cbRebuild->isChecked()) QTest::mouseClick(frame->cbRebuild, Qt::LeftButton, {}, QPoint(6, 6));
    typeDefault("1000");
  });
  auto* length = dynamic_cast<rTVariable<double>*>(frame->GetVariables()->Find("Real_1"));
  ASSERT_NE(length, nullptr);
  ASSERT_TRUE(length->GetFlags() & rVariable::Rebuild);
  ASSERT_TRUE(block->SetParameter("Length", "Real_1"));
  component->EvaluateNodeTree(true);
  rOpenGLPanel* panel = window->GetGraphicsFrame()->GetPanel();
  window->GetCommandManager()->GetManager().Execute("grfFillWorld");
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  zsapptest::Screenshot(window.get(), "parameterdialog-5-before");
  const QImage before = ParameterDialogViewOnScreen(panel);

  // The user opens the parameter's dialog from the list and types the new
  // value, then closes the dialog.
  QTreeWidgetItem* row = frame->VarList->topLevelItem(0);
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->text(0), "Real_1");
  bool opened = false;
  frame->RunDialog = [&](QDialog& dialog) {
    opened = true;
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    typeDefault("3000");
    QTest::mouseClick(dialog.findChild<QPushButton*>("bClose"), Qt::LeftButton);
    return dialog.result();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->VarList->isVisible(); }, 5000));
  const QPoint at = frame->VarList->visualItemRect(row).center();
  QTest::mouseClick(frame->VarList->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return row->isSelected(); }, 2000));
  // The second press opens the modal dialog, which runs inside the click.
  QTest::mouseDClick(frame->VarList->viewport(), Qt::LeftButton, {}, at);
  if (QGuiApplication::mouseButtons() & Qt::LeftButton) QTest::mouseRelease(frame->VarList->viewport(), Qt::LeftButton, {}, at);
  frame->RunDialog = [](QDialog&) { return 1; };
  ASSERT_TRUE(opened) << "the double click opened no dialog";
  ASSERT_EQ(length->GetValue(), 3000.0);

  // Three times as long: a good part of the view changes, unasked.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ParameterDialogChangedPixels(before, ParameterDialogViewOnScreen(panel)) > 2000; },
                              5000))
      << "the view still shows the old block";
  zsapptest::Screenshot(window.get(), "parameterdialog-6-after");
}

TEST_F(ParameterDialogDisplay, AnEmptyNameTypedInTheNodeTreeIsRefusedWithABox) {
  QTreeWidget* tree = form->FrameHierarchy()->NodeView();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* item = tree->topLevelItem(0);
  ASSERT_EQ(item->text(0), "Name");
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  (void)QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_F2);
  QLineEdit* editor = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (editor = tree->viewport()->findChild<QLineEdit*>()) != nullptr && editor->isVisible(); }, 10000))
      << "F2 opened no editor";
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dLogDialog::Default().Log().empty(); }, 5000)) << "no box";
  zsapptest::Screenshot(window.get(), "parameterdialog-4-emptynodename");
  const auto log = dLogDialog::Default().Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(std::string(log[0].caption.c_str()) + ": " + log[0].text.c_str(),
            "Resource Name Conflict: Resource name can not be empty.");
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Name");
  EXPECT_STREQ(frame->GetResource()->GetName(nullptr), "Name");
}

}  // namespace
