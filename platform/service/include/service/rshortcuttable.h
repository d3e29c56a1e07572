#pragma once
// The shortcut table of a 3D view: mouse gestures and keys mapped to
// commands by name.
//
// A shortcut is an int code:
//   bits 0..9   the state the event must have (compared with the whole
//               state: modifiers and buttons must match exactly)
//   bit 10      MOUSE (0x400)   bit 11 WHEEL (0x800)   bit 12 KEY (0x1000)
//   bit 13      UP (0x2000)     bit 14 DOWN (0x4000)
//   bits 16..31 the virtual-key code
// Codes are written as expressions of the scene library's expression
// language over a fixed vocabulary ("S_CTRL | KEY | VALUE(0x58) | DOWN"),
// read from the environment under keys that begin with "ShortCut.", and
// written there with their defaults the first time (rows that persist).
//
// The table holds the two fixed entries "Toggle" and "Abort" (keys
// "ShortCut.GraphicsFrame.<entry>", never written) and, once a product is
// selected, the product rows (keys "ShortCut.All.<product>.<entry>").
// Every product uses the same rows; only the keys differ per product.
//
// Match runs an event through the table the way the view does: the abort
// shortcut aborts, the first enabled command row runs, every enabled
// selection-command row of the current selection runs, and the toggle
// shortcut is reported so that the view switches its navigation tool.
#include <functional>
#include <memory>
#include <vector>

#include "foundation/rstring.h"

class rCommand;
class rCommandEvent;
class rCommandManager;
class rEnvironment;
class rEventParam;
class rFuncRegistry;
class rVariableSpace;

class rShortcutTable {
public:
  enum CodeBits {
    StateMask = 0x3FF,
    Mouse = 0x400,
    Wheel = 0x800,
    Key = 0x1000,
    Up = 0x2000,
    Down = 0x4000,
    KeyShift = 16
  };
  // Modes of a row.
  enum Modes : unsigned char {
    PassParameter = 1,      // the view hands itself to the command
    InNavigationMode = 2,   // active while the manager's non-tool type is 1
    OutsideNavigationMode = 4
  };

  // One row: the command to run (by registered name) or the command of the
  // current selection (by entry name); the default expression; the code
  // read; how the command runs.
  struct Entry {
    const char* command = nullptr;
    const char* name = nullptr;
    const char* defaultExpression = nullptr;
    int code = 0;
    const char* selectionCommand = nullptr;
    unsigned char modes = 0;
    unsigned char type = 0;
    bool persistDefault = false;
  };

  // What Match did.
  struct Outcome {
    bool aborted = false;                     // the abort shortcut matched
    rCommand* command = nullptr;              // the command row that ran
    std::vector<rCommand*> selectionCommands; // selection commands that ran
    bool toggle = false;                      // the toggle shortcut matched
  };

  // Builds the vocabulary and reads "Toggle" and "Abort". env is where the
  // codes are read and written (the global environment when null); it must
  // outlive the table.
  explicit rShortcutTable(rEnvironment* env = nullptr);
  ~rShortcutTable();
  rShortcutTable(const rShortcutTable&) = delete;
  rShortcutTable& operator=(const rShortcutTable&) = delete;

  // The prefix of the fixed entries and the one of the product rows.
  static constexpr const char* FramePrefix = "GraphicsFrame";
  static constexpr const char* ProductPrefix = "All.";

  // The built-in product rows, with their codes unread (0).
  static std::vector<Entry> DefaultProductRows();

  // The vocabulary: the 64 names (S_CTRL, M_LEFT, K_F10 ...) and VALUE(n)
  // = n × 65536.
  const rVariableSpace& GetVariableSpace() const { return *space_; }
  const rFuncRegistry& GetFunctionRegistry() const { return *registry_; }

  // Compiles and evaluates text: true and the code when it is an int
  // expression; false (code untouched) when it does not parse, cannot be
  // evaluated or is of another type.
  bool Evaluate(const char* text, int& code) const;

  // Whether event e fulfils code c.
  static bool Matches(int code, const rCommandEvent& e);

  // Reads the code of entry from "ShortCut.<prefix>.<name>": the stored
  // text, else the default (written when the entry persists it). A text that
  // is no int expression is replaced by the default (written back likewise)
  // and tried once more; when that fails too the code is 0. An entry
  // without a default whose key is absent keeps its code.
  void ReadShortcut(Entry& entry, const rString& prefix);

  // Binds the product rows to the product with this short name and reads
  // them; an empty name binds none (no product shortcuts).
  void SelectProduct(const rString& shortName);
  bool HasProductTable() const { return bound_; }
  const std::vector<Entry>& GetProductRows() const { return rows_; }
  const Entry& GetToggle() const { return toggle_; }
  const Entry& GetAbort() const { return abort_; }

  // Runs e through the table on manager (see the top of this file).
  // makeParam gives the argument record of rows with PassParameter (null:
  // none); the manager takes the record over.
  Outcome Match(rCommandEvent& e, rCommandManager& manager,
                const std::function<rEventParam*()>& makeParam = nullptr) const;

  // The toggle of the navigation tool: while the navigation mode runs
  // (non-tool type 1) the handle commands and the manager are aborted;
  // otherwise, with a remembered navigation command, the handle commands
  // are aborted and that command runs with type 0.
  static void ToggleNavigation(rCommandManager& manager, rCommand* remembered);

private:
  rEnvironment* env_;
  std::unique_ptr<rVariableSpace> space_;
  std::unique_ptr<rFuncRegistry> registry_;
  Entry toggle_;
  Entry abort_;
  std::vector<Entry> rows_;
  bool bound_ = false;
};
