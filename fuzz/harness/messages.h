#pragma once
// The message context the readings post on: attached to every stream they
// read. The fuzz targets also make it current at start, so that messages
// posted without a stream land here too. Nothing is shown, unless the
// environment variable ZSFUZZ_VERBOSE is set (to follow one input):
//
//   ZSFUZZ_VERBOSE=1 build/fuzz/bin/fuzz_inline <input>
#include <cstdio>
#include <cstdlib>

#include "rt/rtcmdevent.h"
#include "scene/rmessage.h"

namespace zsfuzz {

namespace detail {
struct Printer {
  void On(rMessageContext*, rMessage* m) { std::fprintf(stderr, "zsfuzz message: %s\n", m->GetError().c_str()); }
};
}  // namespace detail

inline rMessageContext* Messages() {
  // Lives as long as the process.
  static rMessageContext* context = [] {
    auto* c = new rMessageContext("fuzz");
    if (std::getenv("ZSFUZZ_VERBOSE")) {
      static detail::Printer printer;
      static rEventClient client;
      Connect(c->GetMessageEvent(), &printer, &detail::Printer::On, &client);
    }
    return c;
  }();
  return context;
}

// The answer of a reading that threw, shown like the messages.
inline void Answer(const rException& e) {
  Messages();
  if (std::getenv("ZSFUZZ_VERBOSE")) std::fprintf(stderr, "zsfuzz thrown: %s\n", e.GetError().c_str());
}

// Attaches the context to a stream for a scope and takes it off again.
class Attached {
public:
  explicit Attached(rStream* s) : s_(s) { Messages()->AttachTo(s_); }
  ~Attached() { s_->SetContext("Messages", nullptr); }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

private:
  rStream* s_;
};

}  // namespace zsfuzz
