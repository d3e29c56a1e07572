// The list and memo editors: the row's count of values, the list dialog
// (its buttons following the selection, values added, removed and moved in
// the variable at once), the memo dialog that applies its text however it
// is closed, and rows rebound or destroyed while their dialog is open. The
// dialogs are driven from their own modal loop.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editors/rdomainedit.h"
#include "editors/rlistedits.h"
#include "scene/rdomain.h"
#include "scene/rmemovariable.h"
#include "scene/rmultivaluevariable.h"

namespace {

// A list of texts taken from a domain, told to its listeners on every change.
template <class Base>
class ListEditTestValuesT : public Base {
public:
  ListEditTestValuesT(const char* name, std::vector<rString> values, rDomain* domain)
      : Base(name), values_(std::move(values)), domain_(domain) {}

  rVariable* Clone() const override { return nullptr; }
  void* GetPtr() override { return &values_; }
  bool ReadValue(rStream*) override { return false; }
  bool WriteValue(rStream*) override { return false; }
  const char* GetTypeName() const override { return "ListEditTestValues"; }

  rDomain* GetDomain() override { return domain_; }
  int GetValueCount() override { return int(values_.size()); }
  rString SGetValueAt(int index) override { return In(index) ? values_[index] : rString(); }
  bool SAddValue(const rString& text) override { return SInsertValue(text, GetValueCount()); }
  bool SInsertValue(const rString& text, int index) override {
    if (!domain_ || !domain_->SIsInside(text) || index < 0 || index > GetValueCount()) return false;
    values_.insert(values_.begin() + index, text);
    this->NotifyChange();
    return true;
  }
  bool RemoveValueAt(int index) override {
    if (!In(index)) return false;
    values_.erase(values_.begin() + index);
    this->NotifyChange();
    return true;
  }

  std::string Joined() const {
    std::string out;
    for (size_t i = 0; i < values_.size(); ++i) out += (i ? "," : "") + std::string(values_[i].c_str());
    return out;
  }

protected:
  bool In(int index) const { return index >= 0 && index < int(values_.size()); }
  std::vector<rString> values_;
  rDomain* domain_;
};

using ListEditTestBag = ListEditTestValuesT<rMultiValueVariable>;

class ListEditTestOrder : public ListEditTestValuesT<rValueOrderVariable> {
public:
  using ListEditTestValuesT::ListEditTestValuesT;
  bool SwapValues(int a, int b) override {
    if (!In(a) || !In(b)) return false;
    std::swap(values_[a], values_[b]);
    NotifyChange();
    return true;
  }
};

// Runs script on the modal dialog named name once it is shown, from within
// its modal loop. A dialog the script leaves open is closed (and counted),
// so a failing script never hangs the test.
class ListEditDialogDriver {
public:
  ListEditDialogDriver(const char* name, std::function<void(QDialog&)> script) : name_(name), script_(std::move(script)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(0);
  }
  bool ran = false;
  bool leftOpen = false;

private:
  void Poll() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog->objectName() != name_ || !dialog->isVisible()) return;
    timer_.stop();
    ran = true;
    QPointer<QDialog> guard(dialog);
    script_(*dialog);
    if (guard && guard->isVisible() && !guard->property("goes").toBool()) {
      leftOpen = true;
      guard->reject();
    }
  }
  QString name_;
  std::function<void(QDialog&)> script_;
  QTimer timer_;
};

template <class T>
T* ListEditChild(QDialog& d, const char* name) {
  return d.findChild<T*>(name);
}

std::string ListEditItems(const QListWidget* list) {
  std::string out;
  for (int i = 0; i < list->count(); ++i) out += (i ? "," : "") + list->item(i)->text().toStdString();
  return out;
}

// A user's click on the row-th item of the list.
void ListEditClickItem(QListWidget* list, int row) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

int ListEditSelected(const QListWidget* list) {
  const auto selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

// A shown window with a row editor and another field to move the focus to.
struct ListEditHost : ::testing::Test {
  ListEditHost() {
    host.resize(400, 60);
    other = new QLineEdit(&host);
    other->setGeometry(0, 30, 100, 21);
    host.show();
  }
  // The fields must be able to take and lose the focus.
  void SetUp() override {
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  }
  template <class E>
  E* MakeListEdit(rVariable* v, const char* label = "Items") {
    auto* e = new E(&host);
    e->setGeometry(0, 0, 300, 21);
    e->Associate(v);
    e->SetEditLabel(label);
    e->OnEdited = [this](QObject*) { ++edited; };
    e->OnChangeRequest = [this](QObject*) { ++requested; };
    e->show();
    return e;
  }
  QWidget host;
  QLineEdit* other;
  int edited = 0;
  int requested = 0;
};

}  // namespace

// --------------------------------------------------------------- list row ---

TEST_F(ListEditHost, TheRowCountsTheValuesWithTheirPlural) {
  rStringSetDomain colours({"red", "green", "blue"});
  struct Case {
    std::vector<rString> values;
    const char* shown;
    const char* afterAdding;  // one value added from elsewhere
  };
  const Case cases[] = {
      {{}, "(0 items)", "(1 item)"},
      {{"red"}, "(1 item)", "(2 items)"},
      {{"red", "green", "blue"}, "(3 items)", "(4 items)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ListEditTestBag v("Colours", c.values, &colours);
    std::unique_ptr<rMultiVarEdit> e(MakeListEdit<rMultiVarEdit>(&v));
    EXPECT_EQ(e->GetCountLabel()->text(), c.shown);
    ASSERT_TRUE(v.SAddValue("green"));
    EXPECT_EQ(e->GetCountLabel()->text(), c.afterAdding);
    e->ApplyChanges();  // the dialog has written everything: nothing to apply
    EXPECT_EQ(v.GetValueCount(), int(c.values.size()) + 1);
  }
}

TEST_F(ListEditHost, ARowWithoutAListOpensNoDialog) {
  rMemoVariable text("Text");
  for (rVariable* v : {static_cast<rVariable*>(nullptr), static_cast<rVariable*>(&text)}) {
    std::unique_ptr<rMultiVarEdit> e(MakeListEdit<rMultiVarEdit>(v));
    EXPECT_EQ(e->GetCountLabel()->text(), "");
    ListEditDialogDriver driver("MultiVarDialog", [](QDialog&) {});
    e->GetButton()->click();  // returns at once: no modal loop
    EXPECT_FALSE(driver.ran);
  }
}

// ------------------------------------------------------------ list dialog ---

TEST_F(ListEditHost, TheListButtonsFollowTheSelection) {
  rStringSetDomain colours({"red", "green", "blue"});
  ListEditTestOrder v("Colours", {"red", "green", "blue"}, &colours);
  std::unique_ptr<rMultiVarEdit> e(MakeListEdit<rMultiVarEdit>(&v, "Colours"));
  ListEditDialogDriver driver("MultiVarDialog", [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Colours");
    auto* list = ListEditChild<QListWidget>(d, "ValueList");
    auto* remove = ListEditChild<QPushButton>(d, "Remove");
    auto* up = ListEditChild<QPushButton>(d, "MoveUp");
    auto* down = ListEditChild<QPushButton>(d, "MoveDown");
    ASSERT_TRUE(list && remove && up && down);
    EXPECT_EQ(ListEditItems(list), "red,green,blue");
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
    struct Case {
      int row;
      bool up, down;
    };
    const Case cases[] = {{0, false, true}, {1, true, true}, {2, true, false}, {0, false, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.row);
      ListEditClickItem(list, c.row);
      EXPECT_EQ(ListEditSelected(list), c.row);
      EXPECT_TRUE(remove->isEnabled());
      EXPECT_EQ(up->isEnabled(), c.up);
      EXPECT_EQ(down->isEnabled(), c.down);
    }
    ListEditChild<QPushButton>(d, "Close")->click();
  });
  e->GetButton()->click();
  EXPECT_TRUE(driver.ran);
  EXPECT_FALSE(driver.leftOpen);
  EXPECT_EQ(v.Joined(), "red,green,blue");
  EXPECT_EQ(e->findChild<QDialog*>(), nullptr);  // destroyed after closing
}

// Every change goes to the variable at once, also with apply/cancel on: the
// dialog has no cancel.
TEST_F(ListEditHost, MovesRemovalsAndAdditionsReachTheVariableAtOnce) {
  rStringSetDomain colours({"red", "green", "blue", "white"});
  ListEditTestOrder v("Colours", {"red", "green", "blue"}, &colours);
  std::unique_ptr<rMultiVarEdit> e(MakeListEdit<rMultiVarEdit>(&v));
  e->SetUseApplyCancel(true);
  struct Step {
    const char* what;
    int select;          // item clicked first, -1 none
    const char* button;  // then this button
    const char* values;  // the variable and the list afterwards
    int selected;        // the selection afterwards
    const char* count;
  };
  const Step steps[] = {
      {"down from the first", 0, "MoveDown", "green,red,blue", 1, "(3 items)"},
      {"down to the last", -1, "MoveDown", "green,blue,red", 2, "(3 items)"},
      {"down from the last: disabled", -1, "MoveDown", "green,blue,red", 2, "(3 items)"},
      {"up", -1, "MoveUp", "green,red,blue", 1, "(3 items)"},
      {"up from the first: disabled", 0, "MoveUp", "green,red,blue", 0, "(3 items)"},
      {"remove the middle one", 1, "Remove", "green,blue", -1, "(2 items)"},
      {"add the chosen value", -1, "Add", "green,blue,red", -1, "(3 items)"},
      {"remove the last one", 2, "Remove", "green,blue", -1, "(2 items)"},
      {"remove the first", 0, "Remove", "blue", -1, "(1 item)"},
      {"remove the only one", 0, "Remove", "", -1, "(0 items)"},
  };
  ListEditDialogDriver driver("MultiVarDialog", [&](QDialog& d) {
    auto* list = ListEditChild<QListWidget>(d, "ValueList");
    auto* domainEdit = ListEditChild<rDomainEdit>(d, "DomainEdit");
    ASSERT_TRUE(list && domainEdit);
    // The first value of the domain is chosen, and it may be added.
    EXPECT_STREQ(domainEdit->GetValue().c_str(), "red");
    EXPECT_TRUE(ListEditChild<QPushButton>(d, "Add")->isEnabled());
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      if (s.select >= 0) ListEditClickItem(list, s.select);
      ListEditChild<QPushButton>(d, s.button)->click();
      EXPECT_EQ(v.Joined(), s.values);
      EXPECT_EQ(ListEditItems(list), s.values);
      EXPECT_EQ(ListEditSelected(list), s.selected);
      EXPECT_EQ(e->GetCountLabel()->text(), s.count);
      // With nothing selected nothing can be removed or moved.
      if (s.selected < 0) {
        EXPECT_FALSE(ListEditChild<QPushButton>(d, "Remove")->isEnabled());
        EXPECT_FALSE(ListEditChild<QPushButton>(d, "MoveUp")->isEnabled());
        EXPECT_FALSE(ListEditChild<QPushButton>(d, "MoveDown")->isEnabled());
      }
    }
    d.reject();
  });
  e->GetButton()->click();
  EXPECT_TRUE(driver.ran);
  EXPECT_EQ(v.Joined(), "");
  EXPECT_EQ(requested, 0);  // nothing waits for an apply
  EXPECT_EQ(edited, 0);
}

TEST_F(ListEditHost, AnUnorderedListCannotBeMovedAndAddsWhatItsDomainTakes) {
  rTextDomain anyText;  // no list of values: a free field
  ListEditTestBag v("Tags", {"a", "b"}, &anyText);
  std::unique_ptr<rMultiVarEdit> e(MakeListEdit<rMultiVarEdit>(&v));
  ListEditDialogDriver driver("MultiVarDialog", [&](QDialog& d) {
    EXPECT_EQ(ListEditChild<QPushButton>(d, "MoveUp"), nullptr);
    EXPECT_EQ(ListEditChild<QPushButton>(d, "MoveDown"), nullptr);
    auto* field = ListEditChild<QLineEdit>(d, "DomainText");
    auto* add = ListEditChild<QPushButton>(d, "Add");
    ASSERT_TRUE(field && add);
    EXPECT_FALSE(add->isEnabled());  // an empty text is no value
    field->setFocus();
    QTest::keyClicks(field, "c");
    QTest::keyClick(field, Qt::Key_Return);  // taken by the domain: Add is offered
    EXPECT_TRUE(d.isVisible());              // Enter in the field presses no button
    ASSERT_TRUE(add->isEnabled());
    add->click();
    EXPECT_EQ(v.Joined(), "a,b,c");
    EXPECT_EQ(ListEditItems(ListEditChild<QListWidget>(d, "ValueList")), "a,b,c");
    // A text cleared after Add was offered is not added.
    QTest::keyClick(field, Qt::Key_Backspace);
    add->click();
    EXPECT_EQ(v.Joined(), "a,b,c");
    EXPECT_FALSE(add->isEnabled());
    ListEditChild<QPushButton>(d, "Close")->click();
  });
  e->GetButton()->click();
  EXPECT_TRUE(driver.ran);
  EXPECT_FALSE(driver.leftOpen);
  EXPECT_EQ(e->GetCountLabel()->text(), "(3 items)");
}

// A bag of whole numbers that stores each as its plain digits ("01" as "1").
class ListEditTestNumbers : public ListEditTestBag {
public:
  using ListEditTestBag::ListEditTestBag;
  bool SInsertValue(const rString& text, int index) override {
    return ListEditTestBag::SInsertValue(rString(std::to_string(std::atoi(text.c_str())).c_str()), index);
  }
};

// "Add" lists the text typed in the field, as the field holds it.
TEST_F(ListEditHost, AddListsTheTypedText) {
  rTextDomain anyText;
  ListEditTestNumbers v("Counts", {"5"}, &anyText);
  std::unique_ptr<rMultiVarEdit> e(MakeListEdit<rMultiVarEdit>(&v));
  ListEditDialogDriver driver("MultiVarDialog", [&](QDialog& d) {
    auto* field = ListEditChild<QLineEdit>(d, "DomainText");
    auto* add = ListEditChild<QPushButton>(d, "Add");
    ASSERT_TRUE(field && add);
    field->setFocus();
    QTest::keyClicks(field, "01");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(add->isEnabled());
    add->click();
    EXPECT_EQ(v.Joined(), "5,1");
    EXPECT_EQ(ListEditItems(ListEditChild<QListWidget>(d, "ValueList")), "5,01");
    ListEditChild<QPushButton>(d, "Close")->click();
  });
  e->GetButton()->click();
  EXPECT_TRUE(driver.ran);
  EXPECT_FALSE(driver.leftOpen);
}

// ------------------------------------------------------------------- memo ---

// However the dialog is closed, the row takes its text and writes it (or,
// with apply/cancel on, asks for an apply).
TEST_F(ListEditHost, TheMemoDialogAppliesItsTextHoweverItIsClosed) {
  struct Case {
    const char* what;
    std::function<void(QDialog&)> close;
    bool applyCancel;
  };
  const Case cases[] = {
      {"Close", [](QDialog& d) { ListEditChild<QPushButton>(d, "Close")->click(); }, false},
      {"the window's close box", [](QDialog& d) { d.close(); }, false},
      {"Escape", [](QDialog& d) { QTest::keyClick(ListEditChild<QPlainTextEdit>(d, "MemoText"), Qt::Key_Escape); },
       false},
      {"Close, apply/cancel on", [](QDialog& d) { ListEditChild<QPushButton>(d, "Close")->click(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edited = requested = 0;
    rMemoVariable v("Note");
    v.SetValue("one\ntwo");
    std::unique_ptr<rMemoVarEdit> e(MakeListEdit<rMemoVarEdit>(&v, "Note"));
    e->SetUseApplyCancel(c.applyCancel);
    EXPECT_EQ(e->GetEdit()->text(), "one\ntwo");  // line breaks and all, on one line
    ListEditDialogDriver driver("MemoDialog", [&](QDialog& d) {
      auto* memo = ListEditChild<QPlainTextEdit>(d, "MemoText");
      ASSERT_NE(memo, nullptr);
      EXPECT_EQ(memo->toPlainText(), "one\ntwo");
      memo->setFocus();
      QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
      QTest::keyClick(memo, Qt::Key_Return);
      QTest::keyClicks(memo, "three ");
      c.close(d);
    });
    e->GetButton()->click();
    EXPECT_TRUE(driver.ran);
    EXPECT_FALSE(driver.leftOpen);
    EXPECT_EQ(e->GetEdit()->text(), "one\ntwo\nthree ");
    if (c.applyCancel) {
      EXPECT_STREQ(v.GetValue().c_str(), "one\ntwo");
      EXPECT_EQ(requested, 1);
      e->ApplyChanges();
    } else {
      EXPECT_EQ(edited, 1);
    }
    EXPECT_STREQ(v.GetValue().c_str(), "one\ntwo\nthree ");
  }
}

// What the row writes is the whole text as it stands: untrimmed, with its
// line breaks, however long, and unchanged by a look into the dialog.
TEST_F(ListEditHost, TheMemoRowWritesTheWholeText) {
  const std::string longText(40000, 'x');
  struct Case {
    const char* what;
    std::string text;
    const char* typed;  // replaces the text when set
    bool byEnter;       // else the row is left
    bool lookIntoDialog;
    std::string written;
  };
  const Case cases[] = {
      {"typed, Enter", "old", "  padded  ", true, false, "  padded  "},
      {"typed, left", "old", "new", false, false, "new"},
      {"line breaks, left untouched", "a\r\nb\nc", nullptr, false, false, "a\r\nb\nc"},
      {"a long text, left untouched", longText, nullptr, false, false, longText},
      {"line breaks, the dialog opened and closed", "a\r\nb\r\n", nullptr, false, true, "a\r\nb\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rMemoVariable v("Note");
    v.SetValue(c.text.c_str());
    std::unique_ptr<rMemoVarEdit> e(MakeListEdit<rMemoVarEdit>(&v));
    if (c.lookIntoDialog) {
      ListEditDialogDriver driver("MemoDialog", [](QDialog& d) { d.accept(); });
      e->GetButton()->click();
      EXPECT_TRUE(driver.ran);
    }
    QLineEdit* field = e->GetEdit();
    field->setFocus();
    if (c.typed) {
      field->selectAll();
      QTest::keyClick(field, Qt::Key_Delete);
      QTest::keyClicks(field, c.typed);
    }
    if (c.byEnter)
      QTest::keyClick(field, Qt::Key_Return);
    else
      other->setFocus();
    // Compared whole, shown in part: the long text would flood the log.
    const std::string written = v.GetValue().c_str();
    EXPECT_EQ(written.size(), c.written.size());
    EXPECT_TRUE(written == c.written) << written.substr(0, 40);
  }
}

TEST_F(ListEditHost, ARowOfAnotherKindShowsErrorAndWritesNothing) {
  rMemoVariable memo("Note");
  std::unique_ptr<rMemoVarEdit> e(MakeListEdit<rMemoVarEdit>(nullptr));
  EXPECT_EQ(e->GetEdit()->text(), "Error");
  ListEditDialogDriver driver("MemoDialog", [](QDialog&) {});
  e->GetButton()->click();
  EXPECT_FALSE(driver.ran);
  e->ApplyChanges();
  e->Associate(&memo);
  EXPECT_EQ(e->GetEdit()->text(), "");
}

// ------------------------------------------ rows that change while open ---

// A dialog edits the variable its row was bound to: rebinding the row ends
// it, and nothing more reaches either variable. A row destroyed while its
// dialog is open takes the dialog with it.
TEST_F(ListEditHost, ADialogEndsWithItsRowsBinding) {
  rStringSetDomain colours({"red", "green"});
  ListEditTestOrder list("Colours", {"red", "green"}, &colours);
  ListEditTestOrder otherList("Others", {"green"}, &colours);
  rMemoVariable note("Note");
  note.SetValue("kept");
  rMemoVariable otherNote("Other");
  otherNote.SetValue("also kept");

  struct Case {
    const char* what;
    const char* dialog;
    bool destroy;  // else rebind
  };
  const Case cases[] = {
      {"list, rebound", "MultiVarDialog", false},
      {"list, destroyed", "MultiVarDialog", true},
      {"memo, rebound", "MemoDialog", false},
      {"memo, destroyed", "MemoDialog", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool isList = std::string(c.dialog) == "MultiVarDialog";
    rVariableEdit* row = isList ? static_cast<rVariableEdit*>(MakeListEdit<rMultiVarEdit>(&list))
                                : static_cast<rVariableEdit*>(MakeListEdit<rMemoVarEdit>(&note));
    QPointer<rVariableEdit> alive(row);
    QPushButton* button = row->findChild<QPushButton*>(isList ? "MultiVarButton" : "MemoButton");
    ASSERT_NE(button, nullptr);
    ListEditDialogDriver driver(c.dialog, [&](QDialog& d) {
      if (isList) ListEditClickItem(ListEditChild<QListWidget>(d, "ValueList"), 0);
      else QTest::keyClicks(ListEditChild<QPlainTextEdit>(d, "MemoText"), "lost ");
      if (c.destroy) {
        d.setProperty("goes", true);
        row->deleteLater();  // as a panel lets go of its rows
        return;
      }
      row->Associate(isList ? static_cast<rVariable*>(&otherList) : static_cast<rVariable*>(&otherNote));
      EXPECT_FALSE(d.isVisible());
      if (isList) ListEditChild<QPushButton>(d, "Remove")->click();
    });
    button->click();
    EXPECT_TRUE(driver.ran);
    EXPECT_FALSE(driver.leftOpen);
    EXPECT_EQ(bool(alive), !c.destroy);
    EXPECT_EQ(list.Joined(), "red,green");
    EXPECT_EQ(otherList.Joined(), "green");
    EXPECT_STREQ(note.GetValue().c_str(), "kept");
    EXPECT_STREQ(otherNote.GetValue().c_str(), "also kept");
    delete alive.data();
  }
}
