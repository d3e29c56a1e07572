// The expression field: a commit checks the text against a variable space,
// colours its tokens and marks the first error red, reports "title: message"
// and puts the caret back; typing makes the text plain again; Enter commits,
// Up and Down do nothing on the one line; a space supplied on request does
// not validate twice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>
#include <string>

#include "editors/rexpressionedit.h"
#include "editortestsupport.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"

namespace {

// A space with a number, an int and a behaviour's variable.
struct XeSpace {
  rVariableSpace space;
  XeSpace() {
    space.Add(new rTVariable<double>("J1"));
    space.Add(new rTVariable<int>("n"));
    space.Add(new rTVariable<double>("Beh::Var"));
  }
};

struct XeCounters {
  int validate = 0, changed = 0, needed = 0;
  void Attach(rExpressionEdit& edit) {
    edit.OnValidate = [this](QObject*) { ++validate; };
    edit.OnChanged = [this](QObject*) { ++changed; };
    edit.OnVarSpaceNeeded = [this](QObject*) { ++needed; };
  }
};

// Types text at the end of the field as a user would.
void XeType(rExpressionEdit& edit, const QString& text) {
  QTextCursor c = edit.textCursor();
  c.movePosition(QTextCursor::End);
  edit.setTextCursor(c);
  QTest::keyClicks(&edit, text);
}

TEST(ExpressionEdit, CommitColoursTokensAndMarksTheFirstError) {
  struct Case {
    const char* typed;
    bool valid;
    const char* message;  // ErrorMessage
    const char* colours;
  };
  const Case cases[] = {
      {"Tx(100).Rz(J1)", true, "", "kkbnnnbbkkbkkb"},
      {"2.5*Beh::Var + n", true, "", "nnnbkkkkkkkkkbkk"},
      {"J1 + J9", false, "Unknown Name: Unknown name J9", "kkkbkrr"},
      {"(J1 + 2", false, "Syntax Error: Unmatched (", "rkkkbkn"},
      {"J1 + * 2", false, "Syntax Error: Unexpected *", "kkkbkrkn"},
      // The tokens end at a character that starts none: "2" stays plain.
      {"J1 $ 2", false, "Syntax Error: Unexpected character $", "kkkrkk"},
      // Leading blanks the user typed keep the ranges in place.
      {"  J1 +", false, "Syntax Error: Unexpected end of expression", "kkkkkr"},
      {"sqrt(\"a\")", false, "Type Mismatch: sqrt cannot take (string)", "rrrrbkkkb"},
  };
  XeSpace s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    rExpressionEdit edit;
    edit.SetVarSpace(&s.space);
    XeCounters n;
    n.Attach(edit);
    XeType(edit, QString::fromUtf8(c.typed));
    EXPECT_TRUE(edit.IsModified());
    // The caret stands inside the text when the user commits.
    QTextCursor caret = edit.textCursor();
    caret.setPosition(3);
    edit.setTextCursor(caret);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.toPlainText(), QString::fromUtf8(c.typed));  // no line break
    EXPECT_EQ(edit.Valid, c.valid);
    EXPECT_STREQ(edit.ErrorMessage.c_str(), c.message);
    EXPECT_EQ(zsapptest::ExpressionColours(edit), std::string(c.colours));
    EXPECT_EQ(edit.textCursor().position(), 3);
    EXPECT_FALSE(edit.textCursor().hasSelection());
    EXPECT_EQ(n.validate, 1);
    EXPECT_EQ(n.changed, c.valid ? 1 : 0);
    EXPECT_FALSE(edit.IsModified());

    // Typing makes the text plain again; only the commit checks it.
    QTest::keyClick(&edit, Qt::Key_Space);
    EXPECT_EQ(zsapptest::ExpressionColours(edit), std::string(edit.toPlainText().size(), 'k'));
    EXPECT_EQ(n.validate, 1);
  }
}

// Committing an unmodified text (leaving the field without typing) neither
// validates nor reports; leaving after typing commits.
TEST(ExpressionEdit, OnlyAModifiedTextIsCommitted) {
  XeSpace s;
  rExpressionEdit edit;
  edit.SetVarSpace(&s.space);
  edit.SetExpression(QStringLiteral("  J1 * 2 \t"));
  EXPECT_EQ(edit.GetExpression(), QStringLiteral("J1 * 2"));
  EXPECT_TRUE(edit.Valid);
  XeCounters n;
  n.Attach(edit);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&edit, &out);
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(n.validate, 0);
  EXPECT_EQ(n.changed, 0);

  XeType(edit, QStringLiteral("+1"));
  QApplication::sendEvent(&edit, &out);
  EXPECT_EQ(n.validate, 1);
  EXPECT_EQ(n.changed, 1);
  EXPECT_EQ(edit.GetExpression(), QStringLiteral("J1 * 2+1"));

  // A pasted line break stays on the one line.
  auto* mime = new QMimeData;
  mime->setText(QStringLiteral("\n+\r\nn"));
  edit.insertFromMimeData(mime);
  delete mime;
  EXPECT_EQ(edit.GetExpression(), QStringLiteral("J1 * 2+1 + n"));
  EXPECT_TRUE(edit.IsModified());
}

TEST(ExpressionEdit, EmptyTextsAndMissingSpacesAreValidAndPlain) {
  struct Case {
    const char* text;
    bool supply;  // the OnVarSpaceNeeded handler supplies a space
    bool valid;
    int needed;
  };
  const Case cases[] = {
      {"", false, true, 0},
      {" \t ", false, true, 0},
      {"J9 +", false, true, 1},  // no space: nothing to check against
      {"J9 +", true, false, 1},
  };
  XeSpace s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rExpressionEdit edit;
    XeCounters n;
    n.Attach(edit);
    edit.OnVarSpaceNeeded = [&](QObject* sender) {
      ++n.needed;
      EXPECT_EQ(sender, &edit);
      // Supplying the space from here does not validate a second time.
      if (c.supply) edit.SetVarSpace(&s.space);
    };
    edit.SetExpression(QString::fromUtf8(c.text));
    EXPECT_EQ(edit.Valid, c.valid);
    EXPECT_EQ(edit.ErrorMessage.IsEmpty(), c.valid);
    EXPECT_EQ(n.needed, c.needed);
    EXPECT_EQ(n.validate, 1);
    if (!c.supply) {
      EXPECT_EQ(zsapptest::ExpressionColours(edit), std::string(edit.toPlainText().size(), 'k'));
    }
  }

  // A new space validates; the same one does nothing.
  rExpressionEdit edit;
  edit.SetExpression(QStringLiteral("J1"));
  XeCounters n;
  n.Attach(edit);
  edit.SetVarSpace(&s.space);
  edit.SetVarSpace(&s.space);
  EXPECT_EQ(n.validate, 1);
  EXPECT_TRUE(edit.Valid);
}

// On the one line Up and Down never move the caret and Right stops at the
// end; with MultiLine they act as usual.
TEST(ExpressionEdit, ArrowKeysOnTheOneLine) {
  struct Case {
    const char* text;
    int caret;
    Qt::Key key;
    bool multi;
    int after;
  };
  const Case cases[] = {
      // Two lines (a pasted text of an owner that allows them): Up and Down
      // would move between them.
      {"J1\n+2", 4, Qt::Key_Up, false, 4},   {"J1\n+2", 1, Qt::Key_Down, false, 1},
      {"J1\n+2", 4, Qt::Key_Up, true, 1},    {"J1\n+2", 1, Qt::Key_Down, true, 4},
      {"J1+2", 4, Qt::Key_Right, false, 4},  {"J1+2", 2, Qt::Key_Right, false, 3},
      {"   ", 2, Qt::Key_Right, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " key " + std::to_string(int(c.key)));
    rExpressionEdit edit;
    edit.MultiLine = c.multi;
    edit.setPlainText(QString::fromUtf8(c.text));
    QTextCursor cur = edit.textCursor();
    cur.setPosition(c.caret);
    edit.setTextCursor(cur);
    QTest::keyClick(&edit, c.key);
    EXPECT_EQ(edit.textCursor().position(), c.after);
    EXPECT_EQ(edit.toPlainText(), QString::fromUtf8(c.text));
  }
}

TEST(ExpressionEdit, WidthOfTheText) {
  rExpressionEdit alone;
  alone.setPlainText(QStringLiteral("Tx(100).Rz(J1)"));
  EXPECT_EQ(alone.GetExpressionWidth(), 8);  // on no form

  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* edit = new rExpressionEdit;
  layout->addWidget(edit);
  EXPECT_EQ(edit->GetExpressionWidth(), 8);  // empty text
  edit->setPlainText(QStringLiteral("Tx(100)"));
  const int short_ = edit->GetExpressionWidth();
  edit->setPlainText(QStringLiteral("Tx(100).Rz(J1)"));
  EXPECT_GT(short_, 8);
  EXPECT_GT(edit->GetExpressionWidth(), short_);
}

}  // namespace
