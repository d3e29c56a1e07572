// Host names and IPv4 addresses: dotted texts, names, and texts that are
// neither.
#include <gtest/gtest.h>

#include <string>

#include "foundation/rinternet.h"

TEST(Internet, AddressesOfDottedTextsAndNamesInHostOrder) {
  rInternet* net = rInternet::GetGlobal();
  const std::string tooLong(300, 'a');
  struct Case {
    const char* text;
    std::uint32_t address;
  };
  const Case cases[] = {
      {"10.1.2.3", 0x0A010203u},
      {"127.0.0.1", 0x7F000001u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"localhost", 0x7F000001u},
      // Neither addresses nor names: never handed to the resolver.
      {"", 0},
      {"10.1.2.256", 0},
      {"10.1.2", 0},
      {"host name", 0},
      {"host;id", 0},
      {"../etc/hosts", 0},
      {tooLong.c_str(), 0},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.address, net->GetHostByName(k.text)) << k.text;
    // The bounded look-up answers alike when the resolver is in time.
    EXPECT_EQ(k.address, net->GetHostByName(k.text, 30.0)) << k.text;
  }
  EXPECT_EQ(0u, net->GetHostByName(nullptr));
  EXPECT_EQ(0u, net->GetHostByName(nullptr, 30.0));
  // No time at all: a name is not asked for, a dotted text needs no asking.
  EXPECT_EQ(0u, net->GetHostByName("localhost", 0.0));
  EXPECT_EQ(0x7F000001u, net->GetHostByName("127.0.0.1", 0.0));
}

TEST(Internet, AddressTextIsDottedFromTheFirstOctet) {
  EXPECT_EQ(rString("192.168.0.7"), rInternet::AddressText(0xC0A80007u));
  EXPECT_EQ(rString("0.0.0.0"), rInternet::AddressText(0));
  const rString name = rInternet::GetGlobal()->GetHostName();
  EXPECT_FALSE(name.IsEmpty());
}
