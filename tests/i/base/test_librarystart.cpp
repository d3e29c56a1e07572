// base_tests reaches the simulation library's types by name only, through
// the variable factory of the scene library, and refers to none of its
// symbols: like every such program it starts the library itself, which also
// keeps a linker that drops unused libraries from leaving it out.
#include <gtest/gtest.h>

#include <memory>

#include "scene/rvariable.h"
#include "simulation/kinetrainit.h"

namespace {

class LibraryStart : public ::testing::Environment {
public:
  void SetUp() override { KinetraInit(); }
};

const ::testing::Environment* const start = ::testing::AddGlobalTestEnvironment(new LibraryStart);

TEST(LibraryStart, StartingAgainChangesNothing) {
  KinetraInit();
  KinetraInit();
  std::unique_ptr<rVariable> v(rVariable::Create("rTVariable<rInt>"));
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->GetTypeName(), "rTVariable<rInt>");
  std::unique_ptr<rVariable> e(rVariable::Create("rExpressionVariable"));
  EXPECT_NE(e, nullptr);
}

}  // namespace
