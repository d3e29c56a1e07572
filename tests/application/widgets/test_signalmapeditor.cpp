// The signal map editor: rows sorted by port, "Add" taking the lowest free
// port and the first signal, ports typed into the field or the row refused
// when out of range or taken, removal shifting the entries after the removed
// one, and a signal shown or chosen in the "Signal" list.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "editors/rdomainedit.h"
#include "editors/unitsignalmapedit.h"
#include "simulation/functionality/rsimsignalmap.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// A component "Robot" with the bool signals "In" and "Out" (unless told to
// have none) and the map "IO" of four ports with entries on ports 0 (In),
// 1 (none) and 3 (Out), in that entry order.
struct SigMapEdFixture : ::testing::Test {
  void Build(bool withSignals = true) {
    component = new rSimResource;
    component->SetName("Robot");
    sim.GetWorld()->AddLastChild(component);
    if (withSignals) {
      in = new rSimBoolSignal;
      in->SetName("In");
      component->AddFunctionality(in);
      out = new rSimBoolSignal;
      out->SetName("Out");
      component->AddFunctionality(out);
    }
    map = new rSimBoolSignalMap;
    map->SetName("IO");
    component->AddFunctionality(map);
    // Resolved first, as a map is once it is read or made: its fields are
    // then set by hand, as the editor sets them.
    map->Resolve();
    map->GetPortCountVariable()->SetValue(4);
    *map->GetFieldSignal(map->AddField(0)) = in;
    map->AddField(1);
    *map->GetFieldSignal(map->AddField(3)) = out;
    editor.SetSignalMap(map);
    editor.show();
  }

  // "port:signal" of each row, top to bottom.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    QTreeWidget* list = editor.GetList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list->topLevelItem(i);
      rows.push_back((item->text(0) + ":" + item->text(1)).toStdString());
    }
    return rows;
  }
  // Each row's entry holds the row's port and signal.
  void ExpectRowsMatchMap() const {
    QTreeWidget* list = editor.GetList();
    ASSERT_EQ(list->topLevelItemCount(), map->GetFieldCount());
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list->topLevelItem(i);
      const int entry = TFormSignalMapEdit::EntryOf(item);
      ASSERT_GE(entry, 0);
      ASSERT_LT(entry, map->GetFieldCount());
      EXPECT_EQ(item->text(0).toInt(), map->GetFieldPort(entry));
      rSimSignal* s = map->GetFieldSignal(entry)->Get();
      EXPECT_EQ(item->text(1).toStdString(), s ? std::string(s->GetName()) : std::string());
    }
  }
  QTreeWidgetItem* RowOfPort(int port) const {
    QTreeWidget* list = editor.GetList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == QString::number(port)) return list->topLevelItem(i);
    return nullptr;
  }
  void Select(int port) {
    QTreeWidgetItem* item = RowOfPort(port);
    ASSERT_NE(item, nullptr);
    editor.GetList()->setCurrentItem(item);
  }

  Kinetra sim;
  rSimResource* component = nullptr;
  rSimBoolSignal* in = nullptr;
  rSimBoolSignal* out = nullptr;
  rSimBoolSignalMap* map = nullptr;
  TFormSignalMapEdit editor;
};

TEST_F(SigMapEdFixture, AddTakesTheFreePortAndTheFirstSignalThenStops) {
  Build();
  EXPECT_EQ(editor.windowTitle().toStdString(), "Signal map IO");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0:In", "1:", "3:Out"}));
  EXPECT_TRUE(editor.GetAddButton()->isEnabled());
  EXPECT_FALSE(editor.GetRemoveButton()->isEnabled());
  EXPECT_FALSE(editor.GetPortEdit()->isEnabled());

  QTest::mouseClick(editor.GetAddButton(), Qt::LeftButton);
  ASSERT_EQ(map->GetFieldCount(), 4);
  EXPECT_EQ(map->GetFieldPort(3), 2);
  EXPECT_EQ(map->GetFieldSignal(3)->Get(), in);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0:In", "1:", "2:In", "3:Out"}));
  ExpectRowsMatchMap();
  // Every port is taken now; the new entry is the selected one.
  EXPECT_FALSE(editor.GetAddButton()->isEnabled());
  EXPECT_EQ(editor.GetCurrentEntry(), 3);
  EXPECT_EQ(editor.GetPortEdit()->text().toStdString(), "2");
  EXPECT_TRUE(editor.GetRemoveButton()->isEnabled());
}

TEST_F(SigMapEdFixture, WithoutSignalsAddStaysOffUntilAnEntryIsRemoved) {
  Build(false);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0:", "1:", "3:"}));
  EXPECT_FALSE(editor.GetAddButton()->isEnabled());
  Select(1);
  QTest::mouseClick(editor.GetRemoveButton(), Qt::LeftButton);
  // A removed entry leaves room; an entry needs no signal.
  EXPECT_TRUE(editor.GetAddButton()->isEnabled());
  editor.AddClicked();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0:", "1:", "3:"}));
  ExpectRowsMatchMap();
}

TEST_F(SigMapEdFixture, ATypedPortIsTakenOnlyWhenInRangeAndFree) {
  struct Case {
    const char* typed;
    int port;  // the entry's port afterwards (it starts on 1)
  };
  const Case cases[] = {
      {"2", 2},     {"4", 1},  // beyond the four ports
      {"3", 1},                // Out's port
      {"-1", 1},    {"0", 1},  // In's port
      {"x", 1},                // no digits: port 0, taken
      {" 2abc", 2},            // the leading number counts
      {"02", 2},
  };
  Build();
  enum Route { Field, Row };
  for (Route route : {Field, Row}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(route == Field ? "field " : "row ") + c.typed);
      map->SetFieldPort(1, 1);
      editor.SetSignalMap(map);
      Select(1);
      ASSERT_EQ(editor.GetCurrentEntry(), 1);
      if (route == Field) {
        QLineEdit* port = editor.GetPortEdit();
        port->setFocus();
        port->selectAll();
        QTest::keyClick(port, Qt::Key_Delete);
        QTest::keyClicks(port, QString::fromUtf8(c.typed));
        QTest::keyClick(port, Qt::Key_Return);
      } else {
        RowOfPort(1)->setText(0, QString::fromUtf8(c.typed));
      }
      EXPECT_EQ(map->GetFieldPort(1), c.port);
      EXPECT_EQ(editor.GetPortEdit()->text().toStdString(), std::to_string(c.port));
      ExpectRowsMatchMap();
      // The rows stay sorted by port.
      std::vector<std::string> rows = Rows();
      EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << rows[0] << " " << rows[1] << " " << rows[2];
    }
  }
}

TEST_F(SigMapEdFixture, RemovingTheFirstEntryShiftsTheOthers) {
  Build();
  Select(0);
  ASSERT_EQ(editor.GetCurrentEntry(), 0);
  QTest::mouseClick(editor.GetRemoveButton(), Qt::LeftButton);
  ASSERT_EQ(map->GetFieldCount(), 2);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1:", "3:Out"}));
  ExpectRowsMatchMap();
  EXPECT_EQ(editor.GetCurrentEntry(), -1);
  EXPECT_FALSE(editor.GetRemoveButton()->isEnabled());
  EXPECT_FALSE(editor.GetPortEdit()->isEnabled());
  EXPECT_TRUE(editor.GetAddButton()->isEnabled());
  EXPECT_TRUE(editor.GetList()->selectedItems().isEmpty()) << "a row is shown selected while none is current";
  // A click on the row next to the removed one makes it current.
  QTreeWidget* list = editor.GetList();
  const QRect rect = list->visualItemRect(RowOfPort(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  EXPECT_EQ(editor.GetCurrentEntry(), 0);
  EXPECT_TRUE(editor.GetPortEdit()->isEnabled());
  EXPECT_EQ(editor.GetPortEdit()->text().toStdString(), "1");
  // The shifted rows still edit their own entries.
  Select(3);
  EXPECT_EQ(editor.GetCurrentEntry(), 1);
  editor.GetPortEdit()->setText("0");
  editor.PortEditExit();
  EXPECT_EQ(map->GetFieldPort(1), 0);
  ExpectRowsMatchMap();
}

TEST_F(SigMapEdFixture, TheSignalListShowsTheEntrysSignalAndSetsAChosenOne) {
  Build();
  Select(3);
  QComboBox* box = editor.GetSignalEdit()->GetComboBox();
  EXPECT_EQ(box->currentText().toStdString(), "Out");
  EXPECT_EQ(map->GetFieldSignal(2)->Get(), out);
  box->setCurrentIndex(box->findText("In"));
  EXPECT_EQ(map->GetFieldSignal(2)->Get(), in);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0:In", "1:", "3:In"}));
  // An entry without a signal keeps none until one is chosen.
  Select(1);
  EXPECT_EQ(map->GetFieldSignal(1)->Get(), nullptr);
  box->setCurrentIndex(box->findText("Out"));
  EXPECT_EQ(map->GetFieldSignal(1)->Get(), out);
  ExpectRowsMatchMap();
}

TEST_F(SigMapEdFixture, TheEntryPointNeedsAMapAndShowsTheWindowModally) {
  Build();
  auto saved = TFormSignalMapEdit::Exec;
  std::string seen;
  TFormSignalMapEdit::Exec = [&](QDialog* d) {
    auto* e = static_cast<TFormSignalMapEdit*>(d);
    seen = e->windowTitle().toStdString() + " " + std::to_string(e->GetList()->topLevelItemCount());
    e->AddClicked();
    return int(QDialog::Accepted);
  };
  EXPECT_FALSE(EditSignalMap(nullptr, nullptr));
  EXPECT_EQ(seen, "");
  EXPECT_TRUE(EditSignalMap(nullptr, map));
  TFormSignalMapEdit::Exec = saved;
  EXPECT_EQ(seen, "Signal map IO 3");
  // The change went straight into the map.
  EXPECT_EQ(map->GetFieldCount(), 4);
}

}  // namespace
