/*
 * Checks that the debug level is one text shared by the whole process, which reads back as last
 * set, with null read back as empty, and that no global file cache exists by default.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/rdebug.h"
#include "foundation/rfilecache.h"

TEST(rDebug, KeepsTheLevelTextSetLast) {
  rDebug::SetDebugLevel("3");
  EXPECT_EQ(rDebug::GetDebugLevel(), "3");
  rDebug::SetDebugLevel(nullptr);
  EXPECT_EQ(rDebug::GetDebugLevel(), "");
  // Readers on other threads always see one whole text.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        rDebug::SetDebugLevel(t % 2 ? "verbose" : "1");
        // Another thread may have set the level in between, so either text is right; a mixture is
        // not.
        rString v = rDebug::GetDebugLevel();
        EXPECT_TRUE(v == "verbose" || v == "1") << v.c_str();
      }
    });
  for (auto& th : threads) th.join();
  rDebug::SetDebugLevel("");
}

TEST(rFileCache, ThereIsNoCacheUntilWebAddressesAreServed) { EXPECT_EQ(rFileCache::GetGlobal(), nullptr); }
