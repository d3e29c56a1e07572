/*
 * Turns typed text into a number and a number into text. VEExit evaluates the field on Enter or
 * focus loss, keeps value_ and whole_ in step, and reports through OnValueChange and OnError;
 * SetValue goes the other way with setting_ raised. The two free functions, number formatting and
 * error selection, hold no state and serve other editors too.
 */
#include "editors/rvalueedit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "local/rxlt.h"
#include "scene/rmathnode.h"
#include "scene/rvariablespace.h"

namespace {

int rValueEditWhole(double v) {
  // Casting NaN or a number beyond int is undefined in C++, so these tests come before the cast:
  // 3e9 gives 2147483647, while 2.9 and -2.9 reach the cast and give 2 and -2.
  if (std::isnan(v)) return 0;
  if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(v);
}

// At most one conversion, and that one of a double:
// "%[1$][flags][width][.precision][l]<f|F|e|E|g|G|a|A>". Anything else printf
// would take from arguments that are not there ("%d" prints an undefined
// number, "%s" and "%n" read or write memory through a double). Width and
// precision as printf itself takes them (within an int).
bool rValueEditFormatIsSafe(const char* f) {
  int conversions = 0;
  // Moves p past the digits and accepts none at all, since width and precision are optional.
  // Testing after each digit keeps n far from overflowing: 2147483648 fails at its last digit.
  const auto number = [](const char*& p) {
    long long n = 0;
    while (*p >= '0' && *p <= '9') {
      n = n * 10 + (*p++ - '0');
      if (n > std::numeric_limits<int>::max()) return false;
    }
    return true;
  };
  for (const char* p = f; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] == '%') {
      ++p;
      continue;
    }
    ++p;
    // The one argument may be named by its place, "1$".
    if (p[0] == '1' && p[1] == '$') p += 2;
    while (*p && std::strchr("-+ #0'I", *p)) ++p;
    if (!number(p)) return false;
    if (*p == '.') {
      ++p;
      if (!number(p)) return false;
    }
    if (*p == 'l') ++p;
    // The end of the text is tested first because strchr also finds the terminating zero. So "%.2f
    // mm" passes, "%.2" ends too early, and "%f %f" fails on the count below.
    if (!*p || !std::strchr("fFeEgGaA", *p)) return false;
    ++conversions;
  }
  return conversions <= 1;
}

}  // namespace

rString rFormatDouble(const rString& format, double value) {
  // A refused format is replaced, not reported: "%d" with 2.5 gives "2.50".
  const char* f = rValueEditFormatIsSafe(format.c_str()) ? format.c_str() : "%.2f";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return Format(f, value);
#pragma GCC diagnostic pop
}

void rSelectExpressionRange(QLineEdit* edit, int leading, int start, int end) {
  const QString text = edit->text();
  // Code points to UTF-16 positions.
  auto at = [&](int codePoints) {
    // leading counts UTF-16 units while the offsets count code points. After two blanks and one
    // character stored as a surrogate pair, offset 1 lands at 2 + 2 = 4.
    int i = std::max(0, leading);
    for (int n = 0; n < codePoints && i < text.size(); ++n) i += text.at(i).isHighSurrogate() ? 2 : 1;
    return std::min<int>(i, text.size());
  };
  const int from = at(std::max(0, start));
  const int to = std::max(from, at(std::max(0, end)));
  edit->setSelection(from, to - from);
}

rValueEdit::rValueEdit(QWidget* owner) : QLineEdit(owner) { setText("0"); }

void rValueEdit::SetValue(double v) {
  setting_ = true;
  value_ = v;
  whole_ = rValueEditWhole(v);
  // A value that survives the trip through int shows without decimals: 3.0 as "3", 2.5 as "2.50".
  // For 3e9 whole_ is saturated and differs, so the format applies.
  setText(double(whole_) == v ? QString::number(whole_) : QString::fromUtf8(rFormatDouble(formatString_, v).c_str()));
  setting_ = false;
}

void rValueEdit::Refuse(const rString& error) {
  setFocus();
  selectAll();
  // Set before the handler runs, so that it can read LastError.
  lastError_ = error;
  DoOnError();
}

void rValueEdit::VEExit(QObject*) {
  if (!isVisible() || !isEnabled()) return;
  const QString raw = text();
  const QString trimmed = raw.trimmed();
  // The blanks cut off in front, needed to turn the parser's offsets back into field positions; a
  // blank field gives 0.
  const int leading = int(raw.indexOf(trimmed.isEmpty() ? raw : trimmed));
  lastError_ = rString();
  try {
    rVariableSpace empty;
    std::unique_ptr<rMathNode> tree(rMathNode::MakeNode(trimmed.toUtf8().constData(), &empty, nullptr));
    if (!tree) {
      Refuse(rxlt("Bad type; must be numeric"));
      return;
    }
    // The result's type decides the display: an int shows plain, a double goes through the format
    // even when it is whole.
    if (const int* i = tree->EvaluateAs<int>()) {
      value_ = *i;
      whole_ = *i;
      setText(QString::number(*i));
    } else if (const double* d = tree->EvaluateAs<double>()) {
      whole_ = rValueEditWhole(*d);
      value_ = *d;
      setText(QString::fromUtf8(rFormatDouble(formatString_, value_).c_str()));
    } else {
      Refuse(rxlt("Bad type; must be numeric"));
    }
  } catch (const rMathException& e) {
    setFocus();
    rSelectExpressionRange(this, leading, e.GetStart(), e.GetEnd());
    lastError_ = e.GetTitle() + ": " + e.GetMessage();
    DoOnError();
    return;
  }
  DoOnValueChange();
}

void rValueEdit::DoOnError() {
  if (OnError) {
    // Calls a copy, so a handler may replace or clear OnError while it runs.
    NotifyEvent event = OnError;
    event(this);
  }
}

void rValueEdit::DoOnValueChange() {
  if (OnValueChange && !setting_) {
    NotifyEvent event = OnValueChange;
    event(this);
  }
}

bool rValueEdit::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Left unclaimed, the key reaches the window's shortcut.
    if (key->matches(QKeySequence::Undo) && !isUndoAvailable()) {
      event->ignore();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void rValueEdit::keyPressEvent(QKeyEvent* event) {
  // Evaluates before the base class handles the key, so listeners of returnPressed find the new
  // value.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) VEExit(this);
  QLineEdit::keyPressEvent(event);
}

void rValueEdit::focusOutEvent(QFocusEvent* event) {
  // Switching windows or opening a menu is no end of an edit.
  const bool leaves = event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
  QLineEdit::focusOutEvent(event);
  if (leaves) VEExit(this);
}
