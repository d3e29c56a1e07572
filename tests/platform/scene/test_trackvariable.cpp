// Track variables: set to their keys' value at a time, copied with their
// keys, and written and read back with them through a variable space.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rstream.h"
#include "scene/rtrackvariable.h"
#include "scene/rvariablespace.h"

namespace {
using I = rInterpolator;

struct Counter {
  int n = 0;
  void On(rVariable*) { ++n; }
};

std::string WriteOf(const rVariableSpace& space) {
  rMemoryStream s;
  EXPECT_TRUE(space.Write(&s));
  return s.GetText();
}
}  // namespace

TEST(TrackVariable, SetTimeStoresTheKeysValue) {
  rTrackVariable v("Lift");
  Counter counter;
  rEventClient c;
  Connect(v.changeEvent, &counter, &Counter::On, &c);

  v.SetValue(42);
  EXPECT_FALSE(v.SetTime(1));  // no keys: the value stays, nothing is told
  EXPECT_EQ(v.GetValue(), 42);
  // The single count comes from SetValue(42). SetTime on a variable without keys returns false and
  // raises no event.
  EXPECT_EQ(counter.n, 1);
  EXPECT_EQ(v.GetStartTime(), 0);
  EXPECT_EQ(v.GetEndTime(), 0);

  // Keys are entered out of time order on purpose. The start and end times of 2 and 6, and the
  // cubic key at index 1 further down, hold only if the variable sorts keys by time.
  v.AddKey(6, 0);
  v.AddKey(2, 10, I::Step);
  v.AddKey(4, 30, I::Cubic);
  EXPECT_EQ(v.GetKeyCount(), 3);
  EXPECT_EQ(v.GetStartTime(), 2);
  EXPECT_EQ(v.GetEndTime(), 6);
  struct Case {
    double t, value;
  };
  // Cubic on [4, 6]: tangents (0-10)/4 and (0-30)/2 (one-sided at the end):
  // 0.5·30 + 0.125·2·(-2.5) + 0.125·2·15 = 18.125 half way.
  const Case cases[] = {{0, 10}, {3, 10}, {4, 30}, {5, 18.125}, {6, 0}, {9, 0}};
  for (const Case& k : cases) {
    // Times 0 and 3 both give 10, and 6 and 9 both give 0, yet each call must add one to the
    // count: with keys present SetTime raises the event even when the value does not change.
    const int before = counter.n;
    EXPECT_TRUE(v.SetTime(k.t));
    EXPECT_NEAR(v.GetValue(), k.value, 1e-12) << "t = " << k.t;
    EXPECT_EQ(v.GetValueAt(k.t), v.GetValue());
    EXPECT_EQ(counter.n, before + 1) << "t = " << k.t;
  }

  // A copy owns its value and keys.
  std::unique_ptr<rVariable> clone(v.Clone());
  auto* copy = dynamic_cast<rTrackVariable*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetTypeName(), "rTrackVariable");
  EXPECT_EQ(copy->GetName(), rString("Lift"));
  // Clearing the original's keys first shows that the copy does not share them.
  v.ClearKeys();
  ASSERT_EQ(copy->GetKeyCount(), 3);
  EXPECT_EQ(copy->GetKeyType(1), I::Cubic);
  EXPECT_TRUE(copy->SetTime(3));
  EXPECT_EQ(copy->GetValue(), 10);
  // This is still the value from SetTime(9). Neither ClearKeys nor moving the copy touches it.
  EXPECT_EQ(v.GetValue(), 0);
}

TEST(TrackVariable, KeysSurviveTheTextForm) {
  rVariableSpace space;
  auto* v = new rTrackVariable("Lift");
  // No key has the value 1.5, so the text must carry the current value apart from the keys.
  v->SetValue(1.5);
  v->AddKey(0.25, -3, I::Step);
  v->AddKey(1, 7.125, I::Cubic);
  v->AddKey(2, 0.1);
  space.Add(v);
  const std::string text = WriteOf(space);
  // Each key is written as time, value and type, so "0.25 -3 1" is the Step key and "1 7.125 3"
  // the Cubic one. The key added without a type is written as 2.
  EXPECT_NE(text.find("Variable \"rTrackVariable\"\n{\nName \"Lift\"\nFlags 60\nGroup 0\nValue 1.5\n"
                      "KeyCount 3\nKeys 0.25 -3 1 1 7.125 3 2 0.1 2 \n}\n"),
            std::string::npos)
      << text;

  // The scene library registers the type, so a space reads it back.
  rVariableSpace back;
  // Read expects the text after the keyword, so "VariableSpace" is cut off first.
  rMemoryStream s(text.substr(std::string("VariableSpace").size()));
  ASSERT_TRUE(back.Read(&s));
  auto* read = dynamic_cast<rTrackVariable*>(back.Find("Lift"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetValue(), 1.5);
  ASSERT_EQ(read->GetKeyCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read->GetKeyTime(i), v->GetKeyTime(i));
    EXPECT_EQ(read->GetKeyValue(i), v->GetKeyValue(i));
    EXPECT_EQ(read->GetKeyType(i), v->GetKeyType(i));
  }
  EXPECT_EQ(WriteOf(back), text);
}

TEST(TrackVariable, MalformedKeysFailTheRead) {
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"negative count", "KeyCount -1\n}\n}\n"},
      {"huge count", "KeyCount 2000000000\n}\n}\n"},
      {"not a count", "KeyCount x\n}\n}\n"},
      {"not a number", "KeyCount 2\nKeys 0 1 2 x 1 2\n}\n}\n"},
      {"cut off", "KeyCount 2\nKeys 0 1 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rVariableSpace space;
    // The prefix is well formed, so a failure comes from the key lines of the case. "cut off"
    // announces two keys but ends after one.
    rMemoryStream s(std::string(" {\nVariable \"rTrackVariable\"\n{\nName \"T\"\n") + c.text);
    EXPECT_FALSE(space.Read(&s));
  }

  // A type outside 1..3 reads as linear; a new count replaces older keys.
  rVariableSpace space;
  rMemoryStream s(" {\nVariable \"rTrackVariable\"\n{\nName \"T\"\nKeyCount 1\nKeys 5 5 1 \n"
                  "KeyCount 2\nKeys 0 0 9 2 10 1 \n}\n}\n");
  ASSERT_TRUE(space.Read(&s));
  auto* t = dynamic_cast<rTrackVariable*>(space.Find("T"));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetKeyCount(), 2);
  EXPECT_EQ(t->GetKeyType(0), I::Linear);
  EXPECT_EQ(t->GetKeyType(1), I::Step);
  // Halfway between (0, 0) and (2, 10) a linear key gives 5, whereas a step would give 0.
  EXPECT_NEAR(t->GetValueAt(1), 5, 1e-12);
}
