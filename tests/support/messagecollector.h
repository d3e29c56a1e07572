#pragma once
// Collects the messages posted to a message context, each with the titles of
// its context levels in front, outermost first, one per line.
#include <string>
#include <vector>

#include "scene/rmessage.h"

namespace zstest {

struct MessageCollector {
  std::vector<std::string> texts;
  void On(rMessageContext*, rMessage* m) {
    std::string text = m->GetError().c_str();
    for (const rMessage* p = m->GetParent(); p; p = p->GetParent()) text = std::string(p->GetText().c_str()) + "\n" + text;
    texts.push_back(text);
  }
};

}  // namespace zstest
