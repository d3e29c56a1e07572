#pragma once
// rNexcodeExport: writes a robot program as a Nexcode controller program
// pair: "<name>.dat" (declarations) and "<name>.src" (code), side by side,
// every line ended by CR LF. It is the export behind the teach window's
// "Export to Nexcode"; the window chooses the file and shows the report.
//
// Frame of the pair (what each statement writes: rnexcodewriter.h):
//
//   data file                          source file
//   "&ACCESS RVP", "&REL 5",           the same four head lines,
//   "&PARAM TEMPLATE = <data template  "DEF <NAME>( )" (upper case),
//   without extension>",              the source template block,
//   "&PARAM EDITMASK = *",             "; Layout : <path>" (or <Untitled>),
//   "DEFDAT  <name>" (lower case),     "; Robot : <component>",
//   the data template block,           one "; <base> = {x ..}" per base, then
//   the declarations of every motion   per tool, the main routine's
//   (main routine, then subroutines),  statements and "END", then per
//   "ENDDAT"                           subroutine an empty line,
//                                      "DEF <name>()", statements, "END"
//
// Template blocks: the template file read as lines, blank lines dropped,
// the first and the last remaining line (the template's own head and end)
// skipped, every other line written trimmed. A template file that does not
// exist gives the built-in block (the basic and user folds; the folds of the
// optional technology packages are left out). The template files are
// "vorgabe.dat" and "vorgabe.src" in the folder that the environment key
// "Moxel.NexcodeTemplate" names (an address; folder and file name are joined
// as a path), else the defaults below.
//
// Base and tool comments: every base (tool) that a motion's chain uses,
// once, in name order; its matrix is the robot's list entry of that name
// (the identity for a name not in the list); its label is BASE_DATA[i]
// (TOOL_DATA[i]) when the name stands at place i <= 16 of the list, else
// the name.
//
// Refusals: the file's base name and every routine name that is written as
// code (subroutine heads, calls) must be a controller identifier (a letter
// or "_", then letters, digits and "_"); otherwise nothing is written and
// the report names them. A target that exists and is no regular file, or a
// template that exists but cannot be read, is refused the same way.
//
// Files: both texts are made in memory first, then each file is replaced as
// a whole (rReplaceFile): the source inside the data file's replacement, so
// that a source file that cannot be written leaves the data file as it was
// (and a data file that did not exist is not left behind, empty or not).
// An exception never leaves Export; it becomes the report.
//
// GUI thread (it reads the program, its controller and the environment).
#include "foundation/rstring.h"
#include "foundation/ruri.h"

class rCommandManager;
class rSimController;
class rStream;
class rWexExecutor;
class rWexProgram;

// Where the template files are.
struct rNexcodeTemplates {
  static const char* const DefaultData;    // "C:\NEX\ROBOTER\TEMPLATE\vorgabe.dat"
  static const char* const DefaultSource;  // "C:\NEX\ROBOTER\TEMPLATE\vorgabe.src"
  static const char* const FolderKey;      // "Moxel.NexcodeTemplate"

  // "vorgabe.dat" and "vorgabe.src" joined to folder as a path (one "/"
  // between them whether or not folder ends with a separator).
  static rNexcodeTemplates InFolder(const rString& folder);
  // InFolder of the local path of the address stored under FolderKey; the
  // defaults when the key is not set or names no local folder.
  static rNexcodeTemplates FromEnvironment();

  rString data = DefaultData;
  rString source = DefaultSource;
};

class rNexcodeExport {
 public:
  // What an export did.
  struct Report {
    bool ok = false;
    // Localised: what was written, or why nothing was.
    rString message;
    rString dataPath, sourcePath;
    int points = 0;
  };

  rNexcodeExport() = default;
  // The program of executor, its controller, its component's name and,
  // when manager (may be null) holds a world selection, the layout's
  // address; templates from the environment.
  rNexcodeExport(rWexExecutor* executor, rCommandManager* manager);

  // Writes the pair for the chosen file path (its extension is replaced by
  // ".dat" and ".src"). Never throws.
  Report Export(const rString& path);

  // The two texts for a pair whose file base name is baseName, into any two
  // streams (their number notation is set to General6). Throws rException
  // with a localised text for a refused name or an unreadable template.
  void Write(const rString& baseName, rStream& data, rStream& source);

  // The refused names as one localised text; empty when every name is fine.
  rString RefusedNames(const rString& baseName) const;

  // --- what is exported (set by the constructor or by the caller) ---
  rWexProgram* program = nullptr;
  // A robot controller gives base and tool numbers and comments; any other
  // (or none) leaves them 0 and uncommented.
  rSimController* controller = nullptr;
  // The robot comment is written only with a robot.
  bool hasRobot = false;
  rString robotName;
  // The layout comment is written only with a world; an empty address is
  // an unsaved layout.
  bool hasWorld = false;
  rUri layout;
  rNexcodeTemplates templates;

  // The record counters of PTP and LIN motions: both 1 at the start of each
  // Write; they keep their last values afterwards.
  int ptpRecord = 1;
  int linRecord = 1;
  // Points written by the last Write.
  int points = 0;
};
