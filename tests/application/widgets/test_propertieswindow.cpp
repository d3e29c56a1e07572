// The parameter window in a real main window (offscreen) on the sample cell:
// it follows the component selection (one component shown, two hide the
// tabs), names the component and picks its material on the first tab, and
// after an edit does what the variable's flags ask, for every
// kind of editor: made unique and rebuilt (new geometry), updated at the
// engine's time, then rendered.
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/rcommander.h"
#include "editors/rmaterialpicker.h"
#include "editors/rpropertytabcontrol.h"
#include "editors/rscalaredits.h"
#include "editors/rvariableedit.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/ruri.h"
#include "messagecollector.h"
#include "mainwindow/rappcontext.h"
#include "mainwindow/unitmain.h"
#include "rt/rtcommand.h"
#include "rt/rtvariable.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rmessage.h"
#include "service/rcommandmanager.h"
#include "service/rfeature.h"
#include "service/rmatreader.h"
#include "simcontext/rsimcontext.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rplugplaycommand.h"
#include "simulation/resource/rsimattributeloader.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rparameterinfo.h"
#include "testsupport.h"
#include "toolwindows/rformregistry.h"
#include "toolwindows/unitproperties.h"

namespace {

// Writes what the component looks like whenever it is updated.
struct PropWinProbe : rFunctionality {
  std::vector<std::string>* log = nullptr;
  rSimResource* component = nullptr;
  bool fails = false;
  void Update(double t) override {
    if (fails) throw rMessage("the probe broke");
    if (!log) return;
    // One update may reach a behaviour more than once; each is the same.
    const std::string seen = "update at " + std::to_string(t) + (component->IsUnique() ? ", unique" : ", shared");
    if (log->empty() || log->back() != seen) log->push_back(seen);
  }
};

// The height of the component's geometry.
double PropWinHeight(rSimResource* component) {
  rVector min, max;
  if (!component->GetGeometry() || !component->GetGeometry()->GetContainer()) return 0.0;
  if (!component->GetGeometry()->GetContainer()->GetBoundingBox(min, max)) return 0.0;
  return max.z - min.z;
}

rSimResource* PropWinFind(rSimNode* node, const char* name) {
  const char* own = node->GetName(nullptr);
  if (own && std::string(own) == name) return dynamic_cast<rSimResource*>(node);
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (rSimResource* hit = PropWinFind(c, name)) return hit;
  return nullptr;
}

class PropertiesWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
    zstest::WriteFile(tmp / "p.ini", "[P]\n");
    QStringList args{"Zemostudio", QString::fromUtf8(("/i=" + (tmp / "p.ini")).c_str()), "/p=P"};
    window = std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(tmp / "Zemostudio")));
    const rUri uri(("file://" + zstest::SamplePath("cell.nwm")).c_str());
    ASSERT_TRUE(Manager().Execute("simLoadLayout", 0, new rTEventParam1<const rUri&>(uri)));
    form = qobject_cast<TFormProperties*>(window->OpenToolForm("FormProperties"));
    ASSERT_NE(form, nullptr);
    tabs = form->PropertyTabControl();
    resources = dynamic_cast<rSimResourceSelection*>(
        Manager().GetSelectionPool()->GetSelectionClass(rSimResourceSelection::ClassID));
    ASSERT_NE(resources, nullptr);
    infeed = Component("Infeed");
    outfeed = Component("Outfeed");
    ASSERT_NE(infeed, nullptr);
    ASSERT_NE(outfeed, nullptr);
  }
  void TearDown() override {
    if (window) {
      window->GetSimContext()->SetRunning(false);
      Manager().Abort(true);
    }
    window.reset();
    rEnvironment::GetGlobal()->SetEntry("L10n.Language", nullptr, 0);
  }
  void Show(bool docked) {
    if (docked) window->DockToolForm(form);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    form->show();
  }
  rCommandManager& Manager() { return window->GetCommandManager()->GetManager(); }
  rSimResource* Component(const char* name) { return PropWinFind(window->GetSimContext()->Simulation.GetWorld(), name); }
  std::vector<std::string> TabTexts() const {
    std::vector<std::string> out;
    for (int i = 0; i < tabs->GetTabBar()->count(); ++i) out.push_back(tabs->GetTabBar()->tabText(i).toStdString());
    return out;
  }
  // The editor of the component's variable of that name.
  rVariableEdit* Editor(rSimResource* c, const char* name) {
    return tabs->FindEditor(c->GetVariableSpace()->Find(name));
  }

  zstest::TempDir tmp;
  std::unique_ptr<TFormMain> window;
  TFormProperties* form = nullptr;
  rPropertyTabControl* tabs = nullptr;
  rSimResourceSelection* resources = nullptr;
  rSimResource* infeed = nullptr;
  rSimResource* outfeed = nullptr;
};

TEST_F(PropertiesWindowTest, ItIsTheRegisteredWindowOfItsNameWithItsOwnContext) {
  EXPECT_TRUE(IsFormClassRegistered("FormProperties"));
  EXPECT_EQ(GetFormByName("FormProperties"), form);
  EXPECT_EQ(form->windowTitle(), "Param");
  EXPECT_EQ(form->AppContext()->GetRegName(), "Parameters");
  ASSERT_EQ(form->AppContext()->GetSelGroupCount(), 1);
  EXPECT_EQ(form->AppContext()->GetSelGroup(0), "DefaultOrder");
}

TEST_F(PropertiesWindowTest, OneSelectedComponentIsShownAndTwoHideTheTabs) {
  Show(true);
  infeed->GetVariableSpace()->Add(new rTVariable<double>("Motion::Speed"));
  infeed->GetVariableSpace()->Find("Motion::Speed")->SetFlags(rVariable::DefaultFlags);
  EXPECT_TRUE(tabs->isHidden());

  resources->SetActiveNode(infeed);
  EXPECT_FALSE(tabs->isHidden());
  EXPECT_EQ(form->GetResource(), infeed);
  EXPECT_EQ(TabTexts(), (std::vector<std::string>{"General", "Buffer", "Motion"}));
  ASSERT_NE(Editor(infeed, "Length"), nullptr);
  EXPECT_FALSE(Editor(infeed, "Length")->isHidden());

  resources->AddNode(outfeed);
  EXPECT_TRUE(tabs->isHidden());
  EXPECT_EQ(form->GetResource(), nullptr);

  resources->RemoveNode(infeed);
  EXPECT_FALSE(tabs->isHidden());
  EXPECT_EQ(form->GetResource(), outfeed);
  EXPECT_EQ(TabTexts(), (std::vector<std::string>{"General", "Buffer"}));

  resources->SetActiveNode(nullptr);
  EXPECT_TRUE(tabs->isHidden());
}

TEST_F(PropertiesWindowTest, FloatingTheWindowIsItsTabsHeightPlus28) {
  Show(false);
  ASSERT_TRUE(form->isWindow());
  resources->SetActiveNode(infeed);
  ASSERT_FALSE(tabs->isHidden());
  const int oneRow = form->height();
  EXPECT_EQ(oneRow, tabs->height() + 28);
  for (const char* name : {"Width", "Height"}) {
    auto* v = new rTVariable<double>(name);
    v->SetFlags(rVariable::DefaultFlags);
    infeed->GetVariableSpace()->Add(v);
  }
  EXPECT_EQ(form->height(), tabs->height() + 28);
  EXPECT_GT(form->height(), oneRow);
  EXPECT_EQ(tabs->width(), form->width());
}

TEST_F(PropertiesWindowTest, DockedTheWindowTakesItsParentsClientHeight) {
  Show(true);
  ASSERT_FALSE(form->isWindow());
  resources->SetActiveNode(infeed);
  ASSERT_FALSE(tabs->isHidden());
  // Its height is the parent's client height, with no cap of its own that
  // would keep the dock window from growing.
  const int client = form->parentWidget()->contentsRect().height();
  EXPECT_EQ(form->maximumHeight(), QWIDGETSIZE_MAX);
  EXPECT_EQ(form->height(), client);
  EXPECT_EQ(tabs->width(), form->width());
}

// Docked, the window is as high as its dock: the rows of a component of
// forty parameters that reach below its edge are scrolled into sight by the
// scroll bar, by the wheel and by Tab, so every one can be edited.
TEST_F(PropertiesWindowTest, DockedRowsBelowTheDocksEdgeAreReachedByTheScrollBarTheWheelAndTab) {
  Show(true);
  ASSERT_FALSE(form->isWindow());
  std::vector<rVariable*> added;
  for (int i = 0; i < 40; ++i) {
    auto* v = new rTVariable<double>(("P" + std::to_string(i)).c_str());
    v->SetFlags(rVariable::DefaultFlags);
    infeed->GetVariableSpace()->Add(v);
    added.push_back(v);
  }
  resources->SetActiveNode(infeed);
  ASSERT_FALSE(tabs->isHidden());
  auto* scroll = form->findChild<QScrollArea*>("ScrollBoxParameters");
  ASSERT_NE(scroll, nullptr);
  // Visible in the window: the row lies inside the scroll box's viewport.
  auto shown = [&](QWidget* row) {
    const QRect at(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
    return scroll->viewport()->rect().contains(at);
  };
  rVariableEdit* last = tabs->FindEditor(added.back());
  ASSERT_NE(last, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->height() > form->height(); }, 2000))
      << "forty rows fit a window " << form->height() << " high";
  EXPECT_FALSE(shown(last));
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->maximum() > 0; }, 2000));
  EXPECT_LE(tabs->width() + bar->width(), form->width()) << "the scroll bar covers the rows";

  // The wheel, turned over the window, scrolls.
  const QPoint at = scroll->viewport()->rect().center();
  QWheelEvent down(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * 20), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(scroll->viewport(), &down);
  EXPECT_GT(bar->value(), 0);

  // Back at the top, Tab walks the rows and each one it reaches is shown.
  bar->setValue(0);
  rVariableEdit* first = tabs->FindEditor(added.front());
  ASSERT_NE(first, nullptr);
  QWidget* field = first->focusProxy() ? first->focusProxy() : first;
  for (QWidget* w : first->findChildren<QWidget*>())
    if (w->focusPolicy() & Qt::TabFocus) {
      field = w;
      break;
    }
  field->setFocus(Qt::TabFocusReason);
  for (int i = 0; i < 200 && !last->isAncestorOf(QApplication::focusWidget()); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    ASSERT_NE(now, nullptr);
    if (tabs->isAncestorOf(now)) EXPECT_TRUE(shown(now)) << "Tab moved into a row out of sight";
  }
  EXPECT_TRUE(last->isAncestorOf(QApplication::focusWidget())) << "Tab never reached the last row";
  EXPECT_TRUE(shown(last));
}

TEST_F(PropertiesWindowTest, TheTabsFollowTheRunAndAskTheShownComponentAtEveryDock) {
  Show(true);
  rVariable* length = infeed->GetVariableSpace()->Find("Length");
  ASSERT_NE(length, nullptr);
  // Editable while not connected, and not during a run.
  length->SetFlags(rVariable::Visible | rVariable::WriteDisconnected);
  resources->SetActiveNode(infeed);
  rVariableEdit* editor = Editor(infeed, "Length");
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isEnabled());

  rSimContext* context = window->GetSimContext();
  context->SetRunning(true);
  EXPECT_TRUE(tabs->IsSimulating());
  EXPECT_FALSE(editor->isEnabled());
  context->SetRunning(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tabs->IsSimulating(); }, 10000));
  EXPECT_TRUE(editor->isEnabled());

  // The other conveyor docks somewhere: the shown one is still free.
  auto* plugPlay = dynamic_cast<rPlugPlayCommand*>(window->GetCommandManager()->GetCommand("simPlugPlay"));
  ASSERT_NE(plugPlay, nullptr);
  ASSERT_EQ(infeed->ConnectedInterfaceCount(), 0);
  plugPlay->OnDock(resources);
  EXPECT_FALSE(tabs->IsConnected());
  EXPECT_TRUE(editor->isEnabled());
  plugPlay->OnUnDock(resources);
  EXPECT_FALSE(tabs->IsConnected());
  EXPECT_TRUE(editor->isEnabled());
}

// Two system materials of the library, one of them internal (made once).
void PropWinMaterials() {
  static const bool made = [] {
    for (const char* name : {"PropWin Steel", "#PropWin Internal"}) rMatReader::NewMaterial(name)->SetSystem(true);
    return true;
  }();
  (void)made;
}

std::string PropWinMaterialOf(rSimResource* c) {
  auto* a = dynamic_cast<rSimApplyMaterialAttribute*>(c->FindAttributeType("rSimApplyMaterialAttribute"));
  return a && a->GetMaterialName() ? a->GetMaterialName() : "";
}

TEST_F(PropertiesWindowTest, TheFirstTabNamesTheComponentAndPicksItsMaterial) {
  PropWinMaterials();
  Show(true);
  resources->SetActiveNode(infeed);
  rCurrentResourceEdit* name = tabs->GetNameEdit();
  rMaterialComboBox* material = tabs->GetMaterialPicker();
  ASSERT_TRUE(name->isVisible());
  ASSERT_TRUE(material->isVisible());
  EXPECT_EQ(name->GetEdit()->text(), "Infeed");
  QComboBox* list = material->GetComboBox();
  ASSERT_GT(list->count(), 1);
  EXPECT_EQ(list->itemText(0), "*NULL*");
  EXPECT_GE(list->findText("PropWin Steel"), 1);
  EXPECT_EQ(list->findText("#PropWin Internal"), -1);

  // A pick applies the material to the selected conveyor alone.
  list->setCurrentIndex(list->findText("PropWin Steel"));
  EXPECT_EQ(PropWinMaterialOf(infeed), "PropWin Steel");
  EXPECT_EQ(PropWinMaterialOf(outfeed), "");
  // Shown again, the picker shows it.
  resources->SetActiveNode(outfeed);
  EXPECT_EQ(list->currentIndex(), 0);
  resources->SetActiveNode(infeed);
  EXPECT_EQ(list->currentText(), "PropWin Steel");

  // A name another component holds comes back as the name check makes it.
  name->GetEdit()->setFocus();
  name->GetEdit()->selectAll();
  QTest::keyClick(name->GetEdit(), Qt::Key_Delete);
  QTest::keyClicks(name->GetEdit(), "Outfeed");
  QTest::keyClick(name->GetEdit(), Qt::Key_Return);
  EXPECT_EQ(std::string(infeed->GetName()), "Outfeed #2");
  EXPECT_EQ(name->GetEdit()->text(), "Outfeed #2");
  EXPECT_EQ(std::string(outfeed->GetName()), "Outfeed");
}

struct PropWinEditCase {
  const char* what;
  unsigned flags;                // beyond the defaults
  bool enumeration;              // edited through a list instead of a field
  std::vector<std::string> log;  // what the component and the view saw
  bool rebuilt;
};

TEST_F(PropertiesWindowTest, AnEditDoesWhatTheVariablesFlagsAskWhateverTheEditor) {
  const PropWinEditCase cases[] = {
      {"rebuild and update", rVariable::Rebuild | rVariable::Update, false, {"update at 2.500000, unique", "render"}, true},
      {"update alone", rVariable::Update, false, {"update at 2.500000, shared", "render"}, false},
      {"nothing asked: only the render", 0, false, {"render"}, false},
      {"an enumeration rebuilds and updates too", rVariable::Rebuild | rVariable::Update, true,
       {"update at 2.500000, unique", "render"}, true},
  };
  for (const PropWinEditCase& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Show(true);
    // The belt's height above the floor follows the component's Length, in
    // the class both conveyors share (350 at the sample's 2000).
    rFeatureNode* belt = infeed->FindNamedFeature("Belt");
    ASSERT_NE(belt, nullptr);
    ASSERT_TRUE(belt->SetParameter("Transform", "Tz(Length * 0.175)"));
    rVariable* length = infeed->GetVariableSpace()->Find("Length");
    ASSERT_NE(length, nullptr);
    rVariable* edited = length;
    if (c.enumeration) {
      auto* mode = new rTEnumVariable<int>("Mode");
      mode->AddNamedStep(0, "Slow");
      mode->AddNamedStep(1, "Fast");
      mode->SetValue(0);
      infeed->GetVariableSpace()->Add(mode);
      edited = mode;
    }
    edited->SetFlags(rVariable::DefaultFlags | c.flags);
    infeed->EvaluateNodeTree(true);
    outfeed->EvaluateNodeTree(true);
    const double before = PropWinHeight(infeed);
    ASSERT_GT(before, 0.0);
    ASSERT_FALSE(infeed->IsUnique());

    // The engine stands at 2.5 s.
    rSimContext* context = window->GetSimContext();
    context->Simulation.SetAnimation(false);
    context->Simulation.Run(2.5);
    while (context->Simulation.Simulate()) {
    }
    ASSERT_DOUBLE_EQ(context->Simulation.GetEngine()->GetTime(), 2.5);

    std::vector<std::string> log;
    auto* probe = new PropWinProbe;
    probe->log = &log;
    probe->component = infeed;
    infeed->AddFunctionality(probe);
    QObject::connect(window.get(), &TFormMain::RenderRequested, form, [&log](bool) { log.push_back("render"); });

    resources->SetActiveNode(infeed);
    rVariableEdit* editor = tabs->FindEditor(edited);
    ASSERT_NE(editor, nullptr);
    if (c.enumeration) {
      auto* list = qobject_cast<rEnumVarComboBox*>(editor);
      ASSERT_NE(list, nullptr);
      // The length changes behind the list's back, as another edit would.
      static_cast<rTVariable<double>*>(length)->SetValue(5000.0);
      list->GetComboBox()->setCurrentIndex(1);
    } else {
      auto* field = editor->findChild<QLineEdit*>();
      ASSERT_NE(field, nullptr);
      field->setFocus();
      field->selectAll();
      QTest::keyClick(field, Qt::Key_Delete);
      QTest::keyClicks(field, "5000");
      QTest::keyClick(field, Qt::Key_Return);
      EXPECT_DOUBLE_EQ(static_cast<rTVariable<double>*>(length)->GetValue(), 5000.0);
    }
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(infeed->IsUnique(), c.rebuilt);
    if (c.rebuilt)
      EXPECT_NEAR(PropWinHeight(infeed) - before, (5000.0 - 2000.0) * 0.175, 1e-6);
    else
      EXPECT_DOUBLE_EQ(PropWinHeight(infeed), before);
    // The other conveyor keeps the shared class and its shape.
    EXPECT_DOUBLE_EQ(PropWinHeight(outfeed), before);
  }
}

TEST_F(PropertiesWindowTest, ABehaviourThatFailsOnTheUpdateIsReportedAndTheViewStillDrawn) {
  zstest::MessageCollector messages{{.current = true, .whole = true}};  // text and cause
  Show(true);
  rVariable* length = infeed->GetVariableSpace()->Find("Length");
  ASSERT_NE(length, nullptr);
  length->SetFlags(rVariable::DefaultFlags | rVariable::Update);
  auto* probe = new PropWinProbe;
  probe->component = infeed;
  probe->fails = true;
  infeed->AddFunctionality(probe);
  int renders = 0;
  QObject::connect(window.get(), &TFormMain::RenderRequested, form, [&renders](bool) { ++renders; });

  resources->SetActiveNode(infeed);
  auto* field = Editor(infeed, "Length")->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, "2500");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(static_cast<rTVariable<double>*>(length)->GetValue(), 2500.0);
  EXPECT_TRUE(messages.Has("Infeed: the change of Length could not be applied")) << messages.All();
  EXPECT_TRUE(messages.Has("the probe broke")) << messages.All();
  EXPECT_EQ(renders, 1);
}

}  // namespace
