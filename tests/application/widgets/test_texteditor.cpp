// The text editor window: what closing asks and gives back, what a save
// leaves in the caller's list, and the find that ignores case, starts at
// the end of the selection (or the start of the text) and never wraps.
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editortestsupport.h"
#include "foundation/rdialog.h"
#include "toolwindows/unitedit.h"

namespace {

class TextEditorTest : public ::testing::Test {
protected:
  void Type(const QString& text) {
    QTextCursor c = editor.GetTextArea()->textCursor();
    c.movePosition(QTextCursor::End);
    editor.GetTextArea()->setTextCursor(c);
    QTest::keyClicks(editor.GetTextArea(), text);
  }
  std::vector<std::string> Asked() {
    std::vector<std::string> out;
    for (const auto& r : dLogDialog::Default().Log()) out.push_back(r.text.Str());
    return out;
  }

  zsapptest::LoggedBoxes boxes;
  QStringList lines{"first line", "second"};
  TFormEdit editor;
};

TEST_F(TextEditorTest, ClosingFollowsTheChangeTheSaveAndTheAnswer) {
  const std::string question = "The contents has changed.\nDo you want to save the changes?";
  struct Case {
    const char* name;
    bool change, save;
    int answer;  // queued for the question; 0 when none is expected
    bool closed;
    int result;
    QStringList after;
  };
  const QStringList edited{"first line", "second!"};
  const QStringList original{"first line", "second"};
  const Case cases[] = {
      {"unchanged", false, false, 0, true, TFormEdit::mrCancel, original},
      {"changed, Yes", true, false, dIzuzDialog::AnswerYes, true, TFormEdit::mrYes, edited},
      {"changed, No", true, false, dIzuzDialog::AnswerNo, true, TFormEdit::mrNo, original},
      {"changed, Cancel", true, false, dIzuzDialog::AnswerCancel, false, 0, original},
      // The save keeps the modified mark: asked again, and "No" still
      // answers that a save happened.
      {"saved, No", true, true, dIzuzDialog::AnswerNo, true, TFormEdit::mrYes, edited},
  };
  for (const Case& c : cases) {
    lines = original;
    dLogDialog::Default().ClearLog();
    editor.SetContents(&lines);
    editor.show();
    EXPECT_EQ(editor.GetTextArea()->toPlainText(), "first line\nsecond") << c.name;
    if (c.change) Type("!");
    if (c.save) editor.Save1Click();
    if (c.answer) dLogDialog::Default().PushAnswer(c.answer);
    editor.close();
    EXPECT_EQ(Asked(), c.answer ? std::vector<std::string>{question} : std::vector<std::string>{}) << c.name;
    EXPECT_EQ(!editor.isVisible(), c.closed) << c.name;
    if (c.closed) {
      EXPECT_EQ(editor.result(), c.result) << c.name;
    }
    EXPECT_EQ(lines, c.after) << c.name;
    if (!c.closed) {
      EXPECT_EQ(editor.GetTextArea()->toPlainText(), "first line\nsecond!");
      dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
      editor.close();
    }
  }
}

TEST_F(TextEditorTest, FindIgnoresCaseStartsAfterTheSelectionAndDoesNotWrap) {
  lines = QStringList{"abc one", "two ABC", "aBc"};
  editor.SetContents(&lines);
  editor.show();
  // The caret far down with nothing selected: the search starts at the top.
  QTextCursor c = editor.GetTextArea()->textCursor();
  c.movePosition(QTextCursor::End);
  editor.GetTextArea()->setTextCursor(c);
  std::vector<std::pair<int, int>> found;
  while (editor.FindDialog1Find("abc")) {
    const QTextCursor s = editor.GetTextArea()->textCursor();
    found.emplace_back(s.selectionStart(), s.selectionEnd());
    ASSERT_LT(found.size(), 10u);
  }
  EXPECT_EQ(found, (std::vector<std::pair<int, int>>{{0, 3}, {12, 15}, {16, 19}}));
  // Not found: the last match stays selected.
  EXPECT_EQ(editor.GetTextArea()->textCursor().selectedText(), "aBc");
  EXPECT_FALSE(editor.FindDialog1Find("zzz"));
  EXPECT_EQ(editor.GetTextArea()->textCursor().selectionStart(), 16);
}

// Escape leaves the editor open, the text as it is.
TEST_F(TextEditorTest, EscapeDoesNotCloseTheEditor) {
  editor.SetContents(&lines);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  Type("!");
  QTest::keyClick(editor.GetTextArea(), Qt::Key_Escape);
  EXPECT_TRUE(editor.isVisible());
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(editor.GetTextArea()->toPlainText(), "first line\nsecond!");
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
  editor.close();
}

// The close result is set back only by a load that worked: a showing
// without a list keeps the one the last showing left.
TEST_F(TextEditorTest, ALoadThatFailsKeepsTheLastCloseResult) {
  editor.SetContents(&lines);
  editor.show();
  Type("!");
  editor.Save1Click();
  dLogDialog::Default().PushAnswer(dIzuzDialog::AnswerNo);
  editor.close();
  ASSERT_EQ(editor.GetCloseResult(), TFormEdit::mrYes);
  editor.SetContents(nullptr);
  editor.show();
  EXPECT_EQ(editor.GetCloseResult(), TFormEdit::mrYes);
  editor.close();
}

TEST_F(TextEditorTest, WithoutAListLoadingAndSavingWarn) {
  editor.show();
  editor.Save1Click();
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Error loading contents", "Error saving contents"}));
  EXPECT_EQ(editor.GetCloseResult(), TFormEdit::mrNo);
  // A later showing with a list works as usual.
  editor.close();
  editor.SetContents(&lines);
  editor.show();
  EXPECT_EQ(editor.GetTextArea()->toPlainText(), "first line\nsecond");
}

}  // namespace
