// Memory marks: what is allocated after a mark shows as unfreed until it is
// freed, and the dump says whether a mark is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "foundation/rmemdebug.h"
#include "foundation/rmodule.h"

TEST(rMemDebug, CountsWhatIsAllocatedAfterTheMarkUntilItIsFreed) {
  constexpr long long kBlock = 8ll << 20;
  // Other threads of the test process allocate too: the figures are checked
  // with a margin far below the block.
  constexpr long long kMargin = 1ll << 20;
  rMemDebug::SetMark();
  ASSERT_TRUE(rMemDebug::HasMark());
  char* block = static_cast<char*>(std::malloc(std::size_t(kBlock)));
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, std::size_t(kBlock));
  EXPECT_GT(rMemDebug::UnfreedSinceMark(), kBlock - kMargin);
  const rString dump = rMemDebug::DumpUnfreed();
  EXPECT_TRUE(dump.StartsWith("Unfreed since mark: ")) << dump.c_str();
  std::free(block);
  EXPECT_LT(rMemDebug::UnfreedSinceMark(), kMargin);

  rMemDebug::ResetMark();
  EXPECT_FALSE(rMemDebug::HasMark());
  EXPECT_EQ(rMemDebug::UnfreedSinceMark(), 0);
  EXPECT_TRUE(rMemDebug::DumpUnfreed().StartsWith("No memory mark set (in use: ")) << rMemDebug::DumpUnfreed().c_str();
  EXPECT_GT(rMemDebug::BytesInUse(), 0u);
}

TEST(rModule, TypesAreNamedAndEnabledByTheirCreator) {
  EXPECT_EQ(rModule::TypeName(9), "Layout Reader");
  EXPECT_EQ(rModule::TypeName(13), "Behaviour");
  EXPECT_EQ(rModule::TypeName(0), "Type 0");
  EXPECT_EQ(rModule::TypeName(-1), "");
  EXPECT_EQ(rModule::TypeName(rModule::TypeCount), "");
  rModule::Creator saved = rModule::TypeMap[3];
  rModule::TypeMap[3] = [](rModPackage*, bool, const void*) -> rModule* { return nullptr; };
  EXPECT_TRUE(rModule::IsTypeEnabled(3));
  rModule::TypeMap[3] = nullptr;
  EXPECT_FALSE(rModule::IsTypeEnabled(3));
  rModule::TypeMap[3] = saved;
  EXPECT_FALSE(rModule::IsTypeEnabled(rModule::TypeCount));
}
