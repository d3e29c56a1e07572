#pragma once
// A one-line field for one number that is bound to no variable: dialogs read
// Value after the user typed a number or an arithmetic expression. The text
// is evaluated on Enter and on focus loss, in an empty variable space (names
// do not resolve); whole results show without decimals ("%d"), others
// through FormatString ("%.2f" by default). Errors never leave the field:
// they select the faulty text and are reported through LastError and
// OnError. The undo key (Ctrl+Z) acts on the text only while it has an
// edit of its own to take back; otherwise (a value confirmed with Enter,
// or shown by its owner) it goes to the window's Undo.
#include <QLineEdit>
#include <functional>

#include "foundation/rstring.h"

class rMathException;

// Selects the part [start, end) of a field's text that an expression error
// marks; the offsets count code points of the text the parser saw, which
// began `leading` characters into the field.
void rSelectExpressionRange(QLineEdit* edit, int leading, int start, int end);
// The number formatted with a printf format for one double; a format that
// is not exactly one floating conversion falls back to "%.2f".
rString rFormatDouble(const rString& format, double value);

class rValueEdit : public QLineEdit {
  Q_OBJECT
public:
  using NotifyEvent = std::function<void(QObject* sender)>;

  explicit rValueEdit(QWidget* owner = nullptr);

  double GetValue() const { return value_; }
  // Shows the number; raises no event.
  void SetValue(double value);
  // Value truncated toward zero (saturated to the int range, 0 for NaN).
  int GetWholeValue() const { return whole_; }
  const rString& GetFormatString() const { return formatString_; }
  void SetFormatString(const rString& format) { formatString_ = format; }
  const rString& LastError() const { return lastError_; }

  // Evaluates the text (focus loss, Enter).
  void VEExit(QObject* sender);
  void DoOnError();
  void DoOnValueChange();

  NotifyEvent OnError;
  NotifyEvent OnValueChange;

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void Refuse(const rString& error);

  rString lastError_;
  bool setting_ = false;
  double value_ = 0;
  int whole_ = 0;
  rString formatString_ = "%.2f";
};
