/*
 * Routes message boxes through one installed dialog, falling back to a log dialog that needs no
 * user. The fallback answers each question from a queue of prepared answers, or with a default,
 * then records the exchange and prints it to stderr. The installed pointer is atomic, and queue
 * and log share the mutex in Impl, so calls may come from several threads.
 */
#include "foundation/rdialog.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {

std::atomic<dIzuzDialog*> gInstalled{nullptr};

const char* TypeName(int type) {
  switch (type) {
    case dIzuzDialog::Information: return "information";
    case dIzuzDialog::Confirmation: return "confirmation";
    case dIzuzDialog::Warning: return "warning";
    case dIzuzDialog::Error: return "error";
    default: return "message";
  }
}

}  // namespace

dIzuzDialog::~dIzuzDialog() = default;

dIzuzDialog* dIzuzDialog::GetGlobal() {
  dIzuzDialog* d = gInstalled.load();
  return d ? d : &dLogDialog::Default();
}

dIzuzDialog* dIzuzDialog::SetGlobal(dIzuzDialog* dialog) {
  // The installed dialog is not owned. Passing null brings the fallback back, and the previous
  // dialog is returned so that a caller can restore it.
  dIzuzDialog* old = gInstalled.exchange(dialog);
  return old ? old : &dLogDialog::Default();
}

struct dLogDialog::Impl {
  mutable std::mutex m;
  std::deque<int> answers;
  std::vector<Record> log;
};

dLogDialog::dLogDialog() : impl_(new Impl) {}
dLogDialog::~dLogDialog() { delete impl_; }

dLogDialog& dLogDialog::Default() {
  // Never destroyed: boxes may still be reported while the process exits.
  static dLogDialog* d = new dLogDialog;
  return *d;
}

int dLogDialog::Message(const char* text, const char* caption, int type, int buttons) {
  int answer;
  {
    std::lock_guard lk(impl_->m);
    if (!impl_->answers.empty()) {
      answer = impl_->answers.front();
      impl_->answers.pop_front();
    } else {
      // With no prepared answer left, a yes/no box gets yes and any other set of buttons gets OK.
      answer = (buttons == ButtonsYesNo || buttons == ButtonsYesNoCancel) ? AnswerYes : AnswerOK;
    }
    impl_->log.push_back({rString(text), rString(caption), type, buttons, answer});
  }
  // Printed after the lock is released, so a slow stderr does not keep the mutex busy.
  std::fprintf(stderr, "[%s]%s%s%s %s (answer %d)\n", TypeName(type), caption ? " " : "",
               caption ? caption : "", caption ? ":" : "", text ? text : "", answer);
  return answer;
}

void dLogDialog::Notice(const char* text, const char* caption) {
  {
    std::lock_guard lk(impl_->m);
    impl_->log.push_back({rString(text), rString(caption), Information, 0, 0});
  }
  std::fprintf(stderr, "[notice]%s%s%s %s\n", caption ? " " : "", caption ? caption : "",
               caption ? ":" : "", text ? text : "");
}

void dLogDialog::PushAnswer(int answer) {
  std::lock_guard lk(impl_->m);
  impl_->answers.push_back(answer);
}

std::vector<dLogDialog::Record> dLogDialog::Log() const {
  std::lock_guard lk(impl_->m);
  return impl_->log;
}

void dLogDialog::ClearLog() {
  std::lock_guard lk(impl_->m);
  impl_->log.clear();
  impl_->answers.clear();
}
