// Component files that fail to load through the load command: the failure
// names the file and the nodes it was read in, says why a library did not
// load, and leaves the world, its layout address and the classes as they
// were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../factoryfixture.h"
#include "../layoutfixture.h"
#include "../nodefixture.h"
#include "simulation/resource/rsimresourceclassmanager.h"
#include "testsupport.h"

namespace {

// Each entry of starts is compared as a prefix, so it can leave out the variable end of a line,
// such as a library path.
struct Case {
  const char* name;
  std::string file;                 // the component file's text after its signature
  std::vector<std::string> starts;  // the failure's lines below the file's, each by its start
};

// Adds nothing to the plug-in fixture; it gives the suite its own name and provides OutsideCopy
// and PluginFile to the test.
class LoadFailures : public factoryfx::Plugins {};

TEST_F(LoadFailures, AFailedComponentNamesFileAndNodesAndLeavesTheWorldAsItWas) {
  const std::string outsideNode = OutsideCopy("librSampleNode.so");
  const std::string outsideLogic = OutsideCopy("libuserlogic.so");
  // The path lies in the plug-in folder but names no file, so the load gets past the folder check
  // and fails with "no such library file" instead.
  const std::string missingLogic = PluginFile("libuserlogic.so") + ".gone";
  const std::string untrusted = "Dll loading error: not a library inside a trusted plug-in folder: ";
  // Wraps a body in a component named Feeder, whose name is read before the body. That is why the
  // failures inside it can report "Feeder (rSimResource)".
  auto feeder = [](const std::string& body) {
    return "Node \"rSimResource\"\n{\nName \"Feeder\"\n" + body + "\n}\n";
  };
  const std::string node = "Reading node: Feeder (rSimResource)";
  // Lines run from the outermost node to the cause. The long name shows the cut: 200 characters
  // come back as 80 followed by "...". A bare library name that exists nowhere gives the same last
  // line as a copy outside the plug-in folders.
  const Case cases[] = {
      {"keyframer", feeder("Functionality \"rVariableKeyframer\"\n{\nKeyframes x\n}"),
       {node, "Error while parsering token 'Keyframes'"}},
      {"signal_map_fields", feeder("Functionality \"rSimBoolSignalMap\"\n{\nFields x\n}"),
       {node, "Error while parsering token 'Fields'"}},
      {"unknown_port", feeder("Functionality \"rSimContainer\"\n{\nConnection \"Sideways\" { }\n}"),
       {node, "Error while parsering token 'Connection'"}},
      // Each nested node adds its level; a node not named yet is named by its class.
      {"nested", feeder("Node \"rSimGroup\" {\nName \"Frame\"\nNode \"rSimResource\" {\n"
                        "Functionality \"rVariableKeyframer\" { Keyframes x }\nName \"Late\"\n}\n}"),
       {node, "Reading node: Frame (rSimGroup)", "Reading node: rSimResource",
        "Error while parsering token 'Keyframes'"}},
      // A name from the file is cut short.
      {"long_name",
       "Node \"rSimResource\" {\nName \"" + std::string(200, 'x') +
           "\"\nFunctionality \"rVariableKeyframer\" { Keyframes x }\n}\n",
       {"Reading node: " + std::string(80, 'x') + "... (rSimResource)", "Error while parsering token 'Keyframes'"}},
      {"refused_class", feeder("Node \"" + outsideNode + "\" { Name \"Evil\" }"),
       {node, "Failed to create node: " + outsideNode, untrusted + outsideNode}},
      {"missing_class", feeder("Node \"librNoSuchNode.so\" { }"),
       {node, "Failed to create node: librNoSuchNode.so", untrusted + "librNoSuchNode.so"}},
      {"refused_top_class", "Node \"" + outsideNode + "\"\n{\nName \"Evil\"\n}\n",
       {"Failed to create node: " + outsideNode, untrusted + outsideNode}},
      {"refused_attribute", feeder("NodeClass {\nSimAttribute \"" + outsideNode + "\" { }\n}"),
       {node, "Error reading class", "Reading node class", "Failed to create or load attribute '" + outsideNode + "'",
        untrusted + outsideNode}},
      {"refused_logic", feeder("Functionality \"rSimLogic\" \"" + outsideLogic + "\" { Id 1 }"),
       {node, "Error loading logic DLL: " + outsideLogic + ": Unable to find current version: 2.4", untrusted}},
      {"missing_logic", feeder("Functionality \"rSimLogic\" \"" + missingLogic + "\" { Id 1 }"),
       {node, "Error loading logic DLL: " + missingLogic + ": Unable to find current version: 2.4",
        "Dll loading error: no such library file: "}},
  };

  zstest::TempDir dir;
  layoutfx::Desk desk;
  const std::string cell = "file://" + zstest::SamplePath("cell.nwm");
  // A good layout is loaded first, so the world, its address and the class list have contents that
  // a failed load could damage. Without it the comparisons below would say little.
  ASSERT_TRUE(desk.Load(cell)) << desk.lastError;
  // Taken once before the loop: every case is compared with this state, so leftovers from one
  // failure would also show up in later cases.
  const std::string before = desk.LayoutText();
  const int top = desk.TopCount();
  const int classes = rSimResourceClassManager::GetGlobal()->GetClassList().Count();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / (std::string(c.name) + ".rsc");
    // The signature line is added here, so the case texts start with the node itself.
    zstest::WriteFile(file, "#!COMPONENT\n" + c.file);
    EXPECT_FALSE(desk.Load("file://" + file));

    std::vector<std::string> lines = nodefx::Lines(desk.lastError);
    // Guards the indexing below: one line for the file plus one for each expected start. Further
    // lines are allowed. A failure here ends the whole test, so the remaining cases do not run.
    ASSERT_GE(lines.size(), c.starts.size() + 1) << desk.lastError;
    EXPECT_EQ(lines[0], "Reading layout from file: " + file);
    // rfind with position 0 can match only at the beginning of the line, which makes it a
    // starts-with test.
    for (std::size_t i = 0; i < c.starts.size(); ++i)
      EXPECT_EQ(lines[i + 1].rfind(c.starts[i], 0), 0u) << "line " << i + 1 << " of:\n" << desk.lastError;

    // The full text would reveal a half-read component left in the world, the count an extra
    // top-level node, and the class count below a class registered before the failure.
    EXPECT_EQ(desk.LayoutText(), before);
    EXPECT_EQ(desk.TopCount(), top);
    EXPECT_EQ(desk.worldSelection.GetLayoutUri().GetValue().GetString(), rString(cell))
        << "a failed component never becomes the layout's address";
    EXPECT_EQ(rSimResourceClassManager::GetGlobal()->GetClassList().Count(), classes);
  }
}

}  // namespace
