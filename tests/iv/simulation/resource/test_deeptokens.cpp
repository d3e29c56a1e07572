// Component files that nest their blocks far too deeply: each kind of block is
// refused with a text that names the file and the line, nothing crashes, and
// the world stays as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "foundation/rtokenblock.h"
#include "../layoutfixture.h"
#include "testsupport.h"

using ::testing::HasSubstr;
using layoutfx::Desk;
using zstest::SamplePath;

namespace {

std::string Repeat(const std::string& text, int n) {
  std::string all;
  all.reserve(text.size() * std::size_t(n));
  for (int i = 0; i < n; ++i) all += text;
  return all;
}

// Child blocks under every keyword a child may have.
std::string DeepNodes(int n) {
  const char* const keywords[] = {"Node", "Group", "Resource", "Joint"};
  std::string text = "#!COMPONENT\n";
  for (int i = 0; i < n; ++i) text += std::string(keywords[i % 4]) + " \"rSimGroup\"\n{\n";
  return text + Repeat("}\n", n);
}

// Feature blocks inside a node class.
std::string DeepFeatures(int n) {
  return "#!COMPONENT\nNode \"rSimResource\"\n{\nNodeClass\n{\nId 1\n" +
         Repeat("Feature \"rTransformFeature\"\n{\n", n) + Repeat("}\n", n) + "}\n}\n";
}

// The braced section after a key that no class reads.
std::string DeepSection(int n) {
  return "#!COMPONENT\nNode \"rSimGroup\"\n{\nColour\n" + Repeat("{\n", n) + Repeat("}\n", n) + "}\n";
}

// Behaviour blocks inside nested nodes.
std::string DeepBehaviours(int n) {
  return "#!COMPONENT\n" + Repeat("Node \"rSimGroup\"\n{\nFunctionality \"rNote\"\n{\nNote \"}\"\n}\n", n) +
         Repeat("}\n", n);
}

struct DeepFile {
  const char* name;
  std::string (*make)(int);
  const char* error;  // part of the load's error
};
void PrintTo(const DeepFile& f, std::ostream* os) { *os << f.name; }

class DeepTokens : public ::testing::TestWithParam<DeepFile> {};

TEST_P(DeepTokens, AreRefusedNamingFileAndLineAndLeaveTheWorldAsItWas) {
  Desk desk;
  ASSERT_TRUE(desk.Load("file://" + SamplePath("cell.nwm"))) << desk.lastError;
  const std::string before = desk.LayoutText();

  zstest::TempDir dir;
  const std::string path = dir / "deep.rsc";
  zstest::WriteFile(path, GetParam().make(200000));
  EXPECT_FALSE(desk.Load("file://" + path));
  EXPECT_THAT(desk.lastError, HasSubstr(GetParam().error));
  EXPECT_THAT(desk.lastError, HasSubstr("Nesting too deep (more than 256 levels) at file://" + path + ", line "));
  EXPECT_EQ(desk.LayoutText(), before);
}

TEST_P(DeepTokens, ReadUpToTheBound) {
  Desk desk;
  zstest::TempDir dir;
  const std::string path = dir / "deep.rsc";
  // The component's own blocks take a few levels of the bound.
  zstest::WriteFile(path, GetParam().make(rNestingGuard::MaxDepth - 4));
  EXPECT_TRUE(desk.Load("file://" + path)) << desk.lastError;
  EXPECT_EQ(desk.TopCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeepTokens,
                         ::testing::Values(DeepFile{"Nodes", &DeepNodes, "Stream error"},
                                           DeepFile{"Features", &DeepFeatures, "Error reading feature"},
                                           DeepFile{"Section", &DeepSection, "File corrupted"},
                                           DeepFile{"Behaviours", &DeepBehaviours, "Stream error"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
