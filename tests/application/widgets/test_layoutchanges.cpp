// Edits made in the program's editors mark the layout changed when they
// change what a save writes, and only then: a value typed in the parameter
// window (a conveyor's length, a pattern's step count), and the windows that
// the "..." rows open to edit an object in place (a pattern, document links,
// an interface's sections). Each runs in a main window (offscreen) on the
// sample cell, read as File > Open leaves it: unmodified.
#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "apptestsupport.h"
#include "commands/rcommander.h"
#include "editors/rdialogbuttonedits.h"
#include "editors/rmaterialpicker.h"
#include "editors/rinterfacevaredits.h"
#include "editors/rpropertytabcontrol.h"
#include "editors/rscalaredits.h"
#include "editors/rvariableedit.h"
#include "editors/unitpatternedit.h"
#include "editors/unitsectionedit.h"
#include "editortestsupport.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcommand.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "service/rcommandmanager.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/functionality/rlocationpattern.h"
#include "simulation/functionality/rsimpatterncontainer.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "testsupport.h"
#include "toolwindows/unitproperties.h"

namespace {

class LayoutChanges : public ::testing::Test {
protected:
  void SetUp() override {
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
    window = zsapptest::MakeMainWindow(tmp, nullptr);
    const rUri uri(("file://" + zstest::SamplePath("cell.nwm")).c_str());
    ASSERT_TRUE(Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri)));
    infeed = dynamic_cast<rSimResource*>(zsapptest::FindNode(window->GetSimContext()->Simulation.GetWorld(), "Infeed"));
    ASSERT_NE(infeed, nullptr);
    // A pallet place on the conveyor: its step counts are parameters of
    // the conveyor, listed on their own tab.
    pallet = new rSimPatternContainer;
    pallet->SetName("Slots");
    infeed->AddFunctionality(pallet);
    pallet->SetPattern(new rGenericPattern);
    links = new rDocumentLinks;
    links->SetName("Manuals");
    infeed->AddFunctionality(links);
    port = new rSimInterface;
    port->SetName("Port");
    infeed->AddFunctionality(port);
    // As an open leaves it: what the file holds.
    Manager().ClearWorldModified();
    save = window->findChild<QAction*>("miSave");
    ASSERT_NE(save, nullptr);
  }
  void TearDown() override {
    TFormPatternEdit::Exec = patternExec;
    TFormSectionEdit::Exec = sectionExec;
    if (window) Manager().Abort(true);
    window.reset();
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }

  const std::function<int(QDialog*)> patternExec = TFormPatternEdit::Exec;
  const std::function<int(QDialog*)> sectionExec = TFormSectionEdit::Exec;
  zstest::TempDir tmp;
  zsapptest::LoggedBoxes boxes;
  std::unique_ptr<TFormMain> window;
  rSimResource* infeed = nullptr;
  rSimPatternContainer* pallet = nullptr;
  rDocumentLinks* links = nullptr;
  rSimInterface* port = nullptr;
  QAction* save = nullptr;
};

struct LayoutChangeTypedCase {
  const char* variable;  // of the conveyor; null: its name
  const char* typed;
  bool changes;  // the layout is changed afterwards
  const char* shown;  // the field afterwards
  const char* twin = nullptr;  // the name the outfeed holds before, when given
};

// The conveyor is selected and its parameters shown in the parameter
// window; each value is typed into its field and Enter pressed.
TEST_F(LayoutChanges, AValueTypedInTheParameterWindowMarksTheLayoutOnlyWhenItChangesTheValue) {
  const LayoutChangeTypedCase cases[] = {
      {"Length", "2000", false, "2000.00"},  // the value it has
      {"Length", "abc", false, "2000.00"},   // refused: the value stays, and shows
      {"Length", "1000*", false, "2000.00"},
      {"Length", "2500", true, "2500.00"},
      {"Slots::XSteps", "abc", false, "1"},
      {"Slots::XSteps", "3", true, "3"},
      {"Slots::XSteps", "3", false, "3"},
      {nullptr, "Infeed", false, "Infeed"},
      {nullptr, "Feeder", true, "Feeder"},
      // A layout holding the name twice: the name passed by unchanged is
      // checked, comes back numbered, and that changes the layout.
      {nullptr, "Feeder", true, "Feeder #2", "Feeder"},
  };
  auto* form = qobject_cast<TFormProperties*>(window->OpenToolForm("FormProperties"));
  ASSERT_NE(form, nullptr);
  window->DockToolForm(form);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  form->show();
  auto* resources = dynamic_cast<rSimResourceSelection*>(
      Manager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
  ASSERT_NE(resources, nullptr);
  resources->SetActiveNode(infeed);
  rPropertyTabControl* tabs = form->PropertyTabControl();
  for (const LayoutChangeTypedCase& c : cases) {
    const std::string name = c.variable ? c.variable : "Name";
    SCOPED_TRACE(name + " <- " + c.typed);
    if (c.twin) {
      auto* outfeed = zsapptest::FindNode(window->GetSimContext()->Simulation.GetWorld(), "Outfeed");
      ASSERT_NE(outfeed, nullptr);
      outfeed->SetName(c.twin);
    }
    Manager().ClearWorldModified();
    QLineEdit* field = tabs->GetNameEdit()->GetEdit();
    if (c.variable) {
      rVariable* v = infeed->GetVariableSpace()->Find(c.variable);
      ASSERT_NE(v, nullptr);
      auto* editor = dynamic_cast<rLabelEditVarEdit*>(tabs->FindEditor(v));
      ASSERT_NE(editor, nullptr);
      field = editor->GetEdit();
    }
    // The field's own tab, as a click on it shows it.
    QTabBar* bar = tabs->GetTabBar();
    int tab = 0;
    for (int i = 0; i < bar->count(); ++i)
      if (name.find(bar->tabText(i).toStdString() + "::") == 0) tab = i;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->isVisible(); }, 5000));
    zsapptest::EditorHost::Type(field, c.typed);
    zsapptest::EditorHost::Enter(field);
    EXPECT_EQ(Manager().IsWorldModified(), c.changes);
    EXPECT_EQ(save->isEnabled(), c.changes) << "Save does not follow the change";
    EXPECT_EQ(field->text().toStdString(), c.shown);
  }
}

struct LayoutChangeRowCase {
  const char* what;
  // Makes the row for the object and has its window shown through run.
  std::function<rDialogButtonVarEdit*(QWidget* host, const std::function<int(QDialog*)>& run)> make;
  const char* button;  // what the user clicks in the window, or null: closed untouched
  bool changes;
};

// A "..." row opens its window; the user clicks one of its buttons (or
// nothing) and closes it.
TEST_F(LayoutChanges, AWindowOpenedFromARowMarksTheLayoutWhenItChangedTheObject) {
  rTReferenceVariable<rSimPatternContainer> pattern("Pattern", pallet);
  rTReferenceVariable<rDocumentLinks> manuals("Links", links);
  rTReferenceVariable<rSimInterface> sections("Port", port);
  auto patternRow = [&](QWidget* host, const std::function<int(QDialog*)>& run) -> rDialogButtonVarEdit* {
    TFormPatternEdit::Exec = run;
    auto* e = new rPatternVarEdit(host);
    e->Associate(&pattern);
    return e;
  };
  auto linksRow = [&](QWidget* host, const std::function<int(QDialog*)>& run) -> rDialogButtonVarEdit* {
    auto* e = new rDocumentLinksVarEdit(host);
    e->ExecDialog = run;
    e->Associate(&manuals);
    return e;
  };
  auto sectionsRow = [&](QWidget* host, const std::function<int(QDialog*)>& run) -> rDialogButtonVarEdit* {
    TFormSectionEdit::Exec = run;
    auto* e = new rInterfaceVarEdit(host);
    e->Associate(&sections);
    return e;
  };
  // The pattern editor adds a pattern only where there is none.
  pallet->SetPattern(nullptr);
  const LayoutChangeRowCase cases[] = {
      {"pattern, closed untouched", patternRow, nullptr, false},
      {"pattern, one added", patternRow, "ButtonAdd", true},
      {"document links, closed untouched", linksRow, nullptr, false},
      {"document links, a link added", linksRow, "ToolButton1", true},
      {"interface sections, closed untouched", sectionsRow, nullptr, false},
      {"interface sections, a section added", sectionsRow, "ToolButton1", true},
  };
  for (const LayoutChangeRowCase& c : cases) {
    SCOPED_TRACE(c.what);
    Manager().ClearWorldModified();
    QWidget host;
    host.resize(300, 30);
    host.show();
    bool ran = false;
    const auto run = [&](QDialog* dialog) {
      ran = true;
      dialog->show();
      if (c.button) {
        auto* button = dialog->findChild<QAbstractButton*>(c.button);
        EXPECT_NE(button, nullptr);
        if (button) QTest::mouseClick(button, Qt::LeftButton);
      }
      dialog->hide();
      return int(QDialog::Accepted);
    };
    rDialogButtonVarEdit* row = c.make(&host, run);
    row->SetCommandManager(window->GetCommandManager());
    row->setGeometry(0, 0, 300, 21);
    row->show();
    QTest::mouseClick(row->GetButton(), Qt::LeftButton);
    EXPECT_TRUE(ran) << "the row opened no window";
    EXPECT_EQ(Manager().IsWorldModified(), c.changes);
    EXPECT_EQ(save->isEnabled(), c.changes);
  }
}

}  // namespace
