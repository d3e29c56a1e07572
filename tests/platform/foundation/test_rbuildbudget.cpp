// The one memory budget of an operation: growth counted from what the
// allocator holds, shared by nested scopes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "foundation/rbuildbudget.h"

namespace {

struct LimitGuard {
  explicit LimitGuard(std::int64_t bytes) { rBuildBudget::SetLimit(bytes); }
  ~LimitGuard() { rBuildBudget::SetLimit(0); }
};

std::unique_ptr<char[]> Touched(std::size_t bytes) {
  std::unique_ptr<char[]> block(new char[bytes]);
  std::memset(block.get(), 1, bytes);
  return block;
}

}  // namespace

TEST(rBuildBudget, NestedScopesShareTheOutermostBaseAndCountWhatIsReallyHeld) {
  LimitGuard limit(std::int64_t(48) << 20);
  EXPECT_FALSE(rBuildBudget::Active());
  EXPECT_EQ(rBuildBudget::Used(), 0);
  rBuildBudget::Scope outer;
  auto first = Touched(std::size_t(32) << 20);
  EXPECT_GE(rBuildBudget::Used(), std::int64_t(31) << 20);
  EXPECT_FALSE(rBuildBudget::Exceeded());
  {
    // A nested reader starts from the operation's base, not its own.
    rBuildBudget::Scope inner;
    EXPECT_GE(rBuildBudget::Used(), std::int64_t(31) << 20);
    EXPECT_TRUE(rBuildBudget::Exceeded(std::int64_t(20) << 20));
    auto second = Touched(std::size_t(20) << 20);
    EXPECT_TRUE(rBuildBudget::Exceeded());
  }
  // What was freed is no longer counted.
  EXPECT_FALSE(rBuildBudget::Exceeded());
  EXPECT_TRUE(rBuildBudget::Active());
}

TEST(rBuildBudget, TheLimitIsAtMostAGibibyteAndSaysItsSizeInTheReason) {
  rBuildBudget::SetLimit(0);
  EXPECT_GT(rBuildBudget::Limit(), 0);
  EXPECT_LE(rBuildBudget::Limit(), std::int64_t(1) << 30);
  LimitGuard limit(std::int64_t(5) << 20);
  EXPECT_STREQ(rBuildBudget::Reason().c_str(), "it needs more than 5 MB of memory");
  // A request larger than the whole limit is refused even outside a scope.
  EXPECT_TRUE(rBuildBudget::Exceeded(std::int64_t(6) << 20));
  EXPECT_FALSE(rBuildBudget::Exceeded(std::int64_t(1) << 20));
}
