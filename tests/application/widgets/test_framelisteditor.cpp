// The frame editor over a base container's frames: new frames named New1,
// New2 at the origin on the default node and hung under a chosen one, names
// that clash put back, fixed positions written as the shortest text that
// reads back and checked in the window's own space
// (a committed text that gives no matrix places the frame at the identity
// and says why), parametric
// positions over the component's parameters ("Parametric" stays checked
// while the expression names a parameter that is gone), and a list lent
// across a connection that cannot gain or lose frames.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "editors/rexpressionedit.h"
#include "editors/rreferenceedits.h"
#include "editors/unitbaseframeedit.h"
#include "editortestsupport.h"
#include "rt/rtvariable.h"
#include "scene/rmathnode.h"
#include "scene/rvariablespace.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/interface/rsimbaseframelist.h"
#include "simulation/interface/rsimexportfield.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

namespace {

// The matrix a position text gives, or none.
bool FrameEdMatrix(const std::string& text, rMatrix& m) {
  try {
    std::unique_ptr<rMathNode> tree(rMathNode::MakeNode(text.c_str(), nullptr));
    const rMatrix* value = tree ? tree->EvaluateAs<rMatrix>() : nullptr;
    if (value) m = *value;
    return value != nullptr;
  } catch (const rMathException&) {
    return false;
  }
}

void FrameEdExpectNear(const rMatrix& a, const rMatrix& b, double tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.Data()[i], b.Data()[i], tolerance) << "element " << i;
}

// A component "Robot" with the parameter "Length" (500) and a base
// container "Bases" holding the frames named, all at the origin.
struct FrameEdFixture : ::testing::Test {
  FrameEdFixture() : component(new rSimResource), bases(new dIzuzContainer) {
    component->SetName("Robot");
    sim.GetWorld()->AddLastChild(component);
    length = new rTVariable<double>("Length");
    length->SetValue(500.0);
    component->GetVariableSpace()->Add(length);
    bases->SetName("Bases");
    component->AddFunctionality(bases);
    bases->Resolve();
  }
  rSimBaseFrame* Own(const char* name) {
    auto* f = new rSimBaseFrame;
    f->SetName(name);
    f->Resolve(bases, bases->rSimBaseList::GetNodeResolver(), bases, component);
    f->SyncNode();
    bases->AddItem(f);
    return f;
  }
  void Open() {
    ASSERT_TRUE(editor.SetFrameList(bases));
    editor.show();
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < editor.GetList()->count(); ++i) rows.push_back(editor.GetList()->item(i)->text().toStdString());
    return rows;
  }
  void Select(int row) { editor.GetList()->setCurrentRow(row); }
  // The user types a position and presses Enter.
  void Commit(const char* text) {
    rExpressionEdit* pos = editor.GetPosEdit();
    pos->setFocus();
    pos->selectAll();
    QTest::keyClick(pos, Qt::Key_Delete);
    QTest::keyClicks(pos, QString::fromUtf8(text));
    QTest::keyClick(pos, Qt::Key_Return);
  }
  std::string Shown() const { return editor.GetPosEdit()->GetExpression().toStdString(); }
  bool FieldsEnabled() const {
    return editor.GetNameEdit()->isEnabled() && editor.GetPosEdit()->isEnabled() &&
           editor.GetParametricBox()->isEnabled();
  }

  Kinetra sim;
  rSimResource* component;
  rTVariable<double>* length;
  dIzuzContainer* bases;
  TFormBaseFrameEdit editor;
  zstest::MessageCollector messages{{.current = true}};
};

TEST_F(FrameEdFixture, NewFramesAreNumberedAndStartAtTheOriginOnTheDefaultNode) {
  auto* flange = new rSimLink;
  flange->SetName("Flange");
  component->AddLastChild(flange);
  Open();
  EXPECT_EQ(editor.windowTitle().toStdString(), "Frame Editor");
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(FieldsEnabled());
  EXPECT_FALSE(editor.GetDeleteButton()->isEnabled());
  EXPECT_TRUE(editor.GetNewButton()->isEnabled());

  QTest::mouseClick(editor.GetNewButton(), Qt::LeftButton);
  QTest::mouseClick(editor.GetNewButton(), Qt::LeftButton);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"New1", "New2"}));
  ASSERT_EQ(bases->GetBaseCount(), 2);
  EXPECT_EQ(bases->GetBaseName(1), rString("New2"));
  rSimBaseFrame* current = editor.GetCurrentFrame();
  ASSERT_EQ(current, bases->GetBaseAt(1));
  EXPECT_EQ(current->Owner(), bases);
  EXPECT_EQ(current->GetNode(), component);
  EXPECT_TRUE(FieldsEnabled());
  EXPECT_EQ(editor.GetNameEdit()->text().toStdString(), "New2");
  EXPECT_EQ(Shown(), "Tx(0).Ty(0).Tz(0).Rx(0).Ry(0).Rz(0)");
  EXPECT_FALSE(editor.GetParametricBox()->isChecked());
  EXPECT_EQ(editor.GetNodeVariable().Get(), component);

  // The reference node chosen in the list is the one the frame hangs under.
  Select(1);
  QComboBox* nodes = editor.GetNodeEdit()->GetComboBox();
  nodes->setCurrentIndex(nodes->findText("Flange"));
  EXPECT_EQ(bases->GetBaseAt(1)->GetNode(), flange);
  EXPECT_EQ(bases->GetBaseAt(1)->GetElement().parent, flange->Visualization());
  EXPECT_EQ(bases->GetBaseAt(0)->GetNode(), component);

  // A deleted name is free again.
  Select(0);
  QTest::mouseClick(editor.GetDeleteButton(), Qt::LeftButton);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"New2"}));
  EXPECT_EQ(bases->GetBaseCount(), 1);
  EXPECT_FALSE(FieldsEnabled());
  editor.NewClicked();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"New2", "New1"}));
}

TEST_F(FrameEdFixture, AListLentAcrossAConnectionKeepsItsFramesButTheyCanBeEdited) {
  Own("Table");
  rSimBaseExportField field;
  bases->AddExporter(&field);
  Open();
  EXPECT_EQ(editor.windowTitle().toStdString(), "Frame Editor [Connected]");
  EXPECT_FALSE(editor.GetNewButton()->isEnabled());
  Select(0);
  EXPECT_TRUE(FieldsEnabled());
  EXPECT_FALSE(editor.GetDeleteButton()->isEnabled());
  editor.NewClicked();
  editor.DeleteClicked();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Table"}));
  EXPECT_EQ(bases->GetBaseCount(), 1);
  bases->RemoveExporter(&field);
}

TEST_F(FrameEdFixture, ANameAnotherFrameHasIsPutBack) {
  Own("A");
  Own("B");
  Open();
  struct Case {
    bool inPlace;
    int row;
    const char* typed;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {false, 0, "B", {"A", "B"}},
      {false, 0, "C", {"C", "B"}},
      {true, 1, "C", {"C", "B"}},
      {true, 1, "D", {"C", "D"}},
      {true, 0, "A", {"A", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.inPlace ? "row " : "field ") + c.typed);
    Select(c.row);
    if (c.inPlace) {
      editor.GetList()->item(c.row)->setText(c.typed);
    } else {
      QLineEdit* name = editor.GetNameEdit();
      name->setFocus();
      name->selectAll();
      QTest::keyClicks(name, c.typed);
      QTest::keyClick(name, Qt::Key_Return);
    }
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(bases->GetBaseName(c.row).Str(), c.rows[std::size_t(c.row)]);
    // The field shows the current frame's name, also after an in-place edit.
    EXPECT_EQ(editor.GetNameEdit()->text().toStdString(), c.rows[std::size_t(c.row)]);
  }
}

TEST_F(FrameEdFixture, AFixedPositionThatGivesNoMatrixPlacesTheFrameAtTheIdentity) {
  rSimBaseFrame* frame = Own("Table");
  Open();
  Select(0);
  Commit("Tx(100).Rz(90)");
  rMatrix expected;
  ASSERT_TRUE(FrameEdMatrix("Tx(100).Rz(90)", expected));
  FrameEdExpectNear(frame->GetPosition(), expected, 1e-12);
  EXPECT_TRUE(editor.GetPosEdit()->Valid);

  struct Case {
    const char* typed;
    bool marked;  // committed: the frame at the identity, the whole text red with a reason
  };
  const Case cases[] = {
      {"1+2", true},             // a number, not a matrix
      {"Vec(1, 2, 3)", true},    // a vector
      {"Tx(Length)", false},     // a parameter of the component is unknown here: not committed
      {"Tx(1).Bogus(2)", false},  // does not compile: not committed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    frame->SetPosition(expected);
    Commit(c.typed);
    FrameEdExpectNear(frame->GetPosition(), c.marked ? rMatrix() : expected, 1e-12);
    EXPECT_FALSE(frame->IsParametric());
    EXPECT_FALSE(editor.GetPosEdit()->Valid);
    EXPECT_FALSE(editor.GetPosEdit()->ErrorMessage.IsEmpty());
    if (c.marked) {
      EXPECT_EQ(zsapptest::ExpressionColours(*editor.GetPosEdit()), std::string(std::strlen(c.typed), 'r'));
      EXPECT_TRUE(editor.GetPosEdit()->toolTip().startsWith(QString("Robot, frame Table: the position \"") + c.typed))
          << editor.GetPosEdit()->toolTip().toStdString();
    }
  }
  // A text that gives a matrix moves the frame, and the reason goes.
  Commit("Tx(1)");
  EXPECT_DOUBLE_EQ(frame->GetPosition().GetPosition().x, 1.0);
  EXPECT_TRUE(editor.GetPosEdit()->toolTip().isEmpty());
}

TEST_F(FrameEdFixture, ParametricPositionsNameTheComponentsParameters) {
  rSimBaseFrame* frame = Own("Table");
  Open();
  Select(0);
  Commit("Tx(Length)");  // refused as a fixed position
  editor.GetPosEdit()->setPlainText("Tx(Length)");
  QTest::mouseClick(editor.GetParametricBox(), Qt::LeftButton);
  ASSERT_TRUE(editor.GetParametricBox()->isChecked());
  EXPECT_EQ(frame->GetExpression(), rString("Tx(Length)"));
  EXPECT_DOUBLE_EQ(frame->GetPosition().GetPosition().x, 500.0);
  EXPECT_TRUE(editor.GetPosEdit()->Valid);

  Commit("Tx(Length / 2)");
  EXPECT_EQ(frame->GetExpression(), rString("Tx(Length / 2)"));
  EXPECT_DOUBLE_EQ(frame->GetPosition().GetPosition().x, 250.0);

  // Shown again from the frame: parametric, in the component's space.
  Select(-1);
  Select(0);
  EXPECT_TRUE(editor.GetParametricBox()->isChecked());
  EXPECT_EQ(Shown(), "Tx(Length / 2)");

  // Without the parameter the expression cannot become fixed.
  component->GetVariableSpace()->Remove(length);
  QTest::mouseClick(editor.GetParametricBox(), Qt::LeftButton);
  EXPECT_TRUE(editor.GetParametricBox()->isChecked());
  EXPECT_TRUE(frame->IsParametric());

  // A text that evaluates there becomes the fixed position.
  editor.GetPosEdit()->setPlainText("Tx(7).Rz(90)");
  QTest::mouseClick(editor.GetParametricBox(), Qt::LeftButton);
  EXPECT_FALSE(editor.GetParametricBox()->isChecked());
  EXPECT_FALSE(frame->IsParametric());
  rMatrix expected;
  ASSERT_TRUE(FrameEdMatrix("Tx(7).Rz(90)", expected));
  FrameEdExpectNear(frame->GetPosition(), expected, 1e-12);
  EXPECT_EQ(editor.GetPosEdit()->GetVarSpace(), &editor.GetOwnSpace());
}

TEST_F(FrameEdFixture, AFixedPositionIsWrittenAsTheShortestTextThatReadsBack) {
  struct Case {
    const char* placed;  // the frame's position
    const char* shown;   // the text shown, or null: only checked to read back
  };
  const Case cases[] = {
      {"Tx(0)", "Tx(0).Ty(0).Tz(0).Rx(0).Ry(0).Rz(0)"},
      {"Tx(100).Ty(-20.5).Tz(3)", "Tx(100).Ty(-20.5).Tz(3).Rx(0).Ry(0).Rz(0)"},
      {"Tx(0.1234567891).Ty(123456.789)", "Tx(0.1234567891).Ty(123456.789).Tz(0).Rx(0).Ry(0).Rz(0)"},
      {"Tz(1e-7).Rz(90)", "Tx(0).Ty(0).Tz(1e-07).Rx(0).Ry(0).Rz(90)"},
      {"Rx(30)", "Tx(0).Ty(0).Tz(0).Rx(30).Ry(0).Rz(0)"},
      {"Rx(10).Ry(20).Rz(30)", nullptr},
      {"Tx(1/3).Rz(-135).Ry(-45).Rx(170)", nullptr},
      {"Tx(5).Ry(90).Rz(30)", nullptr},  // the middle angle at a quarter turn
  };
  rSimBaseFrame* frame = Own("Table");
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.placed);
    rMatrix placed;
    ASSERT_TRUE(FrameEdMatrix(c.placed, placed));
    frame->SetPosition(placed);
    Select(-1);
    Select(0);
    const std::string text = Shown();
    if (c.shown) {
      EXPECT_EQ(text, c.shown);
    }
    rMatrix read;
    ASSERT_TRUE(FrameEdMatrix(text, read)) << text;
    FrameEdExpectNear(read, placed, 1e-12);
    // Committing the shown text moves nothing, and it is shown again as is.
    editor.GetPosEdit()->setPlainText(QString::fromStdString(text));
    editor.GetPosEdit()->DoChange();
    FrameEdExpectNear(frame->GetPosition(), placed, 1e-12);
    Select(-1);
    Select(0);
    EXPECT_EQ(Shown(), text);
  }
}

TEST_F(FrameEdFixture, TheEntryPointNeedsABehavioursFrameList) {
  Own("Table");
  auto saved = TFormBaseFrameEdit::Exec;
  std::vector<std::string> seen;
  TFormBaseFrameEdit::Exec = [&](QDialog* d) {
    auto* e = static_cast<TFormBaseFrameEdit*>(d);
    seen.push_back(e->windowTitle().toStdString());
    e->NewClicked();
    e->CloseClicked();
    return int(QDialog::Accepted);
  };
  rSimBaseList loose;  // a frame list no behaviour holds
  EXPECT_FALSE(EditFrameList(nullptr, nullptr));
  EXPECT_FALSE(EditFrameList(nullptr, &loose));
  EXPECT_TRUE(EditFrameList(nullptr, bases));
  TFormBaseFrameEdit::Exec = saved;
  EXPECT_EQ(seen, (std::vector<std::string>{"Frame Editor"}));
  ASSERT_EQ(bases->GetBaseCount(), 2);
  EXPECT_EQ(bases->GetBaseName(1), rString("New1"));
}

}  // namespace
