// The editors of addresses, references and formulas: what each shows of its
// variable and what it writes back. Addresses are shown as files and stored
// as the catalogue knows them, also when browsed; references list "*NULL*"
// and the resolver's candidates (nameless ones by id) and leave a reference
// that waits for its resolver alone; a formula that does not compile is
// reported and reverted, its faulty range red.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "editors/rexpressionedit.h"
#include "editors/rreferenceedits.h"
#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"
#include "editortestsupport.h"
#include "messagecollector.h"
#include "rt/rtpointervariable.h"
#include "rt/rtvariable.h"
#include "scene/rexpressionvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/functionality/rcontainerfunctionality.h"
#include "simulation/functionality/rdocumentlinks.h"
#include "simulation/functionality/rsimcontainer.h"
#include "simulation/resource/rsimresource.h"
#include "testsupport.h"

namespace {

std::string RefTestS(const rString& s) { return s.c_str(); }

// A shown window that holds the editors, so their fields can take the focus.
using RefEditHost = zsapptest::EditorHost;

// ------------------------------------------------------------------ widths ---

TEST_F(RefEditHost, EachEditorLaysItsControlsOutInTheCommonColumns) {
  rTVariable<rUri> address("Address");
  rTPointerVariable<rContainerFunctionality, rFunctionality> target("Target", nullptr);
  rExpressionVariable formula("Formula", "1+1");
  auto* uri = Make<rUriVarEdit>(&address, "A rather long label");
  auto* pointer = Make<rPointerVarEdit>(&target, "A rather long label");
  auto* expression = Make<rExpressionVarEdit>(&formula, "A rather long label");
  struct Row {
    rVariableEdit* editor;
    QLabel* label;
    QWidget* value;
  };
  const Row rows[] = {{uri, uri->GetLabel(), uri->GetEdit()},
                      {pointer, pointer->GetLabel(), pointer->GetComboBox()},
                      {expression, expression->GetLabel(), expression->GetExpressionEdit()}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.editor->metaObject()->className());
    EXPECT_EQ(r.editor->height(), 21);
    EXPECT_EQ(r.editor->GetMinNameWidth(), r.label->sizeHint().width() + 16);
    EXPECT_GT(r.editor->GetMinValueWidth(), 8);
    r.editor->SetNameWidth(120);
    r.editor->SetValueWidth(80);
    EXPECT_EQ(r.label->width(), 112);
    EXPECT_EQ(r.value->x(), 112);
    EXPECT_EQ(r.value->height(), 21);
    r.editor->SetEnabled(false);
    EXPECT_FALSE(r.label->isEnabled());
    EXPECT_FALSE(r.value->isEnabled());
    r.editor->SetEnabled(true);
  }
  // The address field leaves the row's end to the browse button.
  EXPECT_EQ(uri->GetEdit()->width(), 300 - 112 - 21);
  EXPECT_EQ(uri->GetButton()->geometry(), QRect(279, 0, 21, 21));
  EXPECT_EQ(uri->GetButton()->text(), "...");
  EXPECT_EQ(uri->GetMinValueWidth(), uri->GetEdit()->sizeHint().width() + 21);
  EXPECT_EQ(expression->GetMinValueWidth(), expression->GetExpressionEdit()->GetExpressionWidth());
}

// ---------------------------------------------------------------- pointers ---

// A component with two named containers, two nameless ones and a note; the
// reference chooses among its containers.
struct RefTestComponent {
  RefTestComponent() {
    for (rFunctionality** f : {&beltA, &beltB, &first, &second}) {
      *f = new rSimContainer();
      comp.AddFunctionality(*f);
    }
    beltA->SetName("Belt A");
    beltB->SetName("Belt B");
    auto* note = new rNote();
    note->SetName("Remark");
    comp.AddFunctionality(note);
  }
  std::string IdText(rFunctionality* f) const { return "#" + std::to_string(f->GetId()); }

  rSimResource comp;
  rFunctionality* beltA = nullptr;
  rFunctionality* beltB = nullptr;
  rFunctionality* first = nullptr;  // nameless
  rFunctionality* second = nullptr;  // nameless
};

using RefPointerEdit = RefEditHost;

QStringList RefTestItems(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

TEST_F(RefPointerEdit, ListsNullAndTheCandidatesAndFindsTheChoiceAgain) {
  RefTestComponent c;
  ASSERT_NE(c.first->GetId(), 0);
  ASSERT_NE(c.second->GetId(), c.first->GetId());
  rTPointerVariable<rContainerFunctionality, rFunctionality> v("Container", c.comp.GetFunctionalityResolver());
  auto* e = Make<rPointerVarEdit>(&v);
  QComboBox* box = e->GetComboBox();
  const QStringList expected{"*NULL*", "Belt A", "Belt B", QString::fromStdString(c.IdText(c.first)),
                             QString::fromStdString(c.IdText(c.second))};
  EXPECT_EQ(RefTestItems(box), expected);
  EXPECT_EQ(box->currentIndex(), 0);  // no value
  EXPECT_EQ(e->GetItemId(1), 0u);
  EXPECT_EQ(e->GetItemId(3), unsigned(c.first->GetId()));

  const struct {
    int chosen;
    rFunctionality* target;
  } choices[] = {{2, c.beltB}, {4, c.second}, {3, c.first}, {0, nullptr}, {1, c.beltA}};
  int edited = 0;
  e->OnEdited = [&](QObject*) { ++edited; };
  for (const auto& choice : choices) {
    SCOPED_TRACE(choice.chosen);
    const int before = edited;
    box->setCurrentIndex(choice.chosen);  // the user's choice
    EXPECT_EQ(edited, before + 1);
    EXPECT_EQ(v.Get(), dynamic_cast<rContainerFunctionality*>(choice.target));
    // A fresh editor finds the same item again (a nameless one by its id).
    rPointerVarEdit again(&host);
    again.Associate(&v);
    EXPECT_EQ(again.GetComboBox()->currentIndex(), choice.chosen);
  }

  // A change from elsewhere selects its item without writing.
  const int before = edited;
  v.Set(dynamic_cast<rContainerFunctionality*>(c.second));
  EXPECT_EQ(box->currentIndex(), 4);
  v.Set(nullptr);
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_EQ(edited, before);

  // Another kind of variable lists nothing to choose.
  rTVariable<int> other("Other");
  e->Associate(&other);
  EXPECT_EQ(box->count(), 0);
}

TEST_F(RefPointerEdit, AnUntouchedListKeepsAReferenceThatWaitsForItsResolver) {
  RefTestComponent c;
  rTPointerVariable<rContainerFunctionality, rFunctionality> v("Container", nullptr);
  rMemoryStream text("\"Belt A\"");
  ASSERT_TRUE(v.ReadValue(&text));
  ASSERT_TRUE(v.IsPending());
  auto* e = Make<rPointerVarEdit>(&v);
  EXPECT_EQ(e->GetComboBox()->currentText(), "*NULL*");

  e->ApplyChanges();
  e->SetUseApplyCancel(true);
  e->SetUseApplyCancel(false);  // writes a pending edit: there is none
  EXPECT_EQ(RefTestS(v.GetReferenceText()), "Belt A");

  // The component's objects are there now.
  c.comp.GetFunctionalityResolver()->SetValid(true);
  v.SetSourceResolver(c.comp.GetFunctionalityResolver());
  EXPECT_EQ(v.Get(), dynamic_cast<rContainerFunctionality*>(c.beltA));
}

TEST_F(RefPointerEdit, FortyCandidatesOpenWithEveryRowVisible) {
  rSimResource comp;
  for (int i = 0; i < 40; ++i) {
    auto* f = new rSimContainer();
    f->SetName(("Conveyor " + std::to_string(i)).c_str());
    comp.AddFunctionality(f);
  }
  rTPointerVariable<rContainerFunctionality, rFunctionality> v("Container", comp.GetFunctionalityResolver());
  auto* e = Make<rPointerVarEdit>(&v);
  QComboBox* box = e->GetComboBox();
  ASSERT_EQ(box->count(), 41);  // "*NULL*" and the forty
  box->showPopup();
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->view()->isVisible(); }));
  EXPECT_EQ(box->maxVisibleItems(), 41);
  box->hidePopup();
  EXPECT_EQ(v.Get(), nullptr);  // opening chose nothing
}

// --------------------------------------------------------------- addresses ---

// A catalogue rooted in a temporary folder that knows one component
// identifier.
struct RefUriEdit : RefEditHost {
  void SetUp() override {
    env = rEnvironment::GetGlobal();
    oldRoot = rEnvironment::GetValue<rStoreString>(env, "Moxel.RootUri");
    root = dir.Path().string() + "/";
    rEnvironment::SetValue<rStoreString>(env, "Moxel.RootUri", rStoreString(("file://" + root).c_str()), 0);
    rEnvironment::WithStoreMap(env, "Moxel.LocalMap", [](rEnvironment::StoreMap& m) {
      m.Clear();
      m.Insert(rStoreString("id-1"), rStoreString("moxel:Moxel/r.dat"));
    });
    std::filesystem::create_directories(dir.Path() / "Moxel");
    std::filesystem::create_directories(dir.Path() / "Other");
    std::filesystem::create_directories(outside.Path() / "sub");
    zstest::WriteFile((dir.Path() / "Other" / "a.dat").string(), "a");
  }
  void TearDown() override {
    rEnvironment::SetValue<rStoreString>(env, "Moxel.RootUri", oldRoot, 0);
    rEnvironment::WithStoreMap(env, "Moxel.LocalMap", [](rEnvironment::StoreMap& m) { m.Clear(); });
  }
  // "file://" + the local path (which begins with "/").
  std::string File(const std::string& local) const { return "file://" + local; }

  // What the dialog looked like, and the answer: a path to confirm, or
  // nothing to cancel.
  struct Asked {
    bool shown = false;
    QString folder, fileName;
  };
  // The watch ends when it answered, or when the test deletes it.
  QPointer<QTimer> AnswerDialog(Asked& asked, const QString& path) {
    auto* timer = new QTimer(&host);
    QObject::connect(timer, &QTimer::timeout, [&asked, path, timer] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (!asked.shown) {
        asked.shown = true;
        asked.folder = QDir(dialog->directory()).absolutePath();
        if (edit) asked.fileName = edit->text();
      }
      if (!path.isEmpty() && edit->text() != path) {
        // What the user types; the dialog's late listing may put the
        // preset name back, so the answer waits for the next round.
        edit->setText(path);
        return;
      }
      timer->stop();
      timer->deleteLater();
      if (path.isEmpty())
        dialog->reject();
      else
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    timer->start(5);
    return timer;
  }

  zstest::TempDir dir, outside;
  std::string root;
  rEnvironment* env = nullptr;
  rStoreString oldRoot;
};

TEST_F(RefUriEdit, ShowsTheAddressAsAFileAndStoresItAsTheCatalogueKnowsIt) {
  struct Case {
    std::string stored;  // before
    std::string shown;
    std::string typed;   // then Enter
    std::string after;   // stored afterwards
  };
  const std::string elsewhere = File(outside.Path().string() + "/x.dat");
  const Case cases[] = {
      {"nwid:id-1", File(root + "Moxel/r.dat"), File(root + "Other/a.dat"), "moxel:Other/a.dat"},
      {"moxel:Other/a.dat", File(root + "Other/a.dat"), File(root + "Moxel/r.dat"), "nwid:id-1"},
      {elsewhere, elsewhere, "moxel:Moxel/r.dat", "nwid:id-1"},
      {"nwid:unknown", "nwid:unknown", elsewhere, elsewhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    rTVariable<rUri> v("Geometry");
    v.SetValue(rUri(c.stored.c_str()));
    auto* e = Make<rUriVarEdit>(&v);
    EXPECT_EQ(e->GetEdit()->text().toStdString(), c.shown);
    e->GetEdit()->setFocus();
    e->GetEdit()->selectAll();
    QTest::keyClicks(e->GetEdit(), QString::fromStdString(c.typed));
    QTest::keyClick(e->GetEdit(), Qt::Key_Return);
    EXPECT_EQ(RefTestS(v.GetValue().GetString()), c.after);
    delete e;
  }

  rUriVarEdit unbound(&host);
  unbound.Associate(nullptr);
  EXPECT_EQ(unbound.GetEdit()->text(), "Error");
}

TEST_F(RefUriEdit, BrowsingWritesTheChosenFileAsTheCatalogueKnowsIt) {
  struct Case {
    std::string chosen;  // empty: cancelled
    std::string after;   // stored afterwards
    bool written;
    bool refused;        // a warning box
  };
  const std::string plain = outside.Path().string() + "/sub/c.dat";
  const std::string hashed = outside.Path().string() + "/sub/c#1.dat";
  const Case cases[] = {
      {root + "Moxel/r.dat", "nwid:id-1", true, false},
      {root + "Other/b.dat", "moxel:Other/b.dat", true, false},
      {plain, File(plain), true, false},
      {"", "moxel:Other/a.dat", false, false},
      // "#" stays part of the name: the address names that file.
      {hashed, rUri::FromLocalPath(hashed.c_str()).GetString().Str(), true, false},
  };
  for (const Case& c : cases)
    if (!c.chosen.empty()) zstest::WriteFile(c.chosen, "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    dLogDialog::Default().ClearLog();
    rTVariable<rUri> v("Geometry");
    v.SetValue(rUri("moxel:Other/a.dat"));
    auto* e = Make<rUriVarEdit>(&v);
    int edited = 0;
    e->OnEdited = [&](QObject*) { ++edited; };
    Asked asked;
    QPointer<QTimer> watch = AnswerDialog(asked, QString::fromStdString(c.chosen));
    e->GetButton()->click();
    delete watch.data();

    ASSERT_TRUE(asked.shown);
    EXPECT_EQ(asked.folder.toStdString(), root + "Other");
    EXPECT_EQ(asked.fileName.toStdString(), "a.dat");
    EXPECT_EQ(RefTestS(v.GetValue().GetString()), c.after);
    EXPECT_EQ(edited, c.written ? 1 : 0);
    if (c.written) {
      // The chosen file's address ("#" escaped, so that it reads as a name).
      EXPECT_EQ(e->GetEdit()->text().toStdString(), rUri::FromLocalPath(c.chosen.c_str()).GetString().Str());
    }
    EXPECT_EQ(dLogDialog::Default().Log().size(), c.refused ? 1u : 0u);
    EXPECT_EQ(host.findChildren<QFileDialog*>().size(), 0);  // the dialog is gone
    delete e;
  }
}

// ---------------------------------------------------------------- formulas ---

using RefExpressionEdit = RefEditHost;

TEST_F(RefExpressionEdit, AFormulaThatDoesNotCompileIsReportedAndReverted) {
  struct Case {
    const char* typed;
    bool apply;          // written by the owner's apply, else committed with Enter
    const char* after;   // the variable's formula afterwards
    const char* shown;   // the field afterwards
    const char* colours;
    const char* error;   // the detail of the one message; "" for none
    const char* selected;
  };
  const Case cases[] = {
      {"J1 * 2", false, "J1 * 2", "J1 * 2", "kkkbkn", "", ""},
      // The field itself refuses the commit.
      {"J1 + J9", false, "J1 + J1", "J1 + J9", "kkkbkrr", "Unknown Name: Unknown name J9", ""},
      // Applied as it stands: the variable throws, both go back.
      {"J1 + J9", true, "J1 + J1", "J1 + J1", "kkkbkrr", "Unknown Name: Unknown name J9", "J1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.apply ? " applied" : " committed"));
    rVariableSpace space;
    space.Add(new rTVariable<double>("J1"));
    auto* x = new rExpressionVariable("X", "J1 + J1");
    space.Add(x);
    auto* e = Make<rExpressionVarEdit>(x);
    rExpressionEdit* field = e->GetExpressionEdit();
    EXPECT_EQ(field->GetExpression(), "J1 + J1");
    e->SetUseApplyCancel(c.apply);
    messages.texts.clear();
    messages.posted.clear();

    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, c.typed);
    if (c.apply)
      e->ApplyChanges();
    else
      QTest::keyClick(field, Qt::Key_Return);

    EXPECT_EQ(RefTestS(x->GetExpression()), c.after);
    EXPECT_EQ(field->GetExpression().toStdString(), c.shown);
    EXPECT_EQ(zsapptest::ExpressionColours(*field), c.colours);
    if (*c.error) {
      // The error is posted inside the property's level.
      ASSERT_EQ(messages.posted.size(), 1u) << messages.All();
      EXPECT_EQ(messages.posted[0].text, c.error);
      EXPECT_EQ(messages.posted[0].all, std::string(c.error) + "\nExpression property: X\n");
    } else {
      EXPECT_TRUE(messages.posted.empty()) << messages.All();
    }
    EXPECT_EQ(field->textCursor().selectedText().toStdString(), c.selected);
    delete e;
  }
}

TEST_F(RefExpressionEdit, RebindingChecksOnlyTheNewFormula) {
  rVariableSpace withJ1, without;
  withJ1.Add(new rTVariable<double>("J1"));
  auto* a = new rExpressionVariable("A", "J1 + 1");
  withJ1.Add(a);
  auto* b = new rExpressionVariable("B", "2 * 3");
  without.Add(b);
  auto* bad = new rExpressionVariable("Bad", "K + 1");
  without.Add(bad);

  auto* e = Make<rExpressionVarEdit>(a);
  EXPECT_TRUE(messages.posted.empty()) << messages.All();
  e->Associate(b);  // "J1 + 1" means nothing in B's space, and is not B's
  EXPECT_EQ(e->GetExpressionEdit()->GetExpression(), "2 * 3");
  EXPECT_TRUE(messages.posted.empty()) << messages.All();

  e->Associate(bad);
  ASSERT_EQ(messages.posted.size(), 1u) << messages.All();
  EXPECT_EQ(messages.posted[0].all, "Unknown Name: Unknown name K\nExpression property: Bad\n");

  messages.posted.clear();
  e->Associate(nullptr);
  EXPECT_EQ(e->GetExpressionEdit()->GetExpression(), "Error");
  EXPECT_TRUE(messages.posted.empty()) << messages.All();

  // A change of the variable shows in the field.
  e->Associate(b);
  b->SetExpression("4 * 5");
  EXPECT_EQ(e->GetExpressionEdit()->GetExpression(), "4 * 5");
  delete e;
}

}  // namespace
