#pragma once
// Collects the messages posted to a message context: the one collector of the
// tests. It owns a context (made the main one on request) and may listen to
// other contexts as well; each kept message is recorded whole and as one text
// in the form the options ask for.
#include <mutex>
#include <string>
#include <vector>

#include "scene/rmessage.h"

namespace zstest {

// One posted message.
struct Posted {
  std::string text;    // its own text
  std::string detail;  // its second text, when it has one
  std::string error;   // text, ": detail", then its inner messages' lines
  std::string all;     // its text, then its context levels' titles, innermost first, each ended by a line feed
  int flags = 0;
};

struct MessageOptions {
  const char* name = "Test";  // the name of the collector's own context
  bool current = false;       // the own context is the main one while the collector lives
  bool whole = false;         // a text is the message's whole error text, not only its own text
  bool levels = false;        // a text has the titles of its context levels in front, outermost first, one per line
  int only = 0;               // keeps only messages with one of these flags (rMessage::Error, ...); 0 keeps all
};

class MessageCollector {
public:
  explicit MessageCollector(MessageOptions options = {}) : context(options.name), options_(options) {
    Listen(context);
    if (options_.current) {
      previous_ = rMessageContext::Get();
      context.MakeCurrent();
    }
  }
  ~MessageCollector() {
    client.DisconnectAll();
    // The context that was the main one before is again, unless another
    // one was made the main one meanwhile.
    if (previous_ && rMessageContext::Get() == &context) previous_->MakeCurrent();
  }
  MessageCollector(const MessageCollector&) = delete;
  MessageCollector& operator=(const MessageCollector&) = delete;

  // Collects what other posts as well.
  void Listen(rMessageContext& other) { Connect(other.GetMessageEvent(), this, &MessageCollector::On, &client); }

  // Any thread may post: each context serialises its own posts, the lock the
  // posts of different contexts.
  void On(rMessageContext*, rMessage* m) {
    if (options_.only && !(m->GetFlags() & options_.only)) return;
    Posted p{m->GetText().c_str(), m->GetDetail().c_str(), m->GetError().c_str(), "", m->GetFlags()};
    std::string text = options_.whole ? p.error : p.text;
    for (const rMessage* i = m; i; i = i->GetParent()) {
      p.all += std::string(i->GetText().c_str()) + "\n";
      if (options_.levels && i != m) text = std::string(i->GetText().c_str()) + "\n" + text;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    texts.push_back(text);
    posted.push_back(p);
  }

  // True when a text contains part.
  bool Has(const std::string& part) const {
    for (const std::string& t : texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  // Every text on lines of its own, for failure output.
  std::string All() const {
    std::string all;
    for (const std::string& t : texts) all += t + "\n";
    return all;
  }

  rMessageContext context;
  std::vector<std::string> texts;
  std::vector<Posted> posted;
  rEventClient client;

private:
  MessageOptions options_;
  rMessageContext* previous_ = nullptr;
  std::mutex mutex_;
};

}  // namespace zstest
