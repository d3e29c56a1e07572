// Expression fields on a real display: one showing a valid formula with its
// names black, operators blue and numbers navy, one whose name is unknown
// (marked red), one with a syntax error (the operator red). Screenshot
// "expressionedit_coloured" to look at, and the character colours checked.
#include <QLabel>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "apptestsupport.h"
#include "editors/rexpressionedit.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"

namespace {

// Sets three formulas in expression fields that share one variable space, then checks validity,
// one message and single character colours. XdColourAt moves the cursor to i + 1 because a text
// cursor's charFormat describes the character before it, so index 0 is read from position 1. It
// sees only formats stored in the document; colours laid over the text by a syntax highlighter
// would not show. Each field gets its callback and space before its text, so the labels follow the
// validation.
QColor XdColourAt(rExpressionEdit* edit, int i) {
  QTextCursor c(edit->document());
  c.setPosition(i + 1);
  return c.charFormat().foreground().color();
}

TEST(ExpressionEditDisplay, ColouredValidTextAndMarkedErrors) {
  // Declared before the window, so the space outlives the fields that are given its address.
  rVariableSpace space;
  space.Add(new rTVariable<double>("J1"));
  space.Add(new rTVariable<double>("Conveyor::Length"));

  QWidget window;
  window.setWindowTitle(QStringLiteral("Expression fields"));
  auto* layout = new QVBoxLayout(&window);
  struct Row {
    const char* label;
    const char* text;
  };
  const Row rows[] = {{"Valid", "Tx(Conveyor::Length / 2).Rz(J1 + 90.5).Tz(0x10)"},
                      {"Unknown name", "Tx(100).Rz(J7)"},
                      {"Syntax error", "J1 + * 2.5"}};
  rExpressionEdit* edits[3] = {};
  QLabel* messages[3] = {};
  for (int i = 0; i < 3; ++i) {
    layout->addWidget(new QLabel(QString::fromUtf8(rows[i].label)));
    edits[i] = new rExpressionEdit;
    layout->addWidget(edits[i]);
    messages[i] = new QLabel;
    layout->addWidget(messages[i]);
    QLabel* message = messages[i];
    rExpressionEdit* edit = edits[i];
    // Captured by value: edit and message are locals of one pass of the loop.
    edit->OnValidate = [edit, message](QObject*) {
      message->setText(edit->Valid ? QStringLiteral("valid") : QString::fromUtf8(edit->ErrorMessage.c_str()));
    };
    edit->SetVarSpace(&space);
  }
  window.resize(520, 260);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (int i = 0; i < 3; ++i) edits[i]->SetExpression(QString::fromUtf8(rows[i].text));

  EXPECT_TRUE(edits[0]->Valid);
  EXPECT_EQ(XdColourAt(edits[0], 0), rExpressionEdit::SymbolColor());    // T
  EXPECT_EQ(XdColourAt(edits[0], 2), rExpressionEdit::OperatorColor());  // (
  // Index 33 is the 9 of 90.5: the first call fills 0 to 23, its dot is 24, "Rz(" takes 25 to 27
  // and "J1 + " 28 to 32.
  EXPECT_EQ(XdColourAt(edits[0], 33), rExpressionEdit::NumberColor());   // 90.5
  EXPECT_FALSE(edits[1]->Valid);
  EXPECT_EQ(messages[1]->text(), QStringLiteral("Unknown Name: Unknown name J7"));
  EXPECT_EQ(XdColourAt(edits[1], 11), rExpressionEdit::ErrorColor());  // J7
  EXPECT_EQ(XdColourAt(edits[1], 3), rExpressionEdit::NumberColor());  // 100
  EXPECT_FALSE(edits[2]->Valid);
  EXPECT_EQ(XdColourAt(edits[2], 5), rExpressionEdit::ErrorColor());  // *
  EXPECT_FALSE(zsapptest::Screenshot(&window, "expressionedit_coloured").isEmpty());
}

}  // namespace
