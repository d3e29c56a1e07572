// The wire records of the controller link against bytes written by hand:
// the sizes a controller expects, texts as counted ints with their zero,
// and counts from a peer that take only as much memory as their bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "simulation/nex/rnexxdr.h"

namespace {

using NexBytes = std::vector<std::uint8_t>;

// Builds big-endian words and doubles as the wire carries them.
struct NexWire {
  NexBytes b;
  NexWire& U(std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
    return *this;
  }
  NexWire& D(double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int s = 56; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
    return *this;
  }
  NexWire& Text(const char* t) {  // counted ints with the terminating zero
    U(std::uint32_t(std::strlen(t) + 1));
    for (const char* p = t; *p; ++p) U(std::uint8_t(*p));
    return U(0);
  }
};

TEST(NexXdr, FrameIs48BytesOfDoublesInOrder) {
  NexFrameData f{1.0, 2.0, 3.0, -4.5, 0.25, 1e10};
  NexBytes want = NexWire().D(1.0).D(2.0).D(3.0).D(-4.5).D(0.25).D(1e10).b;
  ASSERT_EQ(48u, want.size());
  EXPECT_EQ(want, NexEncode(XdrNexFrameData, f));
  // Spot-check the double encoding itself: 1.0 is 3F F0 00 ...
  EXPECT_EQ(0x3F, want[0]);
  EXPECT_EQ(0xF0, want[1]);
}

TEST(NexXdr, PositionIs164BytesWithAxisAndCodedValues) {
  NexPosition p;
  p.type = nex::kPositionE6;
  for (int i = 0; i < nex::kAxisCount; ++i) p.axes[i] = {double(i) + 0.5, std::uint8_t(i < 6 ? 4 : 3)};
  p.s = {6, 1};
  p.t = {-2, 2};
  NexWire w;
  w.U(4);
  for (int i = 0; i < nex::kAxisCount; ++i) w.D(double(i) + 0.5).U(i < 6 ? 4 : 3);  // 12 bytes each
  w.U(6).U(1).U(std::uint32_t(-2)).U(2);                                           // 8 bytes each
  ASSERT_EQ(164u, w.b.size());
  NexBytes got = NexEncode(XdrNexPosition, p);
  EXPECT_EQ(w.b, got);

  NexPosition back;
  ASSERT_TRUE(NexDecode(XdrNexPosition, got, back));
  EXPECT_EQ(4, back.type);
  EXPECT_EQ(11.5, back.axes[11].value);
  EXPECT_EQ(3, back.axes[11].state);
  EXPECT_EQ(-2, back.t.value);
  EXPECT_EQ(2, back.t.state);
}

TEST(NexXdr, TextsTravelAsCountedIntsWithTheirZero) {
  struct Case {
    const char* text;
    NexBytes wire;
  };
  const Case cases[] = {
      {"", NexWire().U(1).U(0).b},
      {"A", NexWire().U(2).U('A').U(0).b},
      {"$IOSim_opt", NexWire().Text("$IOSim_opt").b},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    EXPECT_EQ(c.wire, NexEncode(XdrNexText, t)) << c.text;
    std::string back = "junk";
    ASSERT_TRUE(NexDecode(XdrNexText, c.wire, back)) << c.text;
    EXPECT_EQ(c.text, back);
  }
  // The variable record sends an empty scope as one zero.
  NexVariableText v{"", "$IOSim_opt", "True"};
  EXPECT_EQ(NexWire().Text("").Text("$IOSim_opt").Text("True").b, NexEncode(XdrNexVariableText, v));
}

TEST(NexXdr, ReceivedTextsEndAtTheirFirstZero) {
  std::string t;
  ASSERT_TRUE(NexDecode(XdrNexText, NexWire().U(4).U('o').U(0).U('x').U(0).b, t));
  EXPECT_EQ("o", t);
  // A controller text without its zero is still taken whole.
  ASSERT_TRUE(NexDecode(XdrNexText, NexWire().U(2).U('o').U('k').b, t));
  EXPECT_EQ("ok", t);
  NexStatusReply r;
  ASSERT_TRUE(NexDecode(XdrNexStatus, NexWire().U(1).Text("done").b, r));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("done", r.message);
}

TEST(NexXdr, RegistrationIsAPaddedXdrString) {
  std::string a = "127.0.0.1";  // 9 bytes, padded to 12
  NexBytes want = NexWire().U(9).b;
  for (char c : a) want.push_back(std::uint8_t(c));
  want.insert(want.end(), 3, 0);
  EXPECT_EQ(want, NexEncode(XdrNexString, a));
  std::string back;
  ASSERT_TRUE(NexDecode(XdrNexString, want, back));
  EXPECT_EQ(a, back);
}

TEST(NexXdr, StateRecordDecodesArraysAsTheyArrive) {
  NexWire w;
  w.U(nex::MaskJoints | nex::MaskOutputs).D(12.5);
  w.U(2).D(0.5).D(-1.0);          // joints
  w.U(0).U(0).U(6);               // frame1, frame2 empty; frame3 six values
  for (int i = 0; i < 6; ++i) w.D(i);
  w.U(0);                         // words1
  w.U(nex::kOutputWords);
  for (int i = 0; i < nex::kOutputWords; ++i) w.U(i == 3 ? 1u : 0u);
  NexStateRecord r;
  ASSERT_TRUE(NexDecode(XdrNexStateRecord, w.b, r));
  EXPECT_EQ(5u, r.mask);
  EXPECT_EQ(12.5, r.time);
  EXPECT_EQ((std::vector<double>{0.5, -1.0}), r.joints);
  EXPECT_TRUE(r.frame1.empty());
  EXPECT_EQ(6u, r.frame3.size());
  ASSERT_EQ(std::size_t(nex::kOutputWords), r.outputs.size());
  EXPECT_EQ(1, r.outputs[3]);
  // What the peer encodes decodes to the same bytes again.
  EXPECT_EQ(w.b, NexEncode(XdrNexStateRecord, r));
}

TEST(NexXdr, CountsThatOutrunTheirBytesAreRefused) {
  std::string t;
  NexStateRecord r;
  EXPECT_FALSE(NexDecode(XdrNexText, NexWire().U(0x7FFFFFFF).b, t));
  EXPECT_FALSE(NexDecode(XdrNexString, NexWire().U(0xFFFFFFFF).b, t));
  EXPECT_FALSE(NexDecode(XdrNexString, NexWire().U(9000).U(0x41414141).b, t));
  EXPECT_FALSE(NexDecode(XdrNexStateRecord, NexWire().U(1).D(0).U(1000000000).b, r));
  EXPECT_FALSE(NexDecode(XdrNexStateRecord, NexWire().U(1).D(0).U(3).D(1).b, r));
  EXPECT_FALSE(NexDecode(XdrNexText, NexWire().U(3).U('a').b, t));
}

// Arrays and texts as long as the peer sends them, whatever their length.
TEST(NexXdr, LongArraysAndTextsThatArriveWholeAreTaken) {
  std::string t;
  NexWire text;
  text.U(70001);
  for (int i = 0; i < 70000; ++i) text.U('a' + i % 26);
  text.U(0);
  ASSERT_TRUE(NexDecode(XdrNexText, text.b, t));
  ASSERT_EQ(70000u, t.size());
  EXPECT_EQ('a', t[0]);
  EXPECT_EQ(char('a' + 69999 % 26), t[69999]);

  const std::string opaque(9001, 'q');
  std::string back;
  ASSERT_TRUE(NexDecode(XdrNexString, NexEncode(XdrNexString, opaque), back));
  EXPECT_EQ(opaque, back);

  NexWire state;
  state.U(1).D(0).U(5000);
  for (int i = 0; i < 5000; ++i) state.D(i * 0.5);
  state.U(0).U(0).U(0).U(0).U(0);
  NexStateRecord r;
  ASSERT_TRUE(NexDecode(XdrNexStateRecord, state.b, r));
  ASSERT_EQ(5000u, r.joints.size());
  EXPECT_EQ(4999 * 0.5, r.joints[4999]);
}

}  // namespace
