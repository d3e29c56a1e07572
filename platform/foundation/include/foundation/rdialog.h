#pragma once
// The message-box service of the libraries. The libraries stay free of any
// GUI: they ask the installed implementation, which the program replaces with
// real message boxes. The default one writes the box to stderr and answers
// from a script, so library code and tests run without a display.
#include <vector>

#include "foundation/rstring.h"

class dIzuzDialog {
public:
  // Message types.
  enum { Information = 0, Confirmation = 1, Warning = 2, Error = 3 };
  // Button sets.
  enum { ButtonsOK = 1, ButtonsOKCancel = 2, ButtonsYesNo = 4, ButtonsYesNoCancel = 5 };
  // Answers.
  enum { AnswerCancel = 1, AnswerNo = 3, AnswerOK = 4, AnswerYes = 6 };

  virtual ~dIzuzDialog();

  // A modal box; answers the button chosen. A null caption means none.
  // Implementations must accept calls from any thread.
  virtual int Message(const char* text, const char* caption, int type, int buttons) = 0;
  int Message(const char* text, int type, int buttons) { return Message(text, nullptr, type, buttons); }

  // A non-modal notice the user need not answer.
  virtual void Notice(const char* text, const char* caption) = 0;

  // The installed implementation; never null.
  static dIzuzDialog* GetGlobal();
  // Installs an implementation (not owned; it must outlive its use) and
  // answers the previous one. Null restores the default implementation.
  static dIzuzDialog* SetGlobal(dIzuzDialog* dialog);
};

// The default implementation: logs each box to stderr and answers from a
// queue of scripted answers. With an empty queue it answers OK (4) for the
// button sets 1 and 2 and Yes (6) for the sets 4 and 5. Thread-safe.
class dLogDialog : public dIzuzDialog {
public:
  struct Record {
    rString text;
    rString caption;
    int type = 0;
    int buttons = 0;   // 0 for a notice
    int answer = 0;    // 0 for a notice
  };

  using dIzuzDialog::Message;
  int Message(const char* text, const char* caption, int type, int buttons) override;
  void Notice(const char* text, const char* caption) override;

  // Queues an answer for a later Message.
  void PushAnswer(int answer);
  // The boxes and notices shown so far, oldest first; ClearLog drops them
  // together with the answers not used yet.
  std::vector<Record> Log() const;
  void ClearLog();

  // The implementation installed at start.
  static dLogDialog& Default();

  dLogDialog();
  ~dLogDialog() override;

private:
  struct Impl;
  Impl* impl_;
};
