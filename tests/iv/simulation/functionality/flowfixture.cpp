#include "flowfixture.h"

namespace flowfx {

std::string WriteTemplate(const zstest::TempDir& dir, const char* name) {
  const std::string path = dir / name;
  zstest::WriteFile(path, "#!COMPONENT\nNode \"rSimResource\"\n{\nName \"Box\"\nId 1\n}\n");
  return path;
}

}  // namespace flowfx
