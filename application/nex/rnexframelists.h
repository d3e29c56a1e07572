#pragma once
// The controller window's tables of bases, tools and positions: how they
// are read from the controller, how a program's positions are found in its
// data file, and the synchronisation status of an entry.
//
// The controller is reached only through rNexFrameSource, so the tables
// can be built and checked against any peer (the window points it at its
// connection).
//
// Tables keep their places: a base or tool the controller cannot give stays
// as a placeholder of its number (status "Undefined"), so that transfers by
// place address the right base or tool.
#include <memory>
#include <string>
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "nex/rnexframes.h"

// The controller side of the tables.
class rNexFrameSource {
 public:
  virtual ~rNexFrameSource();
  // Base 1..16 / tool 1..16 as a matrix; false when it cannot be read.
  virtual bool GetBase(int number, rMatrix& m) = 0;
  virtual bool GetTool(int number, rMatrix& m) = 0;
  // The position variable of module; e6pos tells whether the record was
  // an E6POS (only then m is set). False when it cannot be read.
  virtual bool ReadPosition(const rString& module, const rString& variable, rMatrix& m, bool& e6pos) = 0;
  // Writes base 1..16 / tool 1..16; false when the controller refused.
  virtual bool SetBase(int number, const rMatrix& m) = 0;
  virtual bool SetTool(int number, const rMatrix& m) = 0;
};

// A base or tool value of the controller (x, y, z, a, b, c: the position
// and the angles R = a, P = b, W = c in degrees) as a matrix. A value that
// is not finite is refused (false, m untouched): it came from the peer.
bool rNexFrameValueToMatrix(const double value[6], rMatrix& m);
void rNexMatrixToFrameValue(const rMatrix& m, double value[6]);

// Highest base and tool numbers of the controller.
constexpr int kNexBaseCount = 16;
constexpr int kNexToolCount = 16;

struct rNexBaseRow {
  std::unique_ptr<rNexBase> base;
  bool read = false;  // the controller gave it (place 0 is local)
};
struct rNexToolRow {
  std::unique_ptr<rNexTool> tool;
  bool read = false;
};

// Places 0..16: "BASE[0]" made locally with the identity, then bases 1..16
// as the controller gives them; a base it cannot give keeps its place as a
// placeholder at the identity.
std::vector<rNexBaseRow> rNexReadBases(rNexFrameSource& source, rSimResource* owner);
// Places 0..15 for tools 1..16, placeholders likewise.
std::vector<rNexToolRow> rNexReadTools(rNexFrameSource& source, rSimResource* owner);

// Reads the position name of module: first "X" + name, lower-cased, then
// the name lower-cased. Sets the matrix (E6POS only), the module and the
// name unchanged. False when neither can be read.
bool rNexLoadPosition(rNexFrameSource& source, const rString& module, const rString& name, rNexPosition& position);

// One position of a program's data file.
struct rNexDatPosition {
  rString name;
  int baseNumber = 0;
};
// The positions declared by the lines of a data file, with the base each
// FDAT declaration names. A BASE_NO that is no number from 0 to 16 leaves
// its position on base 0 and is reported in warnings; the scan goes on.
std::vector<rNexDatPosition> rNexScanDatLines(const std::vector<std::string>& lines,
                                              std::vector<rString>* warnings = nullptr);
// The data file of a program: root + programPath + program + ".dat", each
// step of the name found in its folder ignoring case (the exact name
// first, else the first case variant in name order; a choice among several
// is reported in warnings). The program name comes from the controller: an
// absolute name or one with a ".." step is refused, as is anything but a
// regular file or a file whose lines would take more than
// kNexDatFileBudget; each refusal is reported in warnings. False without
// lines.
//
// A data file is a text of position declarations, a few kilobytes to a few
// megabytes: what its read holds (each line's string, its heap block and
// its slot in the vector as the vector grows) is kept within a budget of
// its own, so that a file of nothing but line ends, which costs tens of
// bytes a byte, is refused before it takes the memory.
constexpr std::size_t kNexDatFileBudget = std::size_t(64) << 20;
bool rNexReadDatFile(const rString& root, const rString& programPath, const rString& program,
                     std::vector<std::string>& lines, std::vector<rString>* warnings = nullptr);

// The positions of a program: each declaration of its data file read from
// the controller (one the controller does not know adds nothing).
std::vector<std::unique_ptr<rNexPosition>> rNexLoadProgramPositions(rNexFrameSource& source, const rString& module,
                                                                    const std::vector<rNexDatPosition>& declared,
                                                                    rSimResource* owner);

// The status texts of a list row (untranslated).
enum class rNexSyncState { Undefined, Synchronized, Modified };
const char* rNexStatusText(rNexSyncState state);
// Controller copy against the local one; an unread copy is Undefined.
rNexSyncState rNexCompare(bool read, const rMatrix& controller, const rMatrix& local);

// The bases and tools lists of the window: the tables, each listed row's
// tick and status, and the transfers of ticked rows. A moved frame ticks
// its row and shows "Modified" until it is written or read again.
class rNexFrameLists {
 public:
  struct Row {
    rString caption;
    bool ticked = false;
    rNexSyncState state = rNexSyncState::Undefined;
  };

  explicit rNexFrameLists(rNexFrameSource& source) : source_(source) {}

  // Reads the tables again (the rows lose their ticks).
  void ReadBases(rSimResource* owner);
  void ReadTools(rSimResource* owner);
  // Drops the tables and their rows (the frames leave their sets).
  void ClearBases();
  void ClearTools();
  // The status of every row from a fresh read of the controller.
  void Refresh();

  // Rows: bases 1..16 (place 0 is not listed), tools 1..16.
  std::vector<Row>& BaseRows() { return baseRows_; }
  std::vector<Row>& ToolRows() { return toolRows_; }
  rNexBase* Base(int number) const;
  rNexTool* Tool(int number) const;
  // Whether the controller gave that base (0: the local one, always) or
  // tool; one it did not give keeps its place but is not drawn.
  bool BaseRead(int number) const;
  bool ToolRead(int number) const;

  // A frame was moved: its row is ticked and "Modified".
  void FrameModified(rNexFrame* frame);
  // "To NEX" / "From NEX" of the ticked rows; each ends with Refresh.
  // A row the controller never gave and nobody moved is not written: its
  // placeholder would overwrite the controller's value with the identity.
  // Answers how many rows failed.
  int SendTickedBases();
  int LoadTickedBases();
  int SendTickedTools();
  int LoadTickedTools();

 private:
  rNexFrameSource& source_;
  std::vector<rNexBaseRow> bases_;
  std::vector<rNexToolRow> tools_;
  std::vector<Row> baseRows_;
  std::vector<Row> toolRows_;
};
