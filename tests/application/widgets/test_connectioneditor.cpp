// The connection editor and the two property rows that open windows on an
// interface or on a behaviour's ports: links written at both ends with the
// old far ends cleared, "*NULL*" unlinking both, the type and capacity bits,
// the internal ports of a flow proxy, ports added and deleted, names typed
// into the list, and rows bound to a variable of another class left without
// a target.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/rcommander.h"
#include "editors/rconnectioneditor.h"
#include "editors/rinterfacevaredits.h"
#include "editors/robjectpickers.h"
#include "editors/unitsectionedit.h"
#include "editortestsupport.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "service/rcommandmanager.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rsimconnection.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rsimflowproxy.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/rules/rsimrouting.h"

namespace {

constexpr std::uint16_t kConnEdNone = std::uint16_t(-1);

// A behaviour whose internal ports are numbered from 0 like its external
// one, so "Id minus the internal count" of an internal port is negative.
struct ConnEdTwoSided : rFunctionality {
  ConnEdTwoSided() {
    outer.SetName("Outer");
    outer.SetId(0);
    for (int i = 0; i < 2; ++i) inner[i].SetId(std::uint16_t(i));
  }
  std::uint16_t Connections() override { return 1; }
  rSimConnection* GetConnection(std::uint16_t port) override { return port == 0 ? &outer : nullptr; }
  bool SupportsInternalConnections() override { return true; }
  std::uint16_t InternalConnections() override { return 2; }
  rSimConnection* GetInternalConnection(std::uint16_t port) override { return port < 2 ? &inner[port] : nullptr; }
  rSimConnection outer;
  rSimConnection inner[2];
};

// One component holding the containers A, B and C (ports "Input" 0 and
// "Output" 1), the switch "Switch" with two ports and the flow proxy
// "Proxy" with two port pairs; the editor is shown.
struct ConnEdFixture : ::testing::Test {
  ConnEdFixture() {
    component = new rSimResource;
    component->SetName("Line");
    sim.GetWorld()->AddLastChild(component);
    for (auto [f, name] : {std::pair<rFunctionality*, const char*>{a, "A"}, {b, "B"}, {c, "C"}, {sw, "Switch"},
                           {proxy, "Proxy"}}) {
      f->SetName(name);
      component->AddFunctionality(f);
    }
    sw->AddConnection(true);
    sw->AddConnection(true);
    proxy->AddConnection(true);
    proxy->AddConnection(true);
    editor.show();
  }

  static void Link(rFunctionality* x, std::uint16_t i, rFunctionality* y, std::uint16_t j) {
    x->GetConnection(i)->SetConnection(y, nullptr);
    x->GetConnection(i)->SetPortA(j);
    y->GetConnection(j)->SetConnection(x, nullptr);
    y->GetConnection(j)->SetPortA(x->GetConnection(i)->GetId());
  }
  // The peer's name and port of a port: "B:0", or "-" when unlinked (no
  // peer and port -1; anything else half-unlinked shows as "?").
  static std::string End(const rSimConnection* p) {
    if (!p->GetConnection()) return p->GetPort() == kConnEdNone ? "-" : "?";
    return std::string(p->GetConnection()->GetName()) + ":" + std::to_string(p->GetPort());
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    QTreeWidget* list = editor.ListViewConnections();
    for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(0).toStdString());
    return out;
  }
  // Selects the list item of a port, as a click does.
  void Select(rSimConnection* p) {
    QTreeWidget* list = editor.ListViewConnections();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (TFormConnectionEdit::ConnectionOf(list->topLevelItem(i)) == p) list->setCurrentItem(list->topLevelItem(i));
    ASSERT_EQ(editor.GetCurrentConnection(), p);
  }
  // Picks an entry of a drop-down list by its text, as the user does.
  static void Pick(QComboBox* combo, const char* text) {
    const int i = combo->findText(QString::fromUtf8(text));
    ASSERT_GE(i, 0) << text;
    combo->setCurrentIndex(i);
    emit combo->activated(i);
  }
  void LinkTo(const char* peer, const char* port) {
    Pick(editor.FunctionalityCombobox(), peer);
    Pick(editor.PortComboBox(), port);
  }
  std::vector<std::string> Entries(QComboBox* combo) const {
    std::vector<std::string> out;
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
    return out;
  }

  Kinetra sim;
  rSimResource* component = nullptr;
  rSimContainer* a = new rSimContainer;
  rSimContainer* b = new rSimContainer;
  rSimContainer* c = new rSimContainer;
  rSimRouting* sw = new rSimRouting;
  rSimFlowProxy* proxy = new rSimFlowProxy;
  TFormConnectionEdit editor;
};

// The four panels of the window, top to bottom, hold the three groups and
// the Close button, and carry the names skins and hidden-element lists use;
// so does the "Display " submenu's entry.
TEST_F(ConnEdFixture, ThePanelsHoldTheGroupsTopToBottom) {
  const struct {
    const char* panel;
    const char* child;
  } panels[] = {{"TopPanel", "Connections"},
                {"PanelAttributes", "GroupBoxAttributes"},
                {"BottomPanel", "ConnectionAttributes"},
                {"PanelClose", "ButtonClose"}};
  editor.layout()->activate();
  int above = -1;
  for (const auto& p : panels) {
    auto* panel = editor.findChild<QWidget*>(p.panel);
    ASSERT_NE(panel, nullptr) << p.panel;
    EXPECT_EQ(editor.findChild<QWidget*>(p.child)->parentWidget(), panel) << p.panel;
    EXPECT_GT(panel->y(), above) << p.panel;
    above = panel->y();
  }
  auto* display = editor.findChild<QAction*>("DisplayType");
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->text(), "Display ");
}

TEST_F(ConnEdFixture, LinkingWritesBothEndsAndClearsTheOldFarEnds) {
  Link(a, 1, c, 0);  // A's Output was linked to C's Input
  Link(b, 0, c, 1);  // and B's Input to C's Output
  editor.SetFunctionality(a);
  // Opening shows the last port; the picker leaves A itself out.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Input", "Output"}));
  EXPECT_EQ(editor.GetCurrentConnection(), a->GetConnection(1));
  EXPECT_EQ(editor.FunctionalityCombobox()->currentText().toStdString(), "C");
  EXPECT_EQ(editor.PortComboBox()->currentText().toStdString(), "Input");

  LinkTo("B", "Input");
  EXPECT_EQ(End(a->GetConnection(1)), "B:0");
  EXPECT_EQ(End(b->GetConnection(0)), "A:1");
  EXPECT_EQ(End(c->GetConnection(0)), "-");  // A's old far end
  EXPECT_EQ(End(c->GetConnection(1)), "-");  // B's old far end

  // Choosing another behaviour alone unlinks nothing and selects no port.
  Pick(editor.FunctionalityCombobox(), "C");
  EXPECT_EQ(editor.PortComboBox()->count(), 2);
  EXPECT_EQ(editor.PortComboBox()->currentIndex(), -1);
  EXPECT_EQ(End(a->GetConnection(1)), "B:0");

  // "*NULL*" unlinks both ends.
  Pick(editor.FunctionalityCombobox(), "*NULL*");
  EXPECT_EQ(End(a->GetConnection(1)), "-");
  EXPECT_EQ(End(b->GetConnection(0)), "-");
  EXPECT_EQ(editor.PortComboBox()->count(), 0);
}

TEST_F(ConnEdFixture, ThePeerListStartsWithTheEditedClassWithoutTheEditedBehaviour) {
  struct Case {
    rFunctionality* edited;
    std::vector<std::string> entries;
  };
  // Containers and the switch are container behaviours; the proxy is none.
  const Case cases[] = {
      {a, {"*NULL*", "B", "C", "Switch", "Proxy"}},
      {sw, {"*NULL*", "A", "B", "C", "Proxy"}},
      {proxy, {"*NULL*", "A", "B", "C", "Switch"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.edited->GetName());
    editor.SetFunctionality(k.edited);
    EXPECT_EQ(Entries(editor.FunctionalityCombobox()), k.entries);
  }
}

TEST_F(ConnEdFixture, TypeBitsAndTheCapacityEntry) {
  struct Case {
    unsigned type;
    int entry;  // the capacity entry shown, -1 none
  };
  const Case cases[] = {{0, -1}, {8, 0}, {16, 1}, {32, 2}, {8 | 16, -1}, {16 | 32 | 1, -1}, {32 | 2 | 4, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    a->GetConnection(1)->SetType(std::uint8_t(k.type));
    editor.SetFunctionality(a);
    EXPECT_EQ(editor.ComboBoxCapacityTest()->currentIndex(), k.entry);
    EXPECT_EQ(editor.ComboBoxCapacityTest()->count(), 3);
    EXPECT_EQ(editor.CheckBoxInput()->isChecked(), (k.type & 1) != 0);
    EXPECT_EQ(editor.CheckBoxOutput()->isChecked(), (k.type & 2) != 0);
    EXPECT_EQ(editor.CheckBoxPhysical()->isChecked(), (k.type & 4) != 0);
    EXPECT_EQ(a->GetConnection(1)->GetType(), k.type);  // showing writes nothing new
  }
  // Choosing an entry replaces the three capacity bits; the boxes each set
  // their own bit; the other bits stay.
  a->GetConnection(1)->SetType(8 | 16 | 2);
  editor.SetFunctionality(a);
  Pick(editor.ComboBoxCapacityTest(), "Component Trailing Edge");
  EXPECT_EQ(a->GetConnection(1)->GetType(), 32 | 2);
  QTest::mouseClick(editor.CheckBoxPhysical(), Qt::LeftButton);
  QTest::mouseClick(editor.CheckBoxOutput(), Qt::LeftButton);
  QTest::mouseClick(editor.CheckBoxInput(), Qt::LeftButton);
  EXPECT_EQ(a->GetConnection(1)->GetType(), 32 | 4 | 1);
  Pick(editor.ComboBoxCapacityTest(), "Component Leading Edge");
  EXPECT_EQ(a->GetConnection(1)->GetType(), 8 | 4 | 1);
  EXPECT_EQ(a->GetConnection(0)->GetType(), rSimConnection::Input);
}

TEST_F(ConnEdFixture, TheInternalPortsOfAFlowProxyLinkAndUnlinkFromEitherSide) {
  editor.SetFunctionality(proxy);
  EXPECT_TRUE(editor.DisplayTypeMenu()->isEnabled());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Port1", "Port2"}));
  editor.Internal1()->trigger();
  EXPECT_FALSE(editor.IsExternal());
  EXPECT_TRUE(editor.Internal1()->isChecked());
  EXPECT_FALSE(editor.External1()->isChecked());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Internal_Port1", "Internal_Port2"}));
  rSimConnection* inner = proxy->GetInternalConnection(1);
  ASSERT_EQ(editor.GetCurrentConnection(), inner);
  ASSERT_EQ(inner->GetId(), 3);  // after the two external ports

  LinkTo("A", "Input");
  EXPECT_EQ(End(inner), "A:0");
  EXPECT_EQ(End(a->GetConnection(0)), "Proxy:3");

  // From A's side the link names the proxy's port 3, which only the
  // internal ports have: unlinking reaches it there.
  editor.SetFunctionality(a);
  EXPECT_TRUE(editor.IsExternal());
  EXPECT_FALSE(editor.DisplayTypeMenu()->isEnabled());
  Select(a->GetConnection(0));
  EXPECT_EQ(editor.FunctionalityCombobox()->currentText().toStdString(), "Proxy");
  Pick(editor.FunctionalityCombobox(), "*NULL*");
  EXPECT_EQ(End(a->GetConnection(0)), "-");
  EXPECT_EQ(End(inner), "-");
  // External ports are untouched.
  EXPECT_EQ(End(proxy->GetConnection(1)), "-");
}

TEST_F(ConnEdFixture, TypingANameRenamesTheItemThatHoldsThePort) {
  auto* twoSided = new ConnEdTwoSided;
  twoSided->SetName("Twin");
  component->AddFunctionality(twoSided);
  for (bool internal : {false, true}) {
    SCOPED_TRACE(internal ? "internal" : "external");
    editor.SetFunctionality(internal ? static_cast<rFunctionality*>(twoSided) : sw);
    if (internal) editor.Internal1Click();
    rSimConnection* first = internal ? twoSided->GetInternalConnection(0) : sw->GetConnection(0);
    rSimConnection* last = internal ? twoSided->GetInternalConnection(1) : sw->GetConnection(1);
    const std::string lastName = last->GetName().Str();
    Select(first);
    zsapptest::EditorHost::Type(editor.EditName(), "Feed");
    EXPECT_EQ(first->GetName().Str(), "Feed");
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Feed", lastName}));
    // Showing another port fills the field without renaming anything.
    Select(last);
    EXPECT_EQ(editor.EditName()->text().toStdString(), lastName);
    EXPECT_EQ(first->GetName().Str(), "Feed");
    EXPECT_EQ(last->GetName().Str(), lastName);
  }
}

TEST_F(ConnEdFixture, PortsAreAddedAndDeletedOnlyWhereTheBehaviourAllowsIt) {
  editor.SetFunctionality(a);
  EXPECT_FALSE(editor.AddConnectionAction()->isEnabled());
  EXPECT_FALSE(editor.DeleteConnectionAction()->isEnabled());
  editor.AddConnectionClick();
  EXPECT_EQ(a->Connections(), 2);

  // A switch without ports: nothing to show or delete.
  while (sw->Connections() > 0) sw->RemoveConnection(sw->GetConnection(0), true);
  editor.SetFunctionality(sw);
  EXPECT_TRUE(Captions().empty());
  EXPECT_FALSE(editor.GroupBoxAttributes()->isEnabled());
  EXPECT_TRUE(editor.AddConnectionAction()->isEnabled());
  EXPECT_FALSE(editor.DeleteConnectionAction()->isEnabled());
  EXPECT_TRUE(editor.EditName()->text().isEmpty());
  EXPECT_EQ(editor.ComboBoxCapacityTest()->count(), 0);

  // The first port is shown while the box keeps its disabled state until
  // its item is selected.
  editor.AddConnectionAction()->trigger();
  ASSERT_EQ(sw->Connections(), 1);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Port1"}));
  EXPECT_EQ(editor.EditName()->text().toStdString(), "Port1");
  EXPECT_FALSE(editor.GroupBoxAttributes()->isEnabled());
  editor.AddConnectionClick();
  ASSERT_EQ(sw->Connections(), 2);
  EXPECT_EQ(sw->GetConnection(1)->GetId(), 1);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Port1", "Port2"}));
  Select(sw->GetConnection(0));
  EXPECT_TRUE(editor.GroupBoxAttributes()->isEnabled());
  EXPECT_TRUE(editor.DeleteConnectionAction()->isEnabled());

  editor.DeleteConnectionAction()->trigger();
  ASSERT_EQ(sw->Connections(), 1);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Port2"}));
  EXPECT_EQ(editor.GetCurrentConnection(), sw->GetConnection(0));

  // A proxy in the internal view adds a pair and lists its internal ports.
  editor.SetFunctionality(proxy);
  editor.Internal1Click();
  editor.AddConnectionClick();
  EXPECT_EQ(proxy->InternalConnections(), 3);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Internal_Port1", "Internal_Port2", "Internal_Port3"}));
  EXPECT_EQ(editor.GetCurrentConnection(), proxy->GetInternalConnection(2));
}

// ------------------------------------------------------- the property rows ---

using ConnEdRows = zsapptest::EditorHost;

// The window's frame is centred on the available area of its screen.
void ConnEdExpectAtScreenCentre(QWidget* window) {
  QScreen* screen = window->screen();
  ASSERT_NE(screen, nullptr);
  const QPoint off = window->frameGeometry().center() - screen->availableGeometry().center();
  EXPECT_LE(off.manhattanLength(), 2) << off.x() << "," << off.y();
}

TEST_F(ConnEdRows, ARowBoundToAnotherClassKeepsItsTarget) {
  Kinetra sim;
  auto* component = new rSimResource;
  sim.GetWorld()->AddLastChild(component);
  auto* box = new rSimContainer;
  box->SetName("Box");
  component->AddFunctionality(box);
  auto* face = new rSimInterface;
  face->SetName("Plug");
  component->AddFunctionality(face);
  rTReferenceVariable<rFunctionality> ports("Connections", box);
  rTReferenceVariable<rSimInterface> sections("Sections", face);
  rTVariable<double> other("Speed");

  // Connections: the window opens bound to the behaviour, its last port
  // shown.
  // The rows go before the variables they are bound to.
  std::unique_ptr<rConnectionVarEdit> row(Make<rConnectionVarEdit>(&ports, "Connections"));
  int opened = 0;
  row->ExecDialog = [&](QDialog* dialog) {
    ++opened;
    auto* form = qobject_cast<TFormConnectionEdit*>(dialog);
    EXPECT_NE(form, nullptr);
    if (!form) return 0;
    EXPECT_EQ(form->GetFunctionality(), box);
    EXPECT_EQ(form->GetCurrentConnection(), box->GetConnection(1));
    EXPECT_EQ(form->windowTitle().toStdString(), "Connection Editor");
    ConnEdExpectAtScreenCentre(dialog);
    return 1;
  };
  QTest::mouseClick(row->GetButton(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(row->findChildren<TFormConnectionEdit*>().isEmpty());  // freed after closing
  row->Associate(&other);
  EXPECT_EQ(row->GetFunctionality(), box);
  QTest::mouseClick(row->GetButton(), Qt::LeftButton);
  EXPECT_EQ(opened, 2);

  // Interface: the section editor opens bound to the interface, also once
  // the row is bound to another class.
  std::unique_ptr<rInterfaceVarEdit> faceRow(Make<rInterfaceVarEdit>(&sections, "Sections"));
  // Both windows open at the centre of the screen.
  std::vector<rSimInterface*> shown;
  const std::function<int(QDialog*)> previousExec = TFormSectionEdit::Exec;
  TFormSectionEdit::Exec = [&](QDialog* dialog) {
    auto* form = qobject_cast<TFormSectionEdit*>(dialog);
    shown.push_back(form ? form->GetInterface() : nullptr);
    ConnEdExpectAtScreenCentre(dialog);
    return 1;
  };
  QTest::mouseClick(faceRow->GetButton(), Qt::LeftButton);
  faceRow->Associate(&ports);
  EXPECT_EQ(faceRow->GetInterface(), face);
  QTest::mouseClick(faceRow->GetButton(), Qt::LeftButton);
  TFormSectionEdit::Exec = previousExec;
  EXPECT_EQ(shown, (std::vector<rSimInterface*>{face, face}));

  // Disabled rows grey the label and the button; a long label widens the
  // name column, the value column stays the button's.
  row->SetEnabled(false);
  EXPECT_FALSE(row->GetLabel()->isEnabled());
  EXPECT_FALSE(row->GetButton()->isEnabled());
  row->SetEditLabel("A rather long label for the connections of the box");
  EXPECT_EQ(row->GetMinNameWidth(), row->GetLabel()->sizeHint().width() + 16);
  EXPECT_EQ(row->GetMinValueWidth(), 21);
}


// Each edit made in the window the row opens changes what a save writes of
// the component and marks the layout changed; a window closed untouched
// does not.
TEST_F(ConnEdRows, EachEditInTheWindowMarksTheLayoutChanged) {
  Kinetra sim;
  auto* component = new rSimResource;
  component->SetName("Line");
  sim.GetWorld()->AddLastChild(component);
  auto* box = new rSimContainer;
  box->SetName("Box");
  component->AddFunctionality(box);
  auto* bin = new rSimContainer;
  bin->SetName("Bin");
  component->AddFunctionality(bin);
  rTReferenceVariable<rFunctionality> ports("Connections", box);
  rCommander commander;
  std::unique_ptr<rConnectionVarEdit> row(Make<rConnectionVarEdit>(&ports, "Connections"));
  row->SetCommandManager(&commander);

  struct Case {
    const char* what;
    std::function<void(TFormConnectionEdit*)> edit;
    bool modified;
  } cases[] = {
      {"closed untouched", [](TFormConnectionEdit*) {}, false},
      {"a name typed", [](TFormConnectionEdit* f) { QTest::keyClicks(f->EditName(), "X"); }, true},
      {"Input clicked",
       [](TFormConnectionEdit* f) { QTest::mouseClick(f->CheckBoxInput(), Qt::LeftButton, Qt::NoModifier,
                                                      f->CheckBoxInput()->rect().center()); },
       true},
      {"a capacity test chosen", [](TFormConnectionEdit* f) { QTest::keyClick(f->ComboBoxCapacityTest(), Qt::Key_Down); },
       true},
      {"linked to a port of Bin",
       [](TFormConnectionEdit* f) {
         QTest::keyClick(f->FunctionalityCombobox(), Qt::Key_Down);
         ASSERT_EQ(f->FunctionalityCombobox()->currentText().toStdString(), "Bin");
         QTest::keyClick(f->PortComboBox(), Qt::Key_Down);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    row->ExecDialog = [&](QDialog* dialog) {
      auto* form = qobject_cast<TFormConnectionEdit*>(dialog);
      EXPECT_NE(form, nullptr);
      if (!form) return 0;
      form->show();
      c.edit(form);
      return 1;
    };
    commander.GetManager().ClearWorldModified();
    QTest::mouseClick(row->GetButton(), Qt::LeftButton);
    EXPECT_EQ(commander.GetManager().IsWorldModified(), c.modified);
  }
  EXPECT_EQ(std::string(box->GetConnection(1)->GetName()), "OutputX");
  EXPECT_EQ(box->GetConnection(1)->GetConnection(), bin);
  EXPECT_EQ(bin->GetConnection(0)->GetConnection(), box);
}

}  // namespace
