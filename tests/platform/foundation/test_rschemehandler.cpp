// Schemes the program serves: an installed handler makes the scheme's
// addresses exist and receives what is written to them when the stream goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rschemehandler.h"
#include "foundation/rstream.h"
#include "foundation/ruri.h"

namespace {

struct HandedText {
  std::string address;
  std::string text;
};

// Installs a recording handler for "mailto" for one scope.
struct MailtoRecorder {
  MailtoRecorder() {
    // Install answers the handler it replaces, kept for the destructor. The new one captures this,
    // so a recorder must stay where it was built while it is installed.
    previous = rSchemeHandler::Install("mailto", [this](const rString& address, const rString& text) {
      handed.push_back({address.Str(), text.Str()});
    });
  }
  // Runs before the members go, so the handler is out of use before the vector it writes to is
  // destroyed.
  ~MailtoRecorder() { rSchemeHandler::Install("mailto", previous); }
  rSchemeHandler::Handler previous;
  std::vector<HandedText> handed;
};

int EntryOf(const char* address) {
  rFileSystem::Entry e;
  return rUri(address).GetEntry(e);
}

}  // namespace

TEST(SchemeHandler, AnInstalledSchemeExistsAndTakesWhatIsWritten) {
  EXPECT_EQ(EntryOf("mailto:"), rUri::NoHandler);
  {
    std::unique_ptr<rStream> s(rUri("mailto:?subject=x").Open(14));
    EXPECT_FALSE(s->Assert());
  }
  {
    MailtoRecorder recorder;
    EXPECT_EQ(EntryOf("mailto:"), rUri::EntryExists);
    // The scheme matches whatever its case.
    EXPECT_EQ(EntryOf("MAILTO:?to=a"), rUri::EntryExists);
    EXPECT_EQ(EntryOf("news:x"), rUri::NoHandler);

    std::unique_ptr<rStream> s(rUri("mailto:?subject=Cell%20A").Open(14));
    ASSERT_TRUE(s->Assert());
    s->WriteText("Hello\nthere");
    EXPECT_TRUE(recorder.handed.empty());  // only when the stream goes
    // Destroying the stream is what hands the address and the collected text to the handler.
    s.reset();
    ASSERT_EQ(recorder.handed.size(), 1u);
    // The address arrives as it was given: %20 is not decoded.
    EXPECT_EQ(recorder.handed[0].address, "mailto:?subject=Cell%20A");
    EXPECT_EQ(recorder.handed[0].text, "Hello\nthere");

    // Nothing is read from a mail address.
    std::unique_ptr<rStream> in(rUri("mailto:?subject=x").Open(0));
    EXPECT_FALSE(in->Assert());
    // A stream that failed to open hands over nothing when it goes, so the count stays at 1.
    in.reset();
    EXPECT_EQ(recorder.handed.size(), 1u);
  }
  // The recorder put back the empty handler it had found, which leaves the scheme unserved.
  EXPECT_EQ(EntryOf("mailto:"), rUri::NoHandler);
}

TEST(SchemeHandler, PercentEncodingKeepsOnlyUnreservedCharacters) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  // Encoding works byte by byte: the two UTF-8 bytes C3 A4 become %C3%A4, and a lone FF, which is
  // not valid UTF-8, still becomes %FF.
  for (const Case& c :
       {Case{"", ""}, Case{"Cell_A-1.nwm~", "Cell_A-1.nwm~"}, Case{"Cell A", "Cell%20A"}, Case{"100%", "100%25"},
        Case{"a#b&c=d?e", "a%23b%26c%3Dd%3Fe"}, Case{"file:///tmp/x", "file%3A%2F%2F%2Ftmp%2Fx"},
        Case{"l1\r\nl2", "l1%0D%0Al2"}, Case{"+;,/@", "%2B%3B%2C%2F%40"}, Case{"Zelle \xC3\xA4", "Zelle%20%C3%A4"},
        Case{"\xFF", "%FF"}})
    EXPECT_EQ(rSchemeHandler::PercentEncode(c.text).Str(), c.encoded) << c.text;
}
