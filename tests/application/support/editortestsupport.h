#pragma once
// What the variable editor tests share: message boxes answered from the log
// dialog, and a shown window that holds the editors under test, so their
// fields can take the focus.
#include <QApplication>
#include <QLineEdit>
#include <QTextCursor>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>

#include "editors/rexpressionedit.h"
#include "foundation/rdialog.h"
#include "messagecollector.h"

class rVariable;

namespace zsapptest {

// The message boxes of one test, answered OK by the log dialog and logged;
// the previous dialog comes back afterwards.
struct LoggedBoxes {
  LoggedBoxes() {
    previous = dIzuzDialog::SetGlobal(&dLogDialog::Default());
    dLogDialog::Default().ClearLog();
  }
  ~LoggedBoxes() {
    dLogDialog::Default().ClearLog();
    dIzuzDialog::SetGlobal(previous == &dLogDialog::Default() ? nullptr : previous);
  }
  LoggedBoxes(const LoggedBoxes&) = delete;
  LoggedBoxes& operator=(const LoggedBoxes&) = delete;
  dIzuzDialog* previous;
};

// A shown window; Make puts one bound, labelled editor row at its top.
struct EditorHost : ::testing::Test {
  EditorHost() {
    host.resize(400, 60);
    host.show();
  }
  template <class E>
  E* Make(rVariable* v, const char* label = "Name") {
    auto* e = new E(&host);
    e->setGeometry(0, 0, 300, 21);
    e->Associate(v);
    e->SetEditLabel(label);
    e->show();
    return e;
  }
  // Types text over the field's content, as the user does.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  static void Enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }

  QWidget host;
  zstest::MessageCollector messages{{.current = true}};
  LoggedBoxes boxes;
};

// Keys as the user's arrive: at the widget that has the keyboard focus, so
// a widget that forwards keys to an inner one is passed through as it is
// in use. Fail the test when no widget has the focus; call with
// ASSERT_NO_FATAL_FAILURE.
inline void KeyAtFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr) << "no widget has the keyboard focus";
  QTest::keyClick(focused, key, modifiers);
}
inline void TypeAtFocus(const QString& text) {
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr) << "no widget has the keyboard focus";
  QTest::keyClicks(focused, text);
}

// The colour of each character of an expression field: k black (blanks
// too), b blue, n navy, r red, ? other.
inline std::string ExpressionColours(rExpressionEdit& edit) {
  std::string out;
  const int length = int(edit.toPlainText().size());
  for (int i = 0; i < length; ++i) {
    QTextCursor c(edit.document());
    c.setPosition(i + 1);
    const QColor colour = c.charFormat().foreground().color();
    out += colour == rExpressionEdit::SymbolColor()     ? 'k'
           : colour == rExpressionEdit::OperatorColor() ? 'b'
           : colour == rExpressionEdit::NumberColor()   ? 'n'
           : colour == rExpressionEdit::ErrorColor()    ? 'r'
                                                        : '?';
  }
  return out;
}

}  // namespace zsapptest
