// The vector and position editors: expressions over the sibling variables in
// each field, all-or-nothing writes with the faulty part selected, Euler
// angles that give the same transform back, only edited components written,
// hidden editors, null variables and the stacked layout.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editors/rvectoredits.h"
#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "messagecollector.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"

namespace {

// Counts the change notifications of one variable.
struct VecEditNotes {
  explicit VecEditNotes(rVariable& v) { Connect(v.changeEvent, this, &VecEditNotes::On, &client); }
  void On(rVariable*) { ++count; }
  int count = 0;
  rEventClient client;
};

rMatrix VecEditPlacement(double x, double y, double z, double a, double b, double c) {
  rMatrix m;
  m.SetPosition(x, y, z);
  m.SetEuler(a, b, c);
  return m;
}

// One typed edit: the field's letter index (0 X ... 5 C) and the text.
using VecEditTyping = std::vector<std::pair<int, const char*>>;

// A shown window with a variable space: the sibling variables Width (4) and
// Count (2), a vector Offset and a transform Place.
struct VecEditHost : ::testing::Test {
  VecEditHost() {
    host.resize(400, 200);
    host.show();
    // Focus moves between the fields only in the active window.
    host.activateWindow();
    active = QTest::qWaitForWindowActive(&host);
    for (rVariable* v : {static_cast<rVariable*>(&width), static_cast<rVariable*>(&count),
                         static_cast<rVariable*>(&offset), static_cast<rVariable*>(&place)})
      space.AddVar(v);
    width.SetValue(4);
    count.SetValue(2);
    offset.SetValue(rVector(1.126, 2, 3.5));
    place.SetValue(VecEditPlacement(100.004, -20, 0.5, 30, -45, 120));
  }
  template <class E>
  E* Make(rVariable* v, const char* label = "Offset") {
    auto* e = new E(&host);
    e->move(0, 0);
    e->resize(300, e->height());
    e->Associate(v);
    e->SetEditLabel(label);
    e->show();
    return e;
  }
  // Types each text over its field's content, as the user does, and presses
  // Enter in the last one.
  static void Type(rStackedFieldsVarEdit* e, const VecEditTyping& typing) {
    for (const auto& [field, text] : typing) {
      QLineEdit* edit = e->GetField(field);
      edit->setFocus();
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClicks(edit, text);
    }
    if (!typing.empty()) QTest::keyClick(e->GetField(typing.back().first), Qt::Key_Return);
  }
  static std::vector<std::string> Shown(rStackedFieldsVarEdit* e) {
    std::vector<std::string> shown;
    for (int i = 0; i < e->FieldCount(); ++i) shown.push_back(e->GetField(i)->text().toStdString());
    return shown;
  }

  QWidget host;
  bool active = false;
  // The variables forget the space when they die, before it does.
  rVariableSpace space;
  rTVariable<double> width{"Width"};
  rTVariable<int> count{"Count"};
  rTVariable<rVector> offset{"Offset"};
  rTVariable<rMatrix> place{"Place"};
  zstest::MessageCollector messages{{.current = true}};
};

// ------------------------------------------------------------------ writing ---

using VecEditWrite = VecEditHost;

struct VecEditVectorCase {
  const char* what;
  VecEditTyping typing;
  std::vector<std::string> shown;
  rVector value;
};

TEST_F(VecEditWrite, FieldsAreExpressionsAndOnlyEditedComponentsChange) {
  ASSERT_TRUE(active);
  const VecEditVectorCase cases[] = {
      {"a sum in Y", {{1, "10+5"}}, {"1.13", "15.00", "3.50"}, rVector(1.126, 15, 3.5)},
      {"siblings in X and Z", {{0, "Width*2"}, {2, "Count"}}, {"8.00", "2.00", "2.00"}, rVector(8, 2, 2)},
      {"blanks around a negative number", {{2, "  -0.126 "}}, {"1.13", "2.00", "-0.13"}, rVector(1.126, 2, -0.126)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    offset.SetValue(rVector(1.126, 2, 3.5, 0));
    messages.texts.clear();
    auto* e = Make<rVectorVarEdit3>(&offset);
    VecEditNotes notes(offset);
    Type(e, c.typing);
    EXPECT_EQ(Shown(e), c.shown);
    const rVector v = offset.GetValue();
    EXPECT_EQ(v.x, c.value.x);
    EXPECT_EQ(v.y, c.value.y);
    EXPECT_EQ(v.z, c.value.z);
    EXPECT_EQ(v.w, rVector().w);  // not a field: the default vector's
    // Each field is written as the focus leaves it, the last on Enter.
    EXPECT_EQ(notes.count, int(c.typing.size()));
    EXPECT_TRUE(messages.texts.empty()) << messages.All();
    delete e;
  }
}

// What the position editor writes is a placement: a matrix read with
// another last row gets the identity's, whether a place or an angle was
// typed.
TEST_F(VecEditWrite, APositionWrittenBackHasTheIdentitysLastRow) {
  ASSERT_TRUE(active);
  const VecEditTyping typings[] = {{{0, "5"}}, {{3, "30"}}};
  for (const VecEditTyping& typing : typings) {
    SCOPED_TRACE(typing.front().second);
    rMatrix odd;
    odd(3, 0) = 0.5;
    odd(3, 3) = 2.0;
    place.SetValue(odd);
    auto* e = Make<rMatrixVarEdit6>(&place);
    Type(e, typing);
    const rMatrix m = place.GetValue();
    EXPECT_EQ(m(3, 0), 0.0);
    EXPECT_EQ(m(3, 1), 0.0);
    EXPECT_EQ(m(3, 2), 0.0);
    EXPECT_EQ(m(3, 3), 1.0);
    delete e;
  }
}

struct VecEditFaultCase {
  const char* what;
  bool position;
  VecEditTyping typing;
  int focused;           // the faulty field
  const char* message;   // part of the posted text
  const char* selected;  // null: the whole text
  const char* earlier;   // what an earlier edited field shows afterwards, or null
};

TEST_F(VecEditWrite, AFaultInAnyFieldLeavesTheWholeValueAndMarksTheField) {
  const VecEditFaultCase cases[] = {
      {"syntax error in Y after an edit of X", false, {{0, "7"}, {1, " 1 + )"}}, 1, ": ", ")", "7"},
      {"a vector in Z", false, {{2, "Vec(1, 2, 3)"}}, 2, "Bad type; must be numerical", nullptr, nullptr},
      {"an empty Y", false, {{1, ""}}, 1, "Bad type; must be numerical", nullptr, nullptr},
      {"an unknown name in Y", false, {{1, "Depth*2"}}, 1, ": ", "Depth", nullptr},
      {"syntax error in C after an edit of A", true, {{3, "90"}, {5, "2*("}}, 5, ": ", "(", "90"},
      {"a vector in X, the last field edited Z", true, {{0, "Vec(0, 0, 1)"}, {2, "5"}}, 0,
       "Bad type; must be numerical", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const rVector vectorBefore = offset.GetValue();
    const rMatrix placeBefore = place.GetValue();
    messages.texts.clear();
    rStackedFieldsVarEdit* e = c.position ? static_cast<rStackedFieldsVarEdit*>(Make<rMatrixVarEdit6>(&place))
                                          : Make<rVectorVarEdit3>(&offset);
    VecEditNotes notes(c.position ? static_cast<rVariable&>(place) : offset);
    // Several fields edited at once: they wait for the owner's apply.
    e->SetUseApplyCancel(true);
    Type(e, c.typing);
    e->ApplyChanges();
    EXPECT_EQ(notes.count, 0);
    EXPECT_EQ(offset.GetValue(), vectorBefore);
    EXPECT_EQ(place.GetValue(), placeBefore);
    EXPECT_TRUE(messages.Has(c.message)) << messages.All();
    QLineEdit* faulty = e->GetField(c.focused);
    EXPECT_TRUE(faulty->hasFocus());
    if (c.selected) {
      EXPECT_EQ(faulty->selectedText().toStdString(), c.selected);
    } else {
      EXPECT_EQ(faulty->selectedText(), faulty->text());
    }
    // An earlier field keeps what was typed, so the write after the fix
    // takes that value and not its rounded display.
    if (c.earlier) {
      EXPECT_EQ(e->GetField(c.typing.front().first)->text().toStdString(), c.earlier);
    }
    delete e;
  }
}

TEST_F(VecEditWrite, ASyntaxErrorOnEnterIsPostedAsTitleAndMessage) {
  auto* e = Make<rVectorVarEdit3>(&offset);
  VecEditNotes notes(offset);
  Type(e, {{1, "1 + )"}});
  EXPECT_EQ(notes.count, 0);
  EXPECT_EQ(e->GetField(1)->selectedText(), ")");
  ASSERT_EQ(messages.texts.size(), 1u) << messages.All();
  const std::string& text = messages.texts.front();
  const size_t colon = text.find(": ");
  ASSERT_NE(colon, std::string::npos) << text;
  EXPECT_GT(colon, 0u);
  EXPECT_GT(text.size(), colon + 2) << text;
}

// ---------------------------------------------------------------- positions ---

using VecEditPosition = VecEditHost;

TEST_F(VecEditPosition, ShowsThePositionAndTheEulerAngles) {
  auto* e = Make<rMatrixVarEdit6>(&place);
  const std::vector<std::string> shown{"100.00", "-20.00", "0.50", "30.00", "-45.00", "120.00"};
  EXPECT_EQ(Shown(e), shown);
  place.SetValue(VecEditPlacement(1, 2, 3, -10, 20, -170));  // shown again through the change
  const std::vector<std::string> changed{"1.00", "2.00", "3.00", "-10.00", "20.00", "-170.00"};
  EXPECT_EQ(Shown(e), changed);
}

struct VecEditAngleCase {
  const char* what;
  double a, b, c;
  VecEditTyping typing;
};

TEST_F(VecEditPosition, AnglesWrittenBackGiveTheSameTransform) {
  const VecEditAngleCase cases[] = {
      {"all three typed", 30, -45, 120, {{3, "30"}, {4, "-45"}, {5, "120"}}},
      {"one typed, the others read back", 30, -45, 120, {{4, "-45"}}},
      {"near the far side", -179.5, 10, 179.25, {{3, "-179.5"}, {5, "179.25"}}},
      {"straight up (only A+C defined)", 25, 90, 40, {{3, "0"}}},
      {"no rotation", 0, 0, 0, {{5, "0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const rMatrix before = VecEditPlacement(5, 6, 7, c.a, c.b, c.c);
    place.SetValue(before);
    auto* e = Make<rMatrixVarEdit6>(&place);
    VecEditNotes notes(place);
    Type(e, c.typing);
    EXPECT_EQ(notes.count, int(c.typing.size()));
    EXPECT_TRUE(place.GetValue().Equals(before, 1e-9, 1e-12));
    EXPECT_TRUE(messages.texts.empty()) << messages.All();
    delete e;
  }
}

TEST_F(VecEditPosition, AnEditedPositionKeepsTheRotationExactly) {
  rMatrix before = VecEditPlacement(0.126, 2, 3, 33.3333, -12.5, 77.7777);
  before(0, 0) += 1e-13;  // not quite orthonormal: angles read back would not rebuild it
  place.SetValue(before);
  auto* e = Make<rMatrixVarEdit6>(&place);
  Type(e, {{1, "Width+Count"}});
  rMatrix expected = before;
  expected.SetPosition(0.126, 6, 3);
  EXPECT_EQ(place.GetValue(), expected);
  EXPECT_EQ(e->GetField(1)->text(), "6.00");
}

// A placement read from a file may carry a scale or a mirror in its rotation
// part. Rebuilt from the angles read back (identity, SetPosition, SetEuler),
// an edit of X alone would drop them: the editor keeps the rotation part as
// it is while no angle is edited.
TEST_F(VecEditPosition, AnEditedPositionKeepsAScaledOrMirroredRotationPart) {
  rMatrix before = VecEditPlacement(1, 2, 3, 30, -45, 120);
  for (int r = 0; r < 3; ++r) {
    before(r, 0) *= 2.0;   // x scaled
    before(r, 2) *= -1.0;  // z mirrored
  }
  place.SetValue(before);

  // The angles read back rebuild another rotation part.
  double a = 0, b = 0, c = 0;
  before.GetEuler(&a, &b, &c, 0);
  rMatrix rebuilt;
  rebuilt.SetPosition(5, 2, 3);
  rebuilt.SetEuler(a, b, c);
  bool rebuiltDiffers = false;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) rebuiltDiffers = rebuiltDiffers || std::abs(rebuilt(r, k) - before(r, k)) > 0.5;
  ASSERT_TRUE(rebuiltDiffers) << "the scale and the mirror would be lost";

  auto* e = Make<rMatrixVarEdit6>(&place);
  Type(e, {{0, "5"}});
  rMatrix expected = before;
  expected.SetPosition(5, 2, 3);
  EXPECT_EQ(place.GetValue(), expected);
  delete e;
}

// ----------------------------------------------------------- apply protocol ---

using VecEditApply = VecEditHost;

struct VecEditApplyCase {
  const char* what;
  bool position;
  bool edit;  // Y typed (not committed) before ApplyChanges
  enum { Visible, Hidden, Disabled } state;
  bool writes;
};

TEST_F(VecEditApply, OnlyAVisibleEditorWithAnEditWritesOnApply) {
  const VecEditApplyCase cases[] = {
      {"untouched vector: no rounded write-back", false, false, VecEditApplyCase::Visible, false},
      {"untouched position: no rounded write-back", true, false, VecEditApplyCase::Visible, false},
      {"edited vector", false, true, VecEditApplyCase::Visible, true},
      {"edited position", true, true, VecEditApplyCase::Visible, true},
      {"hidden vector", false, true, VecEditApplyCase::Hidden, false},
      {"hidden position", true, true, VecEditApplyCase::Hidden, false},
      {"disabled vector", false, true, VecEditApplyCase::Disabled, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    offset.SetValue(rVector(0.126, 2.004, 3));
    place.SetValue(VecEditPlacement(0.126, 2.004, 3, 10.001, 20, 30));
    const rVector vectorBefore = offset.GetValue();
    const rMatrix placeBefore = place.GetValue();
    rVariable& v = c.position ? static_cast<rVariable&>(place) : offset;
    rStackedFieldsVarEdit* e = c.position ? static_cast<rStackedFieldsVarEdit*>(Make<rMatrixVarEdit6>(&place))
                                          : Make<rVectorVarEdit3>(&offset);
    e->SetUseApplyCancel(true);
    int edited = 0;
    e->OnEdited = [&](QObject* sender) {
      EXPECT_EQ(sender, e);
      ++edited;
    };
    if (c.edit) {
      e->GetField(1)->setFocus();
      QTest::keyClicks(e->GetField(1), "5");  // appended: 2.005
    }
    if (c.state == VecEditApplyCase::Hidden) e->hide();
    if (c.state == VecEditApplyCase::Disabled) e->SetEnabled(false);
    VecEditNotes notes(v);
    e->ApplyChanges();
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(notes.count, c.writes ? 1 : 0);
    if (!c.writes) {
      EXPECT_EQ(offset.GetValue(), vectorBefore);
      EXPECT_EQ(place.GetValue(), placeBefore);
    } else if (c.position) {
      rMatrix expected = placeBefore;
      expected.SetPosition(0.126, 2.005, 3);
      EXPECT_EQ(place.GetValue(), expected);
    } else {
      EXPECT_EQ(offset.GetValue(), rVector(0.126, 2.005, 3));
    }
    delete e;
  }
}

TEST_F(VecEditApply, APendingEditWaitsAndTheOtherComponentsAreTheVariablesAtApply) {
  auto* e = Make<rVectorVarEdit3>(&offset);
  e->SetUseApplyCancel(true);
  int requests = 0, changed = 0;
  e->OnChangeRequest = [&](QObject*) { ++requests; };
  e->OnValueChanged = [&](QObject*) { ++changed; };
  Type(e, {{1, "10+5"}});
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(offset.GetValue(), rVector(1.126, 2, 3.5));

  offset.SetValue(rVector(-1.0 / 3, 9, 8));  // from elsewhere: not shown while the edit waits
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(e->GetField(0)->text(), "1.13");
  EXPECT_EQ(e->GetField(1)->text(), "10+5");

  e->ApplyChanges();
  EXPECT_EQ(offset.GetValue(), rVector(-1.0 / 3, 15, 8));
  EXPECT_EQ(Shown(e), (std::vector<std::string>{"-0.33", "15.00", "8.00"}));
}

TEST_F(VecEditApply, LeavingAnEditedFieldWritesIt) {
  auto* e = Make<rVectorVarEdit3>(&offset);
  QLineEdit* y = e->GetField(1);
  y->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return y->hasFocus(); }));
  y->selectAll();
  QTest::keyClicks(y, "Count*3");
  e->GetField(2)->setFocus();
  EXPECT_EQ(offset.GetValue(), rVector(1.126, 6, 3.5));
  EXPECT_EQ(y->text(), "6.00");
}

// -------------------------------------------------- null variables, layout ---

using VecEditShow = VecEditHost;

TEST_F(VecEditShow, AVariableOfAnotherKindOrNoneShowsErrorInXOnly) {
  rTVariable<double> scalar("Scalar");
  for (bool position : {false, true}) {
    SCOPED_TRACE(position ? "position" : "vector");
    rStackedFieldsVarEdit* e = position ? static_cast<rStackedFieldsVarEdit*>(Make<rMatrixVarEdit6>(&place))
                                        : Make<rVectorVarEdit3>(&offset);
    for (rVariable* v : {static_cast<rVariable*>(nullptr), static_cast<rVariable*>(&scalar)}) {
      e->Associate(v);
      std::vector<std::string> expected(size_t(e->FieldCount()), "");
      expected[0] = "Error";
      EXPECT_EQ(Shown(e), expected);
      EXPECT_EQ(e->GetMinValueWidth(), 100);
      e->GetField(1)->setText("4");
      e->ApplyChanges();  // nothing to write to
      e->Associate(position ? static_cast<rVariable*>(&place) : &offset);
      EXPECT_NE(e->GetField(0)->text(), "Error");
    }
    delete e;
  }
}

struct VecEditLayoutCase {
  bool position;
  std::vector<std::string> labels;
  int height;
  std::vector<int> labelTops;
};

TEST_F(VecEditShow, LabelsFieldsAndColumnsAreStacked) {
  const int h = rStackedFieldsVarEdit::EditHeight;
  const VecEditLayoutCase cases[] = {
      {false, {" Offset.X", " Offset.Y", " Offset.Z"}, 3 * h, {0, h, 2 * h}},
      {true,
       {" Offset.X", " Offset.Y", " Offset.Z", " Offset.A", " Offset.B", " Offset.C"},
       6 * h + 12,
       {4, h + 4, 2 * h + 4, 3 * h + 4, 4 * h + 4, 5 * h + 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position ? "position" : "vector");
    rStackedFieldsVarEdit* e = c.position ? static_cast<rStackedFieldsVarEdit*>(Make<rMatrixVarEdit6>(&place))
                                          : Make<rVectorVarEdit3>(&offset);
    EXPECT_EQ(e->height(), c.height);
    ASSERT_EQ(e->FieldCount(), int(c.labels.size()));
    EXPECT_EQ(e->GetMinNameWidth(), e->GetFieldLabel(0)->sizeHint().width() + 16);
    EXPECT_EQ(e->GetMinValueWidth(), 100);
    e->SetNameWidth(120);
    e->SetValueWidth(100);
    EXPECT_EQ(e->GetLabelPanel()->width(), 112);
    EXPECT_EQ(e->GetFieldPanel()->x(), 112);
    EXPECT_EQ(e->GetFieldPanel()->width(), 188);  // fills the rest of the row
    const std::string letters = "XYZABC";
    for (int i = 0; i < e->FieldCount(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(e->GetFieldLabel(i)->text().toStdString(), c.labels[size_t(i)]);
      EXPECT_EQ(e->GetFieldLabel(i)->y(), c.labelTops[size_t(i)]);
      EXPECT_EQ(e->GetField(i)->objectName().toStdString(), "Edit" + letters.substr(size_t(i), 1));
      EXPECT_EQ(e->GetField(i)->y(), i * h);
      EXPECT_EQ(e->GetField(i)->width(), 188);
    }
    e->SetEnabled(false);
    for (int i = 0; i < e->FieldCount(); ++i) {
      EXPECT_FALSE(e->GetField(i)->isEnabled());
      EXPECT_FALSE(e->GetFieldLabel(i)->isEnabled());
    }
    delete e;
  }
}

}  // namespace
