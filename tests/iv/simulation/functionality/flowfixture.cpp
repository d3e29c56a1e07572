/*
 * Builds component text for the tests: a box part written to a file, and a conveyor returned as a
 * string with the caller's behaviours spliced in.
 */
#include "flowfixture.h"

#include <cstdio>

namespace flowfx {

std::string WriteTemplate(const zstest::TempDir& dir, const char* name, double length) {
  const std::string path = dir / name;
  char text[512];
  std::snprintf(text, sizeof text,
                "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Box\"\nId 1\nNodeClass\n{\nId 1\n"
                "Feature \"rPrimitiveBoxFeature\" { Name \"Shape\" Length \"%g\" Width \"50\" Height \"50\" }\n}\n}\n",
                length);
  zstest::WriteFile(path, text);
  return path;
}

std::string ConveyorText(const std::vector<Place>& frames, const std::string& behaviours) {
  std::string text = "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Conveyor\"\nId 1\nNodeClass\n{\nId 1\n"
                     "Feature \"rTransformFeature\" { Name \"Root\" Transform \"Tx(0)\"\n";
  for (size_t i = 0; i < frames.size(); ++i) {
    char line[256];
    // Frames are numbered from zero by position, so a second place at (100, 0) becomes T1 with
    // "Tx(100).Ty(0)" holding F1.
    std::snprintf(line, sizeof line,
                  "  Feature \"rTransformFeature\" { Name \"T%zu\" Transform \"Tx(%g).Ty(%g)\" "
                  "Feature \"rFrameFeature\" { Name \"F%zu\" Frame \"F%zu\" } }\n",
                  i, frames[i].x, frames[i].y, i, i);
    text += line;
  }
  // The two braces close Root and NodeClass, so the behaviours land directly inside the node,
  // which the last brace closes.
  text += "}\n}\n" + behaviours + "}\n";
  return text;
}

}  // namespace flowfx
