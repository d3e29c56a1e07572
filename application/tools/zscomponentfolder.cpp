// zscomponentfolder VERSION: prints the folder the program's catalogue lives
// in for that version (its local path, with no line end), as the program
// reads the user's settings: scripts/install-starter asks it so that the
// starter catalogue lands where the catalogue looks. A value the program
// refuses (rComponentFolder) is named on stderr, and the default folder the
// program uses instead is printed.
#include <cstdio>
#include <cstring>

#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "startup/rcomponentfolder.h"

int main(int argc, char** argv) {
  if (argc != 2 || !*argv[1]) {
    std::fprintf(stderr, "usage: zscomponentfolder VERSION\n");
    return 2;
  }
  rString refusal;
  const rString path = rComponentFolder(argv[1], &refusal).GetLocalPath();
  if (!refusal.IsEmpty()) std::fprintf(stderr, "zscomponentfolder: %s\n", refusal.c_str());
  if (path.IsEmpty()) return 1;
  return std::fwrite(path.c_str(), 1, std::strlen(path.c_str()), stdout) == std::strlen(path.c_str()) &&
                 std::fflush(stdout) == 0
             ? 0
             : 1;
}
