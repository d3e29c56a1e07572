// Generated identifiers: the grouped hexadecimal form, and no repeats within
// a thread or between threads started together.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/runiqueid.h"

TEST(UniqueID, IdentifiersHaveTheGroupedFormAndNeverRepeatAcrossThreads) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  std::vector<std::vector<std::string>> drawn(4);
  std::vector<std::thread> threads;
  for (auto& out : drawn)
    threads.emplace_back([&out] {
      for (int i = 0; i < 500; ++i) out.push_back(rUniqueID::Generate().Str());
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  for (const auto& out : drawn)
    for (const std::string& id : out) {
      EXPECT_TRUE(std::regex_match(id, form)) << id;
      EXPECT_TRUE(all.insert(id).second) << "repeated: " << id;
    }
}
