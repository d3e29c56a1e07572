// The interface section editor: sections and typed fields listed ("Unnamed"
// for empty names, the class name in the Type column), added, renamed in
// place, moved and deleted straight in the interface; the read-only form of
// a connected interface and the template-only form of a dynamic one; the
// attribute panels writing into the selected field; and a layout saved and
// loaded again keeping what the window changed.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "editors/rfieldattributepanels.h"
#include "editors/robjectpickers.h"
#include "editors/rvalueedit.h"
#include "editors/unitsectionedit.h"
#include "foundation/rstream.h"
#include "mainwindow/timagelist.h"
#include "simulation/control/rsimjointexportfield.h"
#include "simulation/control/rtoolcontainer.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/interface/rsimcompatibilityfield.h"
#include "simulation/interface/rsimdynamicinterface.h"
#include "simulation/interface/rsimexportfield.h"
#include "simulation/interface/rsimhierarchyfield.h"
#include "simulation/interface/rsiminterface.h"
#include "simulation/interface/rsimsignalfield.h"
#include "simulation/interface/rsimwexfield.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"
#include "simulation/wex/publisher/rwexpublisher.h"

namespace {

// A component "Station" with the container "Box" (two ports), the bool
// signal "Ready", an unnamed bool signal and a tool container "Tools", and
// the interface "Plug" of two sections: "Left" (a flow field on Box's port
// 1 and a signal field on Ready) and an unnamed one holding an unnamed
// integer compatibility field of value 5.
struct SecEdFixture : ::testing::Test {
  // AddStation has to run first, because it creates the box and the signal that the fields below
  // refer to. The constructor wires the objects together and then keeps only plain pointers to
  // them. The fixture itself deletes none of them.
  SecEdFixture() {
    component = AddStation(sim, "Station");
    iface = new rSimInterface;
    iface->SetName("Plug");
    component->AddFunctionality(iface);
    left = new rSimInterfaceSection;
    left->SetName("Left");
    flow = new rSimFlowField;
    flow->SetName("Out");
    flow->SetFunctionality(box);
    // Port 1 is the second of the box's two ports, so the port picker must open at index 1, which
    // differs from the default of an unset list or a first entry.
    flow->SetPort(1);
    left->AddField(flow);
    signal = new rSimSignalField;
    signal->SetName("Go");
    signal->SetSignal(ready);
    left->AddField(signal);
    iface->AddSection(left);
    // The name is left empty on purpose of the tests: the list has to show "Unnamed" while GetName
    // stays empty.
    unnamed = new rSimInterfaceSection;
    value = new rTSimCompatibilityField<int>;
    value->SetValue(5);
    unnamed->AddField(value);
    iface->AddSection(unnamed);
    // Runs only after the interface and its fields are complete. The connection test does the same
    // for its peer station before it calls Match.
    component->ResolveFunctions();
  }

  // Builds one station in the world of k and returns it. Each call also overwrites box, ready,
  // anonymous and tools, so after a second call these members mean the newer station's objects,
  // while fields set up earlier still hold the first station's. The member component is not
  // touched here; the caller assigns it.
  rSimResource* AddStation(Kinetra& k, const char* name) {
    auto* c = new rSimResource;
    c->SetName(name);
    k.GetWorld()->AddLastChild(c);
    box = new rSimContainer;
    box->SetName("Box");
    c->AddFunctionality(box);
    ready = new rTSimSignal<bool>;
    ready->SetName("Ready");
    c->AddFunctionality(ready);
    // Gets no name, so that the signal picker has to make up a text for it from its id.
    anonymous = new rTSimSignal<bool>;
    c->AddFunctionality(anonymous);
    tools = new rToolContainer;
    tools->SetName("Tools");
    c->AddFunctionality(tools);
    return c;
  }

  // Sets the interface before showing, so the window appears with its lists already filled and its
  // first section and field selected.
  void Open(rSimInterface* i) {
    editor.SetInterface(i);
    editor.show();
  }

  // Reads the top-level rows of a list from top to bottom. Column 0 holds the name and column 1 of
  // the field list the type. Plain strings let a failed comparison print both lists in readable
  // form.
  static std::vector<std::string> Texts(QTreeWidget* list, int column = 0) {
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) out.push_back(list->topLevelItem(i)->text(column).toStdString());
    return out;
  }
  // The same for a combo box, including the "*NULL*" entry that the pickers put first.
  static std::vector<std::string> Texts(QComboBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
  }
  // Reads the names stored in the interface, not those shown in the window. An unnamed section
  // gives "" here and "Unnamed" in Texts, so a test can tell a display text from a stored one.
  std::vector<std::string> SectionNames() const {
    std::vector<std::string> out;
    for (int i = 0; i < iface->SectionCount(); ++i) out.push_back(iface->GetSection(i)->GetName().c_str());
    return out;
  }
  // The stored field names of any section, in the section's own order, which is also how the
  // moving tests check the new order.
  static std::vector<std::string> FieldNames(rSimInterfaceSection* s) {
    std::vector<std::string> out;
    for (int i = 0; i < s->FieldCount(); ++i) out.push_back(s->GetField(i)->GetName().c_str());
    return out;
  }
  // Picks entry text of box as the user does.
  static void Choose(QComboBox* box, const char* text) {
    // findText gives -1 for a missing entry. The assertion then leaves only this helper, not the
    // calling test, which goes on with the old choice and reports a failure as well.
    const int i = box->findText(QString::fromUtf8(text));
    ASSERT_GE(i, 0) << text;
    box->setCurrentIndex(i);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand after the index is set.
    emit box->activated(i);
  }
  // The entry of a new-field menu, looked up through its submenus.
  static QAction* MenuEntry(QMenu* menu, const QString& text) {
    // Searches depth first in menu order and returns the first match. An action's own text is
    // compared before its submenu is entered, and the whole text must be equal. The result is null
    // when nothing matches, so callers check it before use.
    for (QAction* a : menu->actions()) {
      if (a->text() == text) return a;
      if (a->menu())
        if (QAction* inner = MenuEntry(a->menu(), text)) return inner;
    }
    return nullptr;
  }

  Kinetra sim;
  rSimResource* component = nullptr;
  rSimContainer* box = nullptr;
  rTSimSignal<bool>* ready = nullptr;
  rTSimSignal<bool>* anonymous = nullptr;
  rToolContainer* tools = nullptr;
  rSimInterface* iface = nullptr;
  rSimInterfaceSection* left = nullptr;
  rSimInterfaceSection* unnamed = nullptr;
  rSimFlowField* flow = nullptr;
  rSimSignalField* signal = nullptr;
  rTSimCompatibilityField<int>* value = nullptr;
  // Declared last and therefore destroyed first: the window is gone before the Kinetra whose
  // interface it shows.
  TFormSectionEdit editor;
};

// The window at its own sizes, its tool bars showing the pictures of its
// image list (new, delete, copy, paste) instead of captions.
TEST_F(SecEdFixture, ToolBarsShowPicturesAndTheWindowKeepsItsSizes) {
  Open(iface);
  EXPECT_EQ(editor.size(), QSize(396, 374));
  auto* panel = editor.findChild<QWidget*>("PanelSections");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->width(), 180);
  // The single section column takes 172 of the panel's 180 pixels. The two field columns of 86 add
  // up to the same 172.
  EXPECT_EQ(editor.GetSectionList()->header()->sectionSize(0), 172);
  EXPECT_EQ(editor.GetFieldList()->header()->sectionSize(0), 86);
  EXPECT_EQ(editor.GetFieldList()->header()->sectionSize(1), 86);

  ASSERT_NE(editor.GetImageList(), nullptr);
  ASSERT_EQ(editor.GetImageList()->Count(), 4);
  // Each row names its button in one of two ways. With a button name the button is looked up by
  // that name; without one it is found through its action. The new-field button has no action, so
  // its row needs the name, and at least one of the two must be set in every row.
  const struct {
    const char* bar;
    const char* button;
    QAction* action;
    int image;
  } buttons[] = {
      {"ToolBarSections", "ToolButton1", editor.actionNewSection, 0},
      {"ToolBarSections", "ToolButton2", editor.actionDeleteSection, 1},
      {"ToolBarSections", "ToolButton3", editor.actionCopySection, 2},
      {"ToolBarSections", "ToolButton4", editor.actionPasteSection, 3},
      {"ToolBarFields", "ToolButtonNewField", nullptr, 0},
      {"ToolBarFields", nullptr, editor.actionDeleteField, 1},
      {"ToolBarFields", nullptr, editor.actionCopyField, 2},
      {"ToolBarFields", nullptr, editor.actionPasteField, 3},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(std::string(b.bar) + " " + (b.button ? b.button : b.action->text().toStdString()));
    auto* bar = editor.findChild<QToolBar*>(b.bar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // widgetForAction returns the widget a tool bar made for an action, or null if the action is
    // not on that bar, which the assertion below catches.
    QToolButton* button = b.button ? bar->findChild<QToolButton*>(b.button)
                                   : qobject_cast<QToolButton*>(bar->widgetForAction(b.action));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    // Comparing two QImage objects takes size and format into account as well as pixels, so the
    // icon is drawn at 16 by 16 and converted to ARGB32 before it is compared with the list's
    // picture.
    const QImage shown = button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, editor.GetImageList()->GetShownImage(b.image));
  }
}

// The actions, menus, menu entries, panels and attribute controls carry the
// names that skins, caption tables and hidden-element lists use; the menu
// entries follow their actions.
TEST_F(SecEdFixture, ControlsActionsAndMenuEntriesCarryTheirNames) {
  Open(iface);
  // findChild searches the whole tree below the editor, so an object passes only if it is parented
  // somewhere under the window and has exactly this name. EXPECT lets one run report every missing
  // name.
  for (const char* name :
       {"ActionNewSection", "ActionDeleteSection", "ActionCopySection", "ActionPasteSection", "ActionDeleteField",
        "ActionCopyField", "ActionPasteField", "PopupMenuSection", "PopupMenuFields", "PopupMenuNewFields",
        "miNewField", "New1", "Delete1", "Copy1", "Paste1", "DeleteField2", "CopyField2", "PasteField2",
        "FlowField1", "HierarchyField1", "SignalField1", "Wex1", "ExportField1", "CompatibilityField1", "MenuItem1",
        "MenuItem2", "MenuItem3", "MenuItem4", "MenuItem5", "MenuItem9", "PanelBottom", "Container", "Label2",
        "Label3", "Label4", "Label5", "Label6", "Label7", "Label8", "Label9", "Value", "GroupBox1", "GroupBox2",
        "GroupBox3", "GroupBox4", "GroupBox5", "RadioButtonSignalNormal", "RadioButtonSignalBusBegin",
        "RadioButtonSignalBusEnd", "RadioButtonParent", "RadioButtonChild", "RadioButtonImportJoint",
        "RadioButtonExportJoint", "RadioButtonImportTool", "RadioButtonExportTool", "RadioButtonImportBase",
        "RadioButtonExportBase", "CheckBoxPublish", "CheckBoxSubscribe"})
    EXPECT_NE(editor.findChild<QObject*>(name), nullptr) << name;
  auto* flowEntry = editor.findChild<QAction*>("FlowField1");
  auto* flowItem = editor.findChild<QAction*>("MenuItem1");
  ASSERT_TRUE(flowEntry && flowItem);
  EXPECT_EQ(flowEntry->text(), "Flow Field");
  EXPECT_EQ(flowItem->text(), "Flow Field");
  auto* deleteEntry = editor.findChild<QAction*>("Delete1");
  ASSERT_NE(deleteEntry, nullptr);
  // Compares the entry with its action instead of with a fixed value, so the check holds whatever
  // state the action is in.
  EXPECT_EQ(deleteEntry->isEnabled(), editor.actionDeleteSection->isEnabled());
  // Copy1 can be found by name although it is not visible: hiding an entry must not remove the
  // object.
  EXPECT_EQ(editor.findChild<QAction*>("Copy1")->isVisible(), false);
}

TEST_F(SecEdFixture, ListsSectionsAndFieldsWithUnnamedAndTypeTexts) {
  Open(iface);
  EXPECT_EQ(editor.windowTitle().toStdString(), "Interface Plug");
  EXPECT_TRUE(editor.IsEditable());
  EXPECT_EQ(Texts(editor.GetSectionList()), (std::vector<std::string>{"Left", "Unnamed"}));
  // No section was picked by the test: opening selects the first section, and with it that
  // section's first field.
  EXPECT_EQ(editor.CurrentSection(), left);
  EXPECT_EQ(Texts(editor.GetFieldList()), (std::vector<std::string>{"Out", "Go"}));
  EXPECT_EQ(Texts(editor.GetFieldList(), 1), (std::vector<std::string>{"rSimFlowField", "rSimSignalField"}));
  EXPECT_EQ(editor.CurrentField(), flow);
  EXPECT_FALSE(editor.GetSectionUp()->isEnabled());
  EXPECT_TRUE(editor.GetSectionDown()->isEnabled());
  EXPECT_FALSE(editor.GetFieldUp()->isEnabled());
  EXPECT_TRUE(editor.GetFieldDown()->isEnabled());
  // Nothing has been copied yet, so there is nothing to paste.
  EXPECT_FALSE(editor.actionPasteSection->isEnabled());

  editor.SelectSection(unnamed);
  EXPECT_EQ(Texts(editor.GetFieldList()), (std::vector<std::string>{"Unnamed"}));
  // The template class rTSimCompatibilityField<int> is listed under a name of its own, not under
  // its C++ spelling.
  EXPECT_EQ(Texts(editor.GetFieldList(), 1), (std::vector<std::string>{"rIntCompatibilityField"}));
  EXPECT_TRUE(unnamed->GetName().IsEmpty());  // listed, not stored
  EXPECT_TRUE(value->GetName().IsEmpty());
  // The unnamed section is the last of two, so the buttons are the reverse of those for "Left": up
  // is possible, down is not.
  EXPECT_TRUE(editor.GetSectionUp()->isEnabled());
  EXPECT_FALSE(editor.GetSectionDown()->isEnabled());
}

// Every object here is also an rSimInterfaceField. A lookup that tried a base class before the
// classes derived from it would give the base's name for the derived ones, so the plain base field
// in the last row must be the fallback only.
TEST_F(SecEdFixture, TypeColumnNamesEveryFieldClassMostDerivedFirst) {
  struct Case {
    rSimInterfaceField* field;
    const char* type;
  };
  const Case cases[] = {
      {new rSimFlowField, "rSimFlowField"},
      {new rSimSignalField, "rSimSignalField"},
      {new rSimHierarchyField, "rSimHierarchyField"},
      {new rSimConfigureField, "rSimConfigureField"},
      {new rSimJointExportField, "rSimJointExportField"},
      {new rSimToolExportField, "rSimToolExportField"},
      {new rSimBaseExportField, "rSimBaseExportField"},
      {new rTSimCompatibilityField<bool>, "rBoolCompatibilityField"},
      {new rTSimCompatibilityField<int>, "rIntCompatibilityField"},
      {new rTSimCompatibilityField<double>, "rDoubleCompatibilityField"},
      {new rTSimCompatibilityField<rString>, "rStringCompatibilityField"},
      {new rTSimCompatibilityField<unsigned long>, "rBitCompatibilityField"},
      {new rSimBitExpressionCompatibilityField, "rSimBitExpressionCompatibilityField"},
      {new rSimWexField, "rSimWexField"},
      {new rSimInterfaceField, "rSimInterfaceField"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(TFormSectionEdit::FieldTypeName(c.field), c.type);
    // These fields were never added to a section, so the loop frees them itself. EXPECT above does
    // not leave the test, so a wrong name still reaches this line.
    delete c.field;
  }
}

// Each menu entry adds its kind with its untranslated name at the end of
// the current section and selects it; the attribute group shows its panel.
TEST_F(SecEdFixture, EveryNewFieldEntryAddsItsKindSelectedAtTheEnd) {
  Open(iface);
  struct Case {
    const char* entry;
    const char* name;
    const char* type;
    QWidget* panel;
  };
  rFieldAttributePanels* a = editor.GetAttributes();
  // The menu text, the name given to the new field and its class name are three separate things.
  // For example "Wex" creates a field called "Publish WEX" of type rSimWexField.
  const Case cases[] = {
      {"Flow Field", "Flow", "rSimFlowField", a->flowPanel},
      {"Hierarchy Field", "Hierarchy", "rSimHierarchyField", a->hierarchyPanel},
      {"Signal Field", "Signal", "rSimSignalField", a->signalPanel},
      {"Wex", "Publish WEX", "rSimWexField", a->wexPanel},
      {"Joint", "Joint Export", "rSimJointExportField", a->jointPanel},
      {"Tool", "Tool Export", "rSimToolExportField", a->toolPanel},
      {"Base", "Base Export", "rSimBaseExportField", a->basePanel},
      {"Integer", "Integer Compatibility", "rIntCompatibilityField", a->intPanel},
  };
  // Starts at 2, for "Out" and "Go". The eight menu entries bring it to 10, the call with "&Signal
  // Field" to 11, and the unknown "Gadget" leaves it at 11.
  int count = left->FieldCount();
  for (const Case& c : cases) {
    QAction* entry = MenuEntry(editor.GetNewFieldMenu(), c.entry);
    ASSERT_NE(entry, nullptr) << c.entry;
    entry->trigger();
    // The count is raised before it is compared, so on the first pass it is 3 and the new field is
    // read from index 2, the last place.
    ASSERT_EQ(left->FieldCount(), ++count) << c.entry;
    rSimInterfaceField* added = left->GetField(count - 1);
    EXPECT_STREQ(added->GetName().c_str(), c.name);
    EXPECT_STREQ(TFormSectionEdit::FieldTypeName(added), c.type);
    EXPECT_EQ(editor.CurrentSection(), left) << c.entry;
    EXPECT_EQ(editor.CurrentField(), added) << c.entry;
    EXPECT_EQ(editor.GetFieldList()->currentItem()->text(0).toStdString(), c.name);
    EXPECT_EQ(a->CurrentPanel(), c.panel) << c.entry;
  }
  // The field list's own menu holds the same entries; "&" is no part of a caption.
  ASSERT_NE(MenuEntry(editor.GetFieldMenu(), "Signal Field"), nullptr);
  editor.AddField("&Signal Field");
  EXPECT_EQ(left->FieldCount(), ++count);
  // A caption that matches no kind of field adds nothing.
  editor.AddField("Gadget");
  EXPECT_EQ(left->FieldCount(), count);
}

TEST_F(SecEdFixture, RenamingInPlaceStoresTheName) {
  Open(iface);
  // setText on an item raises the same change signal as typing into it. Row 1 is renamed while row
  // 0 is the current one, so the name must go to the section of the changed row and not to the
  // selected section.
  editor.GetSectionList()->topLevelItem(1)->setText(0, "Right");
  EXPECT_STREQ(unnamed->GetName().c_str(), "Right");
  // Again not the current row: "Go" is renamed while "Out" is selected.
  editor.GetFieldList()->topLevelItem(1)->setText(0, "Start");
  EXPECT_STREQ(signal->GetName().c_str(), "Start");
  // Listing again shows the stored names.
  editor.SetInterface(iface);
  // Setting the same interface again must rebuild the list. The second row now has a stored name,
  // so "Unnamed" no longer appears.
  EXPECT_EQ(Texts(editor.GetSectionList()), (std::vector<std::string>{"Left", "Right"}));
}

TEST_F(SecEdFixture, MovingExchangesNeighboursAndStopsAtTheEnds) {
  // The order at the start is Left, unnamed, Third. Two moves up take Third from index 2 to 1 and
  // then to 0, each time changing places with the section directly above it.
  auto* third = new rSimInterfaceSection;
  third->SetName("Third");
  iface->AddSection(third);
  Open(iface);
  editor.SelectSection(third);
  editor.GetSectionUp()->click();
  EXPECT_EQ(SectionNames(), (std::vector<std::string>{"Left", "Third", ""}));
  EXPECT_EQ(Texts(editor.GetSectionList()), (std::vector<std::string>{"Left", "Third", "Unnamed"}));
  // The selection follows the moved section, not the row. That is why a second click moves Third
  // again and not the section that took its former place.
  EXPECT_EQ(editor.CurrentSection(), third);
  EXPECT_EQ(editor.CurrentSectionIndex(), 1);
  editor.GetSectionUp()->click();
  EXPECT_EQ(SectionNames(), (std::vector<std::string>{"Third", "Left", ""}));
  EXPECT_FALSE(editor.GetSectionUp()->isEnabled());
  // A click on a disabled button does nothing, so the method is called directly to reach its own
  // check at the upper end.
  editor.MoveSection(-1);  // not offered at the top, and does nothing
  EXPECT_EQ(SectionNames(), (std::vector<std::string>{"Third", "Left", ""}));

  // Third is still the current section, so Left has to be selected before its fields can be
  // chosen.
  editor.SelectSection(left);
  editor.SelectField(flow);
  editor.GetFieldDown()->click();
  EXPECT_EQ(FieldNames(left), (std::vector<std::string>{"Go", "Out"}));
  EXPECT_EQ(Texts(editor.GetFieldList()), (std::vector<std::string>{"Go", "Out"}));
  // The type must travel with the name; exchanging only the first column would leave the two
  // columns describing different fields.
  EXPECT_EQ(Texts(editor.GetFieldList(), 1), (std::vector<std::string>{"rSimSignalField", "rSimFlowField"}));
  EXPECT_EQ(editor.CurrentField(), flow);
  EXPECT_FALSE(editor.GetFieldDown()->isEnabled());
  EXPECT_TRUE(editor.GetFieldUp()->isEnabled());
}

TEST_F(SecEdFixture, DeletingFieldsAndSectionsLeavesOnlyNewSectionOffered) {
  Open(iface);
  editor.actionDeleteField->trigger();  // "Out"
  EXPECT_EQ(FieldNames(left), (std::vector<std::string>{"Go"}));
  // After a deletion the field that moves into the freed row becomes current, so the second
  // trigger can delete "Go" without a new selection.
  EXPECT_EQ(editor.CurrentField(), signal);
  editor.actionDeleteField->trigger();
  EXPECT_EQ(left->FieldCount(), 0);
  EXPECT_EQ(editor.CurrentField(), nullptr);
  EXPECT_FALSE(editor.actionDeleteField->isEnabled());
  EXPECT_FALSE(editor.GetFieldUp()->isEnabled());
  EXPECT_FALSE(editor.GetFieldDown()->isEnabled());
  // With no field selected the attribute group shows its empty panel, so no control is left that
  // could write into the deleted field.
  EXPECT_EQ(editor.GetAttributes()->CurrentPanel(), editor.GetAttributes()->emptyPanel);

  editor.actionDeleteSection->trigger();
  EXPECT_EQ(iface->SectionCount(), 1);
  EXPECT_EQ(editor.CurrentSection(), unnamed);  // the first one left
  editor.actionDeleteSection->trigger();
  EXPECT_EQ(iface->SectionCount(), 0);
  EXPECT_EQ(editor.GetSectionList()->topLevelItemCount(), 0);
  EXPECT_EQ(editor.GetFieldList()->topLevelItemCount(), 0);
  EXPECT_TRUE(editor.actionNewSection->isEnabled());
  // The list mixes an action with widgets, whose common base QObject has no isEnabled. Both kinds
  // offer the state as the property "enabled", so it is read that way.
  for (QObject* off : std::vector<QObject*>{editor.actionDeleteSection, editor.GetSectionFrameBox(),
                                            editor.GetNewFieldButton(), editor.GetSectionUp(),
                                            editor.GetSectionDown()})
    EXPECT_FALSE(off->property("enabled").toBool()) << off->objectName().toStdString();

  // Adding must also work from an empty interface. The new section gets the stored name
  // "NewSection" and becomes current, unlike the unnamed sections, which only look named in the
  // list.
  editor.actionNewSection->trigger();
  EXPECT_EQ(SectionNames(), (std::vector<std::string>{"NewSection"}));
  EXPECT_EQ(editor.CurrentSection(), iface->GetSection(0));
}

TEST_F(SecEdFixture, CopiedSectionAndFieldArePastedAsNewOnes) {
  Open(iface);
  // Copies the current section, which is "Left" after opening. The paste goes to the end, at index
  // 2 behind the unnamed section.
  editor.CopySection();
  editor.PasteSection();
  ASSERT_EQ(iface->SectionCount(), 3);
  rSimInterfaceSection* pasted = iface->GetSection(2);
  EXPECT_NE(pasted, left);
  EXPECT_STREQ(pasted->GetName().c_str(), "Left");
  EXPECT_EQ(editor.CurrentSection(), pasted);
  editor.PasteSection();  // the clipboard holds a fresh copy
  EXPECT_EQ(iface->SectionCount(), 4);
  // Two pastes from one copy must give two objects. If the same object were inserted twice,
  // changing or deleting one section would affect the other.
  EXPECT_NE(iface->GetSection(3), pasted);
}

// A connected interface is read only but for field names.
TEST_F(SecEdFixture, ConnectedInterfaceIsReadOnlyButForFieldNames) {
  // From here on box and ready mean the objects of "Other", and the peer's fields below are built
  // from them. The fields of iface still refer to the first station.
  rSimResource* other = AddStation(sim, "Other");
  auto* peerSection = new rSimInterfaceSection;
  auto* peerFlow = new rSimFlowField;
  peerFlow->SetFunctionality(box);  // the other station's box
  // The peer uses port 0 of its box while the field of iface uses port 1 of its own, so the two
  // ends join different ports.
  peerFlow->SetPort(0);
  peerSection->AddField(peerFlow);
  auto* peerSignal = new rSimSignalField;
  peerSignal->SetSignal(ready);
  // The peer now has a flow and a signal field in the same order as "Left". It has no counterpart
  // to the unnamed section with the integer field, and Match is still expected to accept it.
  peerSection->AddField(peerSignal);
  auto* peer = new rSimInterface;
  peer->SetName("Socket");
  other->AddFunctionality(peer);
  peer->AddSection(peerSection);
  other->ResolveFunctions();
  ASSERT_TRUE(iface->Match(peer));
  ASSERT_TRUE(iface->Connect(peer));
  // The assertions stop the test if the connection fails, because the window would then show its
  // editable form and every check below would mislead.
  ASSERT_TRUE(iface->IsConnected());

  Open(iface);
  EXPECT_EQ(editor.windowTitle().toStdString(), "Interface Plug [Connected]");
  EXPECT_FALSE(editor.IsEditable());
  EXPECT_EQ(editor.GetAttributes()->title().toStdString(), "Current field [Read only]");
  // The section list cannot be edited in place at all, while the field list keeps its triggers,
  // since field names may still change.
  EXPECT_EQ(editor.GetSectionList()->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_NE(editor.GetFieldList()->editTriggers(), QAbstractItemView::NoEditTriggers);
  for (QAction* a : {editor.actionNewSection, editor.actionDeleteSection, editor.actionDeleteField})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  for (QWidget* w : std::vector<QWidget*>{editor.GetSectionUp(), editor.GetSectionDown(), editor.GetFieldUp(),
                                          editor.GetFieldDown(), editor.GetNewFieldButton(),
                                          editor.GetAttributes()->containerBox, editor.GetAttributes()->portBox})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  // The rename must reach the field although IsEditable is false, so storing a field name may not
  // depend on that flag.
  editor.GetFieldList()->topLevelItem(0)->setText(0, "Outlet");
  EXPECT_STREQ(flow->GetName().c_str(), "Outlet");
  // Takes the connection apart while both interfaces still exist, before the fixture destroys the
  // world that holds them.
  iface->UnConnect(peer);
}

TEST_F(SecEdFixture, DynamicInterfaceShowsItsTemplateOnly) {
  auto* dynamic = new rSimDynamicInterface;
  dynamic->SetName("Bus");
  component->AddFunctionality(dynamic);
  // Clears the template's name, so the list has to fall back to "Unnamed" for this section too.
  dynamic->GetTemplateSection()->SetName("");
  Open(dynamic);
  EXPECT_EQ(Texts(editor.GetSectionList()), (std::vector<std::string>{"Unnamed"}));
  EXPECT_EQ(editor.CurrentSection(), dynamic->GetTemplateSection());
  EXPECT_TRUE(editor.GetSectionList()->currentItem()->isSelected());
  // isVisibleTo asks whether the button would be seen if the editor were shown, so it tests the
  // hiding of the button itself and not the state of the window.
  EXPECT_FALSE(editor.GetNewSectionButton()->isVisibleTo(&editor));
  EXPECT_FALSE(editor.GetDeleteSectionButton()->isVisibleTo(&editor));
  // The list's context menu is turned off as well, not just the two buttons.
  EXPECT_EQ(editor.GetSectionList()->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_FALSE(editor.GetSectionUp()->isEnabled());
  EXPECT_FALSE(editor.GetSectionDown()->isEnabled());
  for (QMenu* menu : {editor.GetNewFieldMenu(), editor.GetFieldMenu()}) {
    for (const char* hidden : {"Flow Field", "Hierarchy Field", "Integer"}) {
      QAction* a = MenuEntry(menu, hidden);
      ASSERT_NE(a, nullptr) << hidden;
      // An entry can be out of sight because it is hidden itself or because the submenu holding it
      // is. In the second case its own flag is still true, so the menu's action is checked too.
      // The cast relies on these actions having a QMenu as parent.
      const bool shown = a->isVisible() && (!a->parent() || static_cast<QMenu*>(a->parent())->menuAction()->isVisible());
      EXPECT_FALSE(shown) << hidden;
    }
    for (const char* offered : {"Signal Field", "Wex", "Joint", "Tool", "Base"})
      EXPECT_TRUE(MenuEntry(menu, offered)->isVisible()) << offered;
  }
  editor.AddField("Signal Field");
  EXPECT_EQ(FieldNames(dynamic->GetTemplateSection()), (std::vector<std::string>{"Signal"}));
  // The new field went into the template. The template is not counted as a section, so the
  // interface still reports none.
  EXPECT_EQ(dynamic->SectionCount(), 0);
}

// --- the attribute panels ----------------------------------------------------------------

TEST_F(SecEdFixture, FlowFieldPanelPicksContainerAndPort) {
  Open(iface);
  rFieldAttributePanels* a = editor.GetAttributes();
  ASSERT_EQ(a->CurrentPanel(), a->flowPanel);
  // Only the container is offered; the station's signals and its tool container do not appear in
  // this picker.
  EXPECT_EQ(Texts(a->containerBox), (std::vector<std::string>{"*NULL*", "Box"}));
  EXPECT_EQ(a->containerBox->currentText().toStdString(), "Box");
  ASSERT_EQ(a->portBox->count(), 2);
  // The index in the port list is the port number, so port 1 shows as the second entry.
  EXPECT_EQ(a->portBox->currentIndex(), 1);

  a->PortChosen(0);
  EXPECT_EQ(flow->GetPort(), 0);
  // "*NULL*" clears the behaviour and empties the ports; the port stays.
  Choose(a->containerBox, "*NULL*");
  EXPECT_EQ(flow->GetFunctionality(), nullptr);
  EXPECT_EQ(a->portBox->count(), 0);
  EXPECT_EQ(flow->GetPort(), 0);
  Choose(a->containerBox, "Box");
  EXPECT_EQ(flow->GetFunctionality(), box);
  EXPECT_EQ(a->portBox->count(), 2);
  // Choosing a container lists its ports with none selected, unlike loading a field, which
  // selected the stored port above.
  EXPECT_EQ(a->portBox->currentIndex(), -1);

  // A port index outside the listed ports shows none selected.
  flow->SetPort(7);
  // SetPort changed the field behind the panel's back. Selecting another field and coming back
  // makes the panel read it again. With two ports only 0 and 1 are listed, so 7 has no entry.
  editor.SelectField(signal);
  editor.SelectField(flow);
  EXPECT_EQ(a->portBox->currentIndex(), -1);
}

TEST_F(SecEdFixture, SignalToolAndValuePanelsWriteTheField) {
  auto* toolField = new rSimToolExportField;
  // Added before the window opens, because a field put straight into the section does not pass
  // through the editor.
  left->AddField(toolField);
  Open(iface);
  rFieldAttributePanels* a = editor.GetAttributes();

  editor.SelectField(signal);
  ASSERT_EQ(a->CurrentPanel(), a->signalPanel);
  // The id is given to the signal at run time, so the expected text is built from the object
  // instead of being written out.
  const std::string unnamedSignal = "Functionality " + std::to_string(anonymous->GetId());
  EXPECT_EQ(Texts(a->signalBox), (std::vector<std::string>{"*NULL*", "Ready", unnamedSignal}));
  Choose(a->signalBox, unnamedSignal.c_str());
  EXPECT_EQ(signal->GetSignal(), anonymous);
  a->signalEnd->click();
  // The "end" button stores bus kind 2 in the field at once, without a separate step to apply it.
  EXPECT_EQ(signal->GetBusKind(), 2);

  editor.SelectField(toolField);
  ASSERT_EQ(a->CurrentPanel(), a->toolPanel);
  EXPECT_EQ(Texts(a->toolBox), (std::vector<std::string>{"*NULL*", "Tools"}));
  Choose(a->toolBox, "Tools");
  // The field holds the container as an rSimToolList, so the expected pointer is converted to that
  // base before the two are compared.
  EXPECT_EQ(toolField->GetList(), static_cast<rSimToolList*>(tools));
  a->importTool->click();
  EXPECT_FALSE(toolField->GetExport());
  editor.SelectField(flow);
  editor.SelectField(toolField);  // the list it holds is found again
  EXPECT_EQ(a->toolBox->currentText().toStdString(), "Tools");
  EXPECT_TRUE(a->importTool->isChecked());

  editor.SelectSection(unnamed);
  // Selecting a section also selects its first field, here the integer field, so its panel appears
  // without a call to SelectField.
  ASSERT_EQ(a->CurrentPanel(), a->intPanel);
  EXPECT_EQ(a->valueEdit->text().toStdString(), "5");
  struct Typed {
    const char* text;
    int stored;
  };
  // Decimals are cut off toward zero: 3.99 gives 3, not 4, and -3.99 gives -3, where rounding down
  // would give -4. The text is also worked out as an expression, so "2*4" gives 8.
  for (const Typed& t : {Typed{"3.99", 3}, Typed{"-3.99", -3}, Typed{"2*4", 8}}) {
    a->valueEdit->setText(t.text);
    // Stands in for the user leaving the input box, so the typed text is taken over without the
    // test having to move the keyboard focus.
    a->valueEdit->VEExit(a->valueEdit);
    EXPECT_EQ(value->GetValue(), t.stored) << t.text;
  }
}

// Hierarchy, base export and WEX fields: the pickers list the component's
// own objects ("No Name" for an unnamed node) and the controls write at once.
TEST_F(SecEdFixture, HierarchyBaseAndWexPanelsWriteTheField) {
  auto* arm = new rSimLink;
  arm->SetName("Arm");
  component->AddLastChild(arm);
  // This second link has no name and must appear in the node picker as "No Name".
  component->AddLastChild(new rSimLink);
  auto* bases = new dIzuzContainer;
  component->AddFunctionality(bases);
  bases->SetName("Bases");
  auto* publisher = new rWexPublisher;
  component->AddFunctionality(publisher);
  publisher->SetName("Actions");
  auto* hierarchy = new rSimHierarchyField;
  auto* base = new rSimBaseExportField;
  auto* wex = new rSimWexField;
  // The three fields go behind the integer field already in this section, so each one is selected
  // explicitly below.
  for (rSimInterfaceField* f : std::vector<rSimInterfaceField*>{hierarchy, base, wex}) unnamed->AddField(f);
  Open(iface);
  editor.SelectSection(unnamed);
  rFieldAttributePanels* a = editor.GetAttributes();

  editor.SelectField(hierarchy);
  ASSERT_EQ(a->CurrentPanel(), a->hierarchyPanel);
  // The picker starts with the station itself, followed by the nodes under it in the order they
  // were added.
  EXPECT_EQ(Texts(a->nodeBox), (std::vector<std::string>{"*NULL*", "Station", "Arm", "No Name"}));
  EXPECT_TRUE(a->parentButton->isChecked());
  Choose(a->nodeBox, "Arm");
  EXPECT_EQ(hierarchy->GetNode(), arm);
  a->childButton->click();
  // Parent and child are the two states of one flag: the child button clears the mount that the
  // parent button stands for.
  EXPECT_FALSE(hierarchy->GetMount());

  editor.SelectField(base);
  ASSERT_EQ(a->CurrentPanel(), a->basePanel);
  EXPECT_EQ(Texts(a->baseBox), (std::vector<std::string>{"*NULL*", "Bases"}));
  Choose(a->baseBox, "Bases");
  EXPECT_EQ(base->GetList(), static_cast<rSimBaseList*>(bases));
  Choose(a->baseBox, "*NULL*");
  // Choosing "*NULL*" must really clear the list held by the field, not just change the text
  // shown.
  EXPECT_EQ(base->GetList(), nullptr);

  editor.SelectField(wex);
  ASSERT_EQ(a->CurrentPanel(), a->wexPanel);
  Choose(a->publisherBox, "Actions");
  EXPECT_EQ(wex->GetPublisher(), publisher);
  a->subscribeBox->click();
  EXPECT_TRUE(wex->GetSubscribe());
  // Publish and subscribe are separate check boxes, so ticking one must not set the other.
  EXPECT_FALSE(wex->GetPublish());
}

// What the window changed is in the layout written afterwards.
TEST_F(SecEdFixture, LayoutSavedAndLoadedKeepsTheEdits) {
  Open(iface);
  editor.NewSection();
  // The new section is current after it is added, at index 2 behind "Left" and the unnamed one.
  // The pointer is kept because the selection changes further down.
  rSimInterfaceSection* added = editor.CurrentSection();
  editor.GetSectionList()->currentItem()->setText(0, "Extra");
  editor.AddField("Wex");
  // AddField selected the new WEX field, so its panel is showing and the click goes to that field.
  editor.GetAttributes()->publishBox->click();
  editor.AddField("Integer");
  editor.GetAttributes()->valueEdit->setText("41.7");
  editor.GetAttributes()->valueEdit->VEExit(nullptr);
  // The integer field was added second, so it is at index 1. Moving it by -1 puts it before the
  // WEX field, and the file has to keep that order.
  editor.SelectField(added->GetField(1));
  editor.MoveField(-1);
  editor.SelectSection(left);
  editor.SelectField(flow);
  editor.actionDeleteField->trigger();
  ASSERT_STREQ(added->GetName().c_str(), "Extra");

  rMemoryStream out;
  ASSERT_TRUE(rSimLayoutLoader::Write(&out, sim.GetWorld(), nullptr));
  // Kept as a string so that it can be read by a second stream and printed if loading yields no
  // node.
  const std::string text = out.GetText();

  // A separate, empty simulation, so that everything found in it must come from the written text.
  Kinetra loaded;
  rMemoryStream in(text);
  rSimLayoutLoader::Load(&in, loaded.GetWorld(), nullptr);
  rSimNode* node = loaded.GetWorld()->GetFirstChild();
  ASSERT_NE(node, nullptr) << text;
  ASSERT_STREQ(node->GetName(), "Station");
  rSimInterface* back = nullptr;
  // The station also holds the container, the signals and the tool container. The walk follows the
  // linked list until the cast finds the first interface.
  for (auto* f = static_cast<rFunctionality*>(node->Functionalities().head); f && !back;
       f = rTDLinkList<rFunctionality>::Next(f))
    back = dynamic_cast<rSimInterface*>(f);
  ASSERT_NE(back, nullptr);
  // "Left", the unnamed section and "Extra": the section without a name must survive saving as
  // well, or "Extra" would not be at index 2.
  ASSERT_EQ(back->SectionCount(), 3);
  EXPECT_EQ(FieldNames(back->GetSection(0)), (std::vector<std::string>{"Go"}));
  rSimInterfaceSection* extra = back->GetSection(2);
  EXPECT_STREQ(extra->GetName().c_str(), "Extra");
  EXPECT_EQ(FieldNames(extra), (std::vector<std::string>{"Integer Compatibility", "Publish WEX"}));
  auto* v = dynamic_cast<rTSimCompatibilityField<int>*>(extra->GetField(0));
  ASSERT_NE(v, nullptr);
  // The typed 41.7 was cut to 41 when it was stored, so 41 is what the layout holds.
  EXPECT_EQ(v->GetValue(), 41);
  auto* wex = dynamic_cast<rSimWexField*>(extra->GetField(1));
  ASSERT_NE(wex, nullptr);
  EXPECT_TRUE(wex->GetPublish());
}

TEST(SecEdEntry, NullInterfaceShowsNothing) {
  int shown = 0;
  // Exec is shared by the whole program, so the old function is saved here and put back at the
  // end; otherwise later tests would call a lambda that refers to a local variable no longer
  // there.
  auto previous = TFormSectionEdit::Exec;
  // Replaces the modal dialog, which would wait for a user. It counts the calls and returns 1 on
  // the first one, the value of QDialog::Accepted.
  TFormSectionEdit::Exec = [&](QDialog*) { return ++shown; };
  // A null interface must be turned away before any dialog is run, which the count of 0 shows.
  EXPECT_FALSE(EditInterfaceSections(nullptr, nullptr));
  EXPECT_EQ(shown, 0);
  // An interface that belongs to no component is still enough to open the window.
  rSimInterface lone;
  EXPECT_TRUE(EditInterfaceSections(nullptr, &lone));
  EXPECT_EQ(shown, 1);
  TFormSectionEdit::Exec = previous;
}

}  // namespace
