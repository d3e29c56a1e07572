/*
 * Reads bases, tools and program positions through a rNexFrameSource and compares the local frames
 * with the controller's. For a program, rNexReadDatFile delivers the lines, rNexScanDatLines turns
 * them into names and base numbers, and rNexLoadProgramPositions fetches the values. The lists
 * hold frames and display rows side by side; sending and loading work on ticked rows and end with
 * Refresh, which reads the controller again. Base n is at bases_[n] but its row is at baseRows_[n
 * - 1], because base 0 has no row; tool n is at n - 1 in both.
 */
#include "nex/rnexframelists.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "local/rxlt.h"

namespace {

// What a string of this length really takes: its slot, and beyond the
// short-string room a heap block with the allocator's overhead.
std::size_t NexLineCost(const std::string& line) {
  std::size_t cost = sizeof(std::string);
  // For a capacity of 100: 100 + 1 for the terminator + 16 of overhead is 117, rounded up to the
  // next multiple of 16, which is 128.
  if (line.capacity() > std::string().capacity()) cost += (line.capacity() + 1 + 16 + 15) / 16 * 16;
  return cost;
}
// Two frames that differ by less than this are the same frame.
constexpr double kNexSyncTolerance = 0.01;

void NexWarn(std::vector<rString>* warnings, const rString& text) {
  if (warnings) warnings->push_back(text);
}

std::string NexTrimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The text from start up to the first "=" of the line, trimmed.
std::string NexNameFrom(const std::string& line, std::size_t start) {
  if (start >= line.size()) return {};
  const auto eq = line.find('=', start);
  return NexTrimmed(line.substr(start, eq == std::string::npos ? std::string::npos : eq - start));
}

// The entry of folder named wanted, ignoring ASCII case, of the kind asked
// (a folder, else a regular file): the controller names its files without
// regard to case, so "Main.dat" is the data file of "main". The exact name
// wins; among case variants the first in name order is taken, and a choice
// between several is said. Without a match, folder / wanted itself.
std::filesystem::path NexFindIgnoringCase(const std::filesystem::path& folder, const std::string& wanted,
                                          bool wantFolder, std::vector<rString>* warnings) {
  namespace fs = std::filesystem;
  // Shared by fits and the iterator. Each increment sets it anew, so an entry whose status cannot
  // be read is passed over without ending the loop, while a folder that cannot be opened skips the
  // loop.
  std::error_code ec;
  auto fits = [&](const fs::path& p) {
    const auto status = fs::status(p, ec);
    return !ec && (wantFolder ? fs::is_directory(status) : fs::is_regular_file(status));
  };
  const fs::path exact = folder / wanted;
  if (fits(exact)) return exact;
  std::vector<std::string> variants;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (rString(name.c_str()).EqualsIC(wanted.c_str()) && fits(it->path())) variants.push_back(name);
  }
  if (variants.empty()) return exact;
  // A directory is listed in no particular order; sorting makes the choice the same each time. Of
  // "Main.dat" and "MAIN.dat", the second is taken, as capitals sort first.
  std::sort(variants.begin(), variants.end());
  if (variants.size() > 1)
    NexWarn(warnings, rxlt("NEX data file: %1 names under %2 differ only by case from %3; %4 is taken",
                           std::to_string(variants.size()).c_str(), folder.string().c_str(), wanted.c_str(),
                           variants.front().c_str()));
  return folder / variants.front();
}

}  // namespace

rNexFrameSource::~rNexFrameSource() = default;

// The angles are stored in the reverse of SetWPR's order: {10, 20, 30, 90, 0, 5} gives SetWPR(5,
// 0, 90) and the position (10, 20, 30). A value that is infinite or not a number gives false and
// leaves m untouched.
bool rNexFrameValueToMatrix(const double value[6], rMatrix& m) {
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(value[i])) return false;
  rMatrix result;
  result.SetWPR(value[5], value[4], value[3]);
  result.SetPosition(value[0], value[1], value[2]);
  m = result;
  return true;
}

// Writes the six values in the order rNexFrameValueToMatrix reads them, so both must change
// together.
void rNexMatrixToFrameValue(const rMatrix& m, double value[6]) {
  const rVector p = m.GetP();
  value[0] = p.x;
  value[1] = p.y;
  value[2] = p.z;
  double w = 0.0, pitch = 0.0, r = 0.0;
  m.GetWPR(&w, &pitch, &r);
  value[3] = r;
  value[4] = pitch;
  value[5] = w;
}

std::vector<rNexBaseRow> rNexReadBases(rNexFrameSource& source, rSimResource* owner) {
  // One entry more than there are controller bases, so that the index is the base number.
  std::vector<rNexBaseRow> rows(kNexBaseCount + 1);
  for (int n = 0; n <= kNexBaseCount; ++n) {
    rNexBaseRow& row = rows[std::size_t(n)];
    row.base = std::make_unique<rNexBase>();
    row.base->owner = owner;
    row.base->frame.SetName(Format("BASE[%d]", n));
    rMatrix m;
    // Base 0 is never asked of the source and so stays marked as unread; BaseRead treats it
    // separately.
    row.read = n > 0 && source.GetBase(n, m);
    if (row.read) row.base->baseMatrix = m;
  }
  return rows;
}

std::vector<rNexToolRow> rNexReadTools(rNexFrameSource& source, rSimResource* owner) {
  std::vector<rNexToolRow> rows(kNexToolCount);
  for (int i = 0; i < kNexToolCount; ++i) {
    rNexToolRow& row = rows[std::size_t(i)];
    row.tool = std::make_unique<rNexTool>();
    row.tool->owner = owner;
    row.tool->frame.SetName(Format("TOOL[%d]", i + 1));
    rMatrix m;
    // Tools are numbered from 1, so TOOL[1] is entry 0. A failed read keeps the tool in the list
    // with its matrix unset and read false, so the numbering has no gaps.
    row.read = source.GetTool(i + 1, m);
    if (row.read) row.tool->frame.SetMatrix(m);
  }
  return rows;
}

bool rNexLoadPosition(rNexFrameSource& source, const rString& module, const rString& name, rNexPosition& position) {
  rMatrix m;
  bool e6pos = false;
  // The name with an x in front is tried first: "P1" is looked up as "xp1" and then as "p1". This
  // matches rNexScanDatLines, which drops a leading X from declared names.
  const rString prefixed = (rString("X") + name).Lower();
  if (!source.ReadPosition(module, prefixed, m, e6pos) && !source.ReadPosition(module, name.Lower(), m, e6pos))
    return false;
  // A value found under the name but not flagged as e6pos still counts as loaded; only its matrix
  // is not taken over. Nothing in position changes when both reads fail.
  if (e6pos) position.frame.SetMatrix(m);
  position.module = module;
  position.frame.SetName(name);
  return true;
}

std::vector<rNexDatPosition> rNexScanDatLines(const std::vector<std::string>& lines, std::vector<rString>* warnings) {
  std::vector<rNexDatPosition> found;
  for (const std::string& line : lines) {
    // Tested before the plain form, which would match the same line and keep the X in the name.
    // "DECL E6POS XP1={...}" gives "P1" with base 0.
    if (auto p = line.find("E6POS X"); p != std::string::npos) {
      if (std::string name = NexNameFrom(line, p + 7); !name.empty()) found.push_back({rString(name.c_str()), 0});
    } else if (auto q = line.find("E6POS "); q != std::string::npos) {
      if (std::string name = NexNameFrom(line, q + 6); !name.empty()) found.push_back({rString(name.c_str()), 0});
    } else if (line.starts_with("DECL FDAT F")) {
      // "DECL FDAT FP1={TOOL_NO 1,BASE_NO 3,IPO_FRAME #BASE}" gives the name "P1" and the base 3.
      // The 11 skips the prefix up to and including the F.
      const std::string name = NexNameFrom(line, 11);
      const auto b = line.find("BASE_NO");
      if (name.empty() || b == std::string::npos) continue;
      // Skips BASE_NO and the one character after it. The min matters when the line ends right
      // after BASE_NO: substr throws for a start beyond the end, whereas here the text becomes
      // empty and is warned about below.
      std::string text = line.substr(std::min(line.size(), b + 8));
      text = NexTrimmed(text.substr(0, text.find(',')));
      int number = -1;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
      // The whole text must be a number, so "3x" is refused and not read as 3.
      if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        // One bad declaration costs its own base, not the rest of the file.
        NexWarn(warnings, rxlt("NEX data file: BASE_NO \"%1\" of %2 is no number", text.c_str(), name.c_str()));
        continue;
      }
      // A number outside the controller's bases is dropped without a warning, and the position
      // keeps the base it had.
      if (number < 0 || number > kNexBaseCount) continue;
      // Only positions found on earlier lines can be matched, so a declaration that comes before
      // its position has no effect.
      for (rNexDatPosition& d : found)
        if (d.name == rString(name.c_str())) d.baseNumber = number;
    }
  }
  return found;
}

bool rNexReadDatFile(const rString& root, const rString& programPath, const rString& program,
                     std::vector<std::string>& lines, std::vector<rString>* warnings) {
  namespace fs = std::filesystem;
  // Cleared before any check, and again by tooLarge, so lines is empty whenever the result is
  // false. An empty file gives false too.
  lines.clear();
  const fs::path name(program.c_str());
  // The name may lead through folders, as in "cell/main", but an empty name, an absolute one or
  // one with a ".." step is refused before the disk is touched.
  bool escapes = name.is_absolute() || program.IsEmpty();
  for (const fs::path& step : name)
    if (step == "..") escapes = true;
  if (escapes) {
    NexWarn(warnings, rxlt("NEX data file: program name \"%1\" refused", program.c_str()));
    return false;
  }
  // Each step of the name is looked up in its folder ignoring case, as the
  // controller does; the list shows every name lower-cased.
  fs::path found(std::string(root.c_str()) + programPath.c_str());
  std::vector<fs::path> steps(name.begin(), name.end());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool last = i + 1 == steps.size();
    // Only the last step gets the extension and must be a file: "cell/main" looks for a folder
    // "cell" and then for "main.dat" in it.
    found = NexFindIgnoringCase(found, steps[i].string() + (last ? ".dat" : ""), !last, warnings);
  }
  const std::string path = found.string();
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) {
    // A "no such file" error is told by the result alone; other causes, such as a folder of that
    // name, also give a warning.
    if (!ec || ec != std::errc::no_such_file_or_directory)
      NexWarn(warnings, rxlt("NEX data file: %1 is no regular file", path.c_str()));
    return false;
  }
  auto tooLarge = [&] {
    lines.clear();
    // clear alone would keep the vector's block allocated.
    lines.shrink_to_fit();
    NexWarn(warnings, rxlt("NEX data file: %1 holds more than %2 bytes of lines", path.c_str(),
                           std::to_string(kNexDatFileBudget).c_str()));
    return false;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Read in blocks, so that a line is never longer than the budget either.
  std::size_t held = 0;  // the lines' strings and blocks, without the vector
  std::string line;
  auto fits = [&] { return held + NexLineCost(line) + lines.capacity() * sizeof(std::string) <= kNexDatFileBudget; };
  // Moves the finished line into lines and books its cost. The line is shrunk first, so that held
  // counts the room it will really keep.
  auto take = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.shrink_to_fit();
    if (lines.size() == lines.capacity()) {
      // The vector's next block: counted before it is made.
      const std::size_t grown = std::max<std::size_t>(1, lines.capacity() * 2);
      if (held + NexLineCost(line) + grown * sizeof(std::string) > kNexDatFileBudget) return false;
      lines.reserve(grown);
    }
    held += NexLineCost(line);
    lines.push_back(std::move(line));
    // A moved-from string has unspecified content, so the next line starts from a fresh one.
    line = std::string();
    return true;
  };
  std::vector<char> block(std::size_t(1) << 16);
  bool pending = false;  // text after the last line end
  while (in) {
    in.read(block.data(), std::streamsize(block.size()));
    // The last read usually comes up short and ends the loop, but the bytes it did get are still
    // worked through first.
    const std::size_t got = std::size_t(in.gcount());
    if (got == 0) break;
    const char* at = block.data();
    const char* const end = at + got;
    while (at < end) {
      const char* nl = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
      line.append(at, nl ? nl : end);
      // Checked after every append, and an append adds at most one block of 65536 bytes, so a file
      // without line ends is stopped soon after it passes the budget.
      if (!fits()) return tooLarge();  // one line alone beyond the budget
      if (!nl) {
        pending = true;
        break;
      }
      pending = false;
      if (!take()) return tooLarge();
      at = nl + 1;
    }
  }
  // Takes a last line that has no line end: "a\nb" gives two lines, while "a\n" gives one and no
  // empty line after it.
  if (pending && !take()) return tooLarge();
  return !lines.empty();
}

std::vector<std::unique_ptr<rNexPosition>> rNexLoadProgramPositions(rNexFrameSource& source, const rString& module,
                                                                    const std::vector<rNexDatPosition>& declared,
                                                                    rSimResource* owner) {
  std::vector<std::unique_ptr<rNexPosition>> positions;
  for (const rNexDatPosition& d : declared) {
    auto position = std::make_unique<rNexPosition>();
    // A position the source cannot deliver is left out, so the result can be shorter than declared
    // and indexes of the two need not match.
    if (!rNexLoadPosition(source, module, d.name, *position)) continue;
    position->owner = owner;
    position->baseNumber = d.baseNumber;
    positions.push_back(std::move(position));
  }
  return positions;
}

const char* rNexStatusText(rNexSyncState state) {
  switch (state) {
    case rNexSyncState::Synchronized: return "Synchronized";
    case rNexSyncState::Modified: return "Modified";
    default: return "Undefined";
  }
}

// A failed read gives Undefined without looking at the matrices. Otherwise an x that is off by
// 0.005 still counts as Synchronized, and one off by 0.02 as Modified.
rNexSyncState rNexCompare(bool read, const rMatrix& controller, const rMatrix& local) {
  if (!read) return rNexSyncState::Undefined;
  return controller.Equals(local, kNexSyncTolerance, kNexSyncTolerance) ? rNexSyncState::Synchronized
                                                                        : rNexSyncState::Modified;
}

// --- lists ---------------------------------------------------------------------------

void rNexFrameLists::ReadBases(rSimResource* owner) {
  // Replaces all base frames and rows: ticks are lost, and pointers obtained from Base before this
  // call must no longer be used.
  bases_ = rNexReadBases(source_, owner);
  baseRows_.assign(kNexBaseCount, Row{});
  for (int n = 1; n <= kNexBaseCount; ++n) baseRows_[std::size_t(n - 1)].caption = Format("BASE[%d]", n);
  Refresh();
}

void rNexFrameLists::ReadTools(rSimResource* owner) {
  tools_ = rNexReadTools(source_, owner);
  toolRows_.assign(kNexToolCount, Row{});
  for (int n = 1; n <= kNexToolCount; ++n) toolRows_[std::size_t(n - 1)].caption = Format("TOOL[%d]", n);
  Refresh();
}

void rNexFrameLists::ClearBases() {
  bases_.clear();
  baseRows_.clear();
}

void rNexFrameLists::ClearTools() {
  tools_.clear();
  toolRows_.clear();
}

// Number 0 is valid here and gives the base without a row; null means out of range or not yet
// read.
rNexBase* rNexFrameLists::Base(int number) const {
  return number >= 0 && std::size_t(number) < bases_.size() ? bases_[std::size_t(number)].base.get() : nullptr;
}

bool rNexFrameLists::BaseRead(int number) const {
  // Base 0 is never fetched, so it counts as read as soon as the list is filled.
  return number == 0 ? !bases_.empty()
                     : number > 0 && std::size_t(number) < bases_.size() && bases_[std::size_t(number)].read;
}

bool rNexFrameLists::ToolRead(int number) const {
  return number >= 1 && std::size_t(number) <= tools_.size() && tools_[std::size_t(number - 1)].read;
}

rNexTool* rNexFrameLists::Tool(int number) const {
  return number >= 1 && std::size_t(number) <= tools_.size() ? tools_[std::size_t(number - 1)].tool.get() : nullptr;
}

void rNexFrameLists::Refresh() {
  // The double bound lets this run while one list is still empty, as when ReadBases is called
  // before ReadTools. Only the state is replaced, even one set by FrameModified; ticks and read
  // flags stay.
  for (std::size_t i = 0; i < baseRows_.size() && i + 1 < bases_.size(); ++i) {
    rMatrix controller;
    const bool read = source_.GetBase(int(i + 1), controller);
    baseRows_[i].state = rNexCompare(read, controller, *bases_[i + 1].base->editMatrix);
  }
  for (std::size_t i = 0; i < toolRows_.size() && i < tools_.size(); ++i) {
    rMatrix controller;
    const bool read = source_.GetTool(int(i + 1), controller);
    toolRows_[i].state = rNexCompare(read, controller, tools_[i].tool->frame.GetMatrix());
  }
}

// Finds the row by caption, so a frame must keep the name it got when it was read. The tick makes
// the next send include the edited frame.
void rNexFrameLists::FrameModified(rNexFrame* frame) {
  if (!frame) return;
  for (std::vector<Row>* rows : {&baseRows_, &toolRows_})
    for (Row& row : *rows)
      if (row.caption == frame->frame.GetName()) {
        row.ticked = true;
        row.state = rNexSyncState::Modified;
      }
}

int rNexFrameLists::SendTickedBases() {
  int failed = 0;
  for (std::size_t i = 0; i < baseRows_.size() && i + 1 < bases_.size(); ++i) {
    Row& row = baseRows_[i];
    rNexBaseRow& base = bases_[i + 1];
    if (!row.ticked) continue;
    // A base that was neither read nor edited has no value worth sending and would overwrite the
    // controller's. It keeps its tick and is not counted as failed.
    if (!base.read && row.state != rNexSyncState::Modified) continue;
    // Success clears the tick; a failure leaves it, so the next send tries that base again.
    if (source_.SetBase(int(i + 1), *base.base->editMatrix)) {
      base.read = true;
      row.ticked = false;
    } else {
      ++failed;
    }
  }
  Refresh();
  return failed;
}

int rNexFrameLists::LoadTickedBases() {
  int failed = 0;
  for (std::size_t i = 0; i < baseRows_.size() && i + 1 < bases_.size(); ++i) {
    if (!baseRows_[i].ticked) continue;
    rMatrix m;
    // Read into a local matrix first, so a failed read leaves the local base as it was. A
    // successful one replaces local edits.
    if (source_.GetBase(int(i + 1), m)) {
      *bases_[i + 1].base->editMatrix = m;
      bases_[i + 1].read = true;
      baseRows_[i].ticked = false;
    } else {
      ++failed;
    }
  }
  Refresh();
  return failed;
}

int rNexFrameLists::SendTickedTools() {
  int failed = 0;
  for (std::size_t i = 0; i < toolRows_.size() && i < tools_.size(); ++i) {
    Row& row = toolRows_[i];
    rNexToolRow& tool = tools_[i];
    if (!row.ticked) continue;
    // The same rule as for bases: a tool neither read nor edited is not sent.
    if (!tool.read && row.state != rNexSyncState::Modified) continue;
    if (source_.SetTool(int(i + 1), tool.tool->frame.GetMatrix())) {
      tool.read = true;
      row.ticked = false;
    } else {
      ++failed;
    }
  }
  Refresh();
  return failed;
}

int rNexFrameLists::LoadTickedTools() {
  int failed = 0;
  for (std::size_t i = 0; i < toolRows_.size() && i < tools_.size(); ++i) {
    if (!toolRows_[i].ticked) continue;
    rMatrix m;
    if (source_.GetTool(int(i + 1), m)) {
      // Set through the frame, which lets it redraw; the Refresh below then compares this matrix
      // with the controller's.
      tools_[i].tool->frame.SetMatrix(m);
      tools_[i].read = true;
      toolRows_[i].ticked = false;
    } else {
      ++failed;
    }
  }
  Refresh();
  return failed;
}
