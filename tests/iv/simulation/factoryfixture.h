#pragma once
// What the tests of the factories share: the built plug-in folder trusted for
// the length of a test (with the behaviour modules found in it), a copy of a
// plug-in outside every trusted folder, and a collector of posted messages.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rstream.h"
#include "scene/rcmdevent.h"
#include "scene/rmessage.h"
#include "messagecollector.h"
#include "testsupport.h"

namespace factoryfx {

using zstest::Posted;

struct Messages : zstest::MessageCollector {
  Messages() : MessageCollector({.name = "Factories"}) {}
  // True when a message with exactly this text was posted (the collector's
  // own Has looks for a part of a text).
  bool Has(const std::string& text) const;
  // The first message whose text, or the text of one of its outer messages
  // (the message a detail belongs to), starts with prefix; or null.
  const Posted* Find(const std::string& prefix) const;
};

class Plugins : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // The real path of a plug-in built into the trusted folder.
  static std::string PluginFile(const char* name);
  // A copy of a built plug-in in a folder that is not trusted.
  std::string OutsideCopy(const char* name);

  zstest::TempDir xdg_;
  zstest::TempDir outside_;

private:
  std::unique_ptr<std::string> oldXdg_;
};

// A memory stream over text with msgs attached as its message context.
class TextStream {
public:
  TextStream(const std::string& text, Messages* msgs);
  ~TextStream();
  rStream* operator->() { return &stream; }
  rStream* get() { return &stream; }
  rMemoryStream stream;
};

}  // namespace factoryfx
