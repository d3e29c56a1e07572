/*
 * Carries the window's requests to the controller and turns the answers into values the window can
 * use. Bases, tools and positions pass through the rNexLink methods, which convert between
 * matrices and six-number values and reduce result codes to true or false; rNex1ConnectionLink
 * hands the calls beneath them to a connection. The text readings share one step that cuts out the
 * value after " = ". Separate from the link, two functions supply the configuration table and
 * choose a reachable row, and a folder walk lists program data files from disk.
 */
#include "nex/rnexlink.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/nex/rnex1connection.h"
#include "simulation/nex/rtavclient.h"

rNexLink::~rNexLink() = default;

// Used by links that bring no report of their own; without a message context nothing is shown.
void rNexLink::ReportStartStopped() {
  if (rMessageContext* messages = rMessageContext::Get())
    messages->AddWarning(rxlt("NEX Controller: the simulation was stopped, the controller's program state is not "
                              "known yet"));
}

bool rNexLink::GetBase(int number, rMatrix& m) {
  double v[6] = {};
  // The conversion runs only after result code 0, so a failed call leaves m as it was.
  return GetBaseValue(number, v) == 0 && rNexFrameValueToMatrix(v, m);
}

bool rNexLink::GetTool(int number, rMatrix& m) {
  double v[6] = {};
  return GetToolValue(number, v) == 0 && rNexFrameValueToMatrix(v, m);
}

bool rNexLink::SetBase(int number, const rMatrix& m) {
  double v[6];
  rNexMatrixToFrameValue(m, v);
  // Any code but 0 counts as refused and the code itself is dropped here; a caller that needs it
  // must use SetBaseValue.
  return SetBaseValue(number, v) == 0;
}

bool rNexLink::SetTool(int number, const rMatrix& m) {
  double v[6];
  rNexMatrixToFrameValue(m, v);
  return SetToolValue(number, v) == 0;
}

bool rNexLink::ReadPosition(const rString& module, const rString& variable, rMatrix& m, bool& e6pos) {
  NexPosition p;
  // On failure neither m nor e6pos is set, so the caller must test the result first.
  if (ReadPositionRecord(module.c_str(), variable.c_str(), &p) != 0) return false;
  e6pos = p.type == nex::kPositionE6;
  // A record with values that are no numbers is read, but not placed.
  if (e6pos && !rNexPositionToMatrix(p, m)) e6pos = false;
  // True says only that the record was read; m holds its position only when e6pos is true as well.
  return true;
}

bool rNexPositionToMatrix(const NexPosition& position, rMatrix& m) {
  const double v[6] = {position.axes[0].value, position.axes[1].value, position.axes[2].value,
                       position.axes[3].value, position.axes[4].value, position.axes[5].value};
  return rNexFrameValueToMatrix(v, m);
}

// Writes the first six axis values only. The type and the rest of the record stay as they were, so
// the caller must fill them for a new record.
void rNexMatrixToPosition(const rMatrix& m, NexPosition& position) {
  double v[6];
  rNexMatrixToFrameValue(m, v);
  for (int i = 0; i < 6; ++i) position.axes[i].value = v[i];
}

// --- the connection's link ---------------------------------------------------------

namespace {

// The connection bounds its calls and its connect itself (the short
// budgets of rNex1Connection), whoever connects it.
class rNex1ConnectionLink final : public rNexLink {
 public:
  explicit rNex1ConnectionLink(rNex1Connection* c) : c_(c) {}

  bool IsConnected() override { return c_->IsConnected(); }
  bool IsReceiving() override { return c_->IsReceiving(); }
  bool WasDropped() override { return c_->WasDropped(); }
  void Connect() override { c_->Connect(); }
  void Disconnect() override { c_->Disconnect(); }
  rString GetHost() override { return c_->LocalIpVar().GetValue(); }
  rString GetProgramRoot() override { return c_->GetProgramRoot(); }
  rString GetProgramPath() override { return c_->GetProgramPath(); }
  rSimRobotController* GetController() override { return c_->GetController(); }
  void SetForwarding(bool on) override { c_->SetForwarding(on); }
  // The connection's own report names the component.
  void ReportStartStopped() override { c_->ReportStartStopped(); }
  int PollProgramState() override { return c_->PollProgramState(); }
  double GetCycleTime() override { return c_->GetCycleTime(); }
  void ResetCycleTime() override { c_->ResetCycleTime(); }
  rString GetProgramName() override { return c_->GetProgramName(); }
  rString GetProgramMode() override { return c_->GetProgramMode(); }
  int GetClientStatus() override { return c_->GetClientStatus(); }
  rString GetLastMessage() override { return c_->GetLastMessage(); }
  int ReadVariable(const char* scope, const char* name, rString& value) override {
    return c_->ReadVariable(scope, name, value);
  }
  int WriteVariable(const char* scope, const char* name, const char* value) override {
    return c_->WriteVariable(scope, name, value);
  }
  int ReadPositionRecord(const char* module, const char* name, NexPosition* p) override {
    return c_->ReadPosition(module, name, p);
  }
  int WritePositionRecord(const char* module, const char* name, const NexPosition* p) override {
    return c_->WritePosition(module, name, p);
  }
  int GetBaseValue(int n, double f[6]) override { return c_->GetBase(n, f); }
  int SetBaseValue(int n, const double f[6]) override { return c_->SetBase(n, f); }
  int GetToolValue(int n, double f[6]) override { return c_->GetTool(n, f); }
  int SetToolValue(int n, const double f[6]) override { return c_->SetTool(n, f); }
  int GetCurrentTool(double f[6]) override { return c_->GetCurrentTool(f); }
  int GetCurrentBase(double f[6]) override { return c_->GetCurrentBase(f); }
  int MovePtp(const NexPosition* p) override { return c_->MovePtp(p); }
  int MoveLin(const NexPosition* p) override { return c_->MoveLin(p); }
  int MoveHome() override { return c_->MoveHome(); }
  int Procedure14() override { return c_->Procedure14(); }
  int Procedure16() override { return c_->Procedure16(); }
  int Procedure17() override { return c_->Procedure17(); }

 private:
  rNex1Connection* c_;
};

// Place of text in a ':'-separated list, -1 when absent.
int NexPlaceIn(const rString& text, const char* list) {
  if (text.IsEmpty()) return -1;
  // Taking 1 off turns a count from 1, with 0 for absent, into a place from 0: "T2" in
  // "T1:T2:EX:AUT" gives 1.
  return text.KeyIndex(list) - 1;
}

}  // namespace

// A null connection gives a null link, so the caller must test the result.
std::unique_ptr<rNexLink> rNewConnectionLink(rNex1Connection* connection) {
  return connection ? std::make_unique<rNex1ConnectionLink>(connection) : nullptr;
}

// --- readings ----------------------------------------------------------------------

bool rNexAssignedValue(const rString& answer, rString& value) {
  const int at = answer.Pos(" = ");
  if (at < 0) return false;
  // Skips the three characters of " = ", so "$OV_PRO = 75" leaves "75". A second " = " would stay
  // in the value.
  rString rest = answer.Substring(at + 3);
  rest.Trim();
  if (rest.IsEmpty()) return false;
  // Set only here, so value keeps its old content whenever the answer is false.
  value = rest;
  return true;
}

bool rNexOverrideOf(const rString& answer, int& percent) {
  rString value;
  if (!rNexAssignedValue(answer, value)) return false;
  int n = 0;
  const char* first = value.c_str();
  const char* last = first + value.Length();
  // The number the value starts with; what follows it is not the override's.
  const auto [end, ec] = std::from_chars(first, last, n);
  // from_chars skips no leading blanks, so it relies on the trimmed value. "75 %" gives 75 and
  // "-5" gives -5; a number too large for int fails through ec and leaves percent untouched.
  if (ec != std::errc() || end == first) return false;
  percent = n;
  return true;
}

int rNexModeIndexOf(const rString& answer) {
  rString value;
  // Both the " = " and the "#" are required here: "$MODE_OP = #EX" is cut to "EX" and gives 2,
  // while a bare "#EX" gives -1.
  if (!rNexAssignedValue(answer, value) || !value.StartsWith("#")) return -1;
  return NexPlaceIn(value.Substring(1), "T1:T2:EX:AUT");
}

int rNexProgramModeIndexOf(const rString& mode) {
  rString value = mode;
  // An assignment is cut to its value, and text without one is used whole, so "GO" gives 0 and
  // "#MSTEP" gives 1.
  if (rString assigned; rNexAssignedValue(mode, assigned)) value = assigned;
  value.Trim();
  if (value.StartsWith("#")) value = value.Substring(1);
  return NexPlaceIn(value, "GO:MSTEP:ISTEP");
}

// --- configurations -----------------------------------------------------------------

std::vector<rNexConfigurationRow> rNexConfigurationTable() {
  // The text is S in binary, so "110" goes with 6. The order matters because
  // rNexNearestReachableRow measures by row index: between two rows, a difference in the first
  // digit adds 1 to the XOR, in the middle digit 2 and in the last 4. Another order would change
  // which configuration is chosen.
  return {{"010", 2}, {"110", 6}, {"000", 0}, {"100", 4}, {"011", 3}, {"111", 7}, {"001", 1}, {"101", 5}};
}

int rNexNearestReachableRow(const std::vector<rNexConfigurationRow>& rows, int s) {
  int r = -1;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].s == s) {
      r = int(i);
      break;
    }
  int best = -1;
  unsigned bestDistance = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].reachable) continue;
    // With the table above, s = 3 is row 4; if only rows 0 and 5 are reachable, their distances
    // are 4 and 1, so row 5 (S 7) wins. The wanted row itself has distance 0. For an unknown s, r
    // converts to all bits set, which makes the highest reachable row the nearest.
    const unsigned distance = unsigned(r) ^ unsigned(i);
    // The test on best lets the first reachable row in; the starting bestDistance of 0 would
    // otherwise beat every row.
    if (best < 0 || distance < bestDistance) {
      best = int(i);
      bestDistance = distance;
    }
  }
  return best;
}

// --- program files ------------------------------------------------------------------

namespace {

struct NexProgramWalk {
  std::filesystem::path root;
  rString program;
  std::vector<rNexProgramFile>* out;
  // The folders walked, by device and inode.
  std::set<std::pair<dev_t, ino_t>> walked;

  // False when folder was walked already (or cannot be told).
  bool FirstVisit(const std::filesystem::path& folder) {
    struct stat st {};
    // stat follows links, so a link and the folder it leads to give the same device and inode. A
    // folder that cannot be queried is skipped.
    if (::stat(folder.c_str(), &st) != 0) return false;
    return walked.emplace(st.st_dev, st.st_ino).second;
  }

  void Walk(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    if (!FirstVisit(folder)) return;
    std::error_code ec;
    std::vector<fs::path> folders, files;
    // The iterator ends with this loop, so no directory stays open during the recursion. An error
    // in opening or advancing ends the loop, and what was gathered until then is still used.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      // Links are taken as what they lead to. A folder is walked once
      // however many roads lead to it: a link to a parent folder would
      // otherwise give a sub-folder at every depth, and two links to the
      // next folder at each level twice the walk per level.
      const fs::file_status status = it->status(ec);
      // The loop's increment still runs and clears ec when it succeeds, so one unreadable entry is
      // dropped without ending the listing.
      if (ec) continue;
      if (fs::is_directory(status)) folders.push_back(it->path());
      else if (fs::is_regular_file(status)) files.push_back(it->path());
    }
    // Directory order is unspecified. Sorting fixes the order of the list and also which path
    // names a folder that several roads lead to.
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    for (const fs::path& f : folders) Walk(f);
    for (const fs::path& f : files) {
      const std::string name = f.filename().string();
      const auto dot = name.find('.');
      // The extension is everything after the first dot, so "main.DAT" passes and "main.old.dat"
      // does not.
      if (dot == std::string::npos || !rString(name.substr(dot + 1)).EqualsIC("dat")) continue;
      // Worked out from the path text alone, so a linked folder appears under the link's name.
      // "Cell/Main.dat" below root gets the caption "cell/main".
      fs::path relative = f.lexically_relative(root);
      std::string caption = relative.parent_path().empty() ? std::string()
                                                            : relative.parent_path().generic_string() + "/";
      caption += name.substr(0, dot);
      rNexProgramFile file;
      file.caption = rString(caption).Lower();
      // Compares the bare file name, not its path, so equal names in two folders are both current;
      // an empty program marks none.
      file.current = !program.IsEmpty() && rString(name.substr(0, dot)) == program;
      out->push_back(file);
    }
  }
};

}  // namespace

std::vector<rNexProgramFile> rNexListPrograms(const rString& folder, const rString& program) {
  std::vector<rNexProgramFile> out;
  std::error_code ec;
  const std::filesystem::path root(folder.c_str());
  // With ec a missing or unreadable folder does not throw here but gives an empty list.
  if (folder.IsEmpty() || !std::filesystem::is_directory(root, ec)) return out;
  NexProgramWalk walk{root, program, &out};
  walk.Walk(root);
  return out;
}
