// Writes the starter catalogue, its map and the system materials below the
// folder given:  makestarter <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "startercatalogue.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makestarter <folder>\n");
    return 2;
  }
  std::vector<std::string> errors;
  const bool ok = starter::Generate(argv[1], errors);
  for (const std::string& e : errors) std::fprintf(stderr, "makestarter: %s\n", e.c_str());
  return ok ? 0 : 1;
}
