/*
 * Translates shortcut expressions such as "S_CTRL | M_LEFT | DOWN" into integer codes and runs the
 * commands whose codes match an incoming event. The constructor sets up the vocabulary and reads
 * the toggle and abort shortcuts; SelectProduct loads the rows of one product. ReadShortcut takes
 * each text from the environment or from the built-in default, and Evaluate computes its code.
 * Match then tests abort, the rows in order and the toggle. A code holds the event's state bits
 * and the Key, Mouse, Up and Down marks below KeyShift, with the key code above it.
 */
#include "service/rshortcuttable.h"

#include "foundation/renvironment.h"
#include "foundation/rexception.h"
#include "foundation/rstorable.h"
#include "rt/rtvariable.h"
#include "scene/rfuncregistry.h"
#include "scene/rfuncutil.h"
#include "scene/rmathnode.h"
#include "scene/rvariablespace.h"
#include "service/rcommand.h"
#include "service/rcommandevent.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "service/rselection.h"

namespace {

// Gives the same layout as KEY | VALUE(n) in an expression: K_TAB is Key plus 9 × 65536 = 589824.
constexpr int KeyCode(int vk) { return rShortcutTable::Key | int(unsigned(vk) << rShortcutTable::KeyShift); }

struct Word {
  const char* name;
  int value;
};

// The vocabulary, in its fixed order.
const Word kWords[] = {
    {"S_NOSHIFT", 0},
    {"S_SHIFT", rCommandEvent::Shift},
    {"S_ALT", rCommandEvent::Alt},
    {"S_CTRL", rCommandEvent::Ctrl},
    {"MOUSE", rShortcutTable::Mouse},
    {"WHEEL", rShortcutTable::Wheel},
    {"KEY", rShortcutTable::Key},
    {"UP", rShortcutTable::Up},
    {"DOWN", rShortcutTable::Down},
    {"M_LEFT", int(rShortcutTable::Mouse) | rCommandEvent::LeftButton},
    {"M_MIDDLE", int(rShortcutTable::Mouse) | rCommandEvent::MiddleButton},
    {"M_RIGHT", int(rShortcutTable::Mouse) | rCommandEvent::RightButton},
    {"M_DOUBLE", rShortcutTable::Up | int(rShortcutTable::Mouse) | rCommandEvent::DoubleClick},
    {"M_SINGLE", rShortcutTable::Up | int(rShortcutTable::Mouse) | rCommandEvent::Click},
    {"K_BACK", KeyCode(8)},
    {"K_TAB", KeyCode(9)},
    {"K_RETURN", KeyCode(13)},
    {"K_SHIFT", KeyCode(16)},
    {"K_CONTROL", KeyCode(17)},
    {"K_ALT", KeyCode(18)},
    {"K_PAUSE", KeyCode(19)},
    {"K_CAPSLOCK", KeyCode(20)},
    {"K_ESCAPE", KeyCode(27)},
    {"K_SPACE", KeyCode(32)},
    {"K_PGUP", KeyCode(33)},
    {"K_PGDOWN", KeyCode(34)},
    {"K_HOME", KeyCode(36)},
    {"K_END", KeyCode(35)},
    {"K_LEFT", KeyCode(37)},
    {"K_UP", KeyCode(38)},
    {"K_RIGHT", KeyCode(39)},
    {"K_DOWN", KeyCode(40)},
    {"K_PRINTSC", KeyCode(44)},
    {"K_INSERT", KeyCode(45)},
    {"K_DELETE", KeyCode(46)},
    {"K_NP_0", KeyCode(96)},
    {"K_NP_1", KeyCode(97)},
    {"K_NP_2", KeyCode(98)},
    {"K_NP_3", KeyCode(99)},
    {"K_NP_4", KeyCode(100)},
    {"K_NP_5", KeyCode(101)},
    {"K_NP_6", KeyCode(102)},
    {"K_NP_7", KeyCode(103)},
    {"K_NP_8", KeyCode(104)},
    {"K_NP_9", KeyCode(105)},
    {"K_MULTIPLY", KeyCode(106)},
    {"K_ADD", KeyCode(107)},
    {"K_SUBTRACT", KeyCode(109)},
    {"K_DECIMAL", KeyCode(110)},
    {"K_DIVIDE", KeyCode(111)},
    {"K_F1", KeyCode(112)},
    {"K_F2", KeyCode(113)},
    {"K_F3", KeyCode(114)},
    {"K_F4", KeyCode(115)},
    {"K_F5", KeyCode(116)},
    {"K_F6", KeyCode(117)},
    {"K_F7", KeyCode(118)},
    {"K_F8", KeyCode(119)},
    {"K_F9", KeyCode(120)},
    {"K_F10", KeyCode(121)},
    {"K_F11", KeyCode(122)},
    {"K_F12", KeyCode(123)},
    {"K_NUMLOCK", KeyCode(144)},
    {"K_SCROLL", KeyCode(145)},
};
// The count is fixed here, so a word added or dropped by accident stops the build.
static_assert(sizeof(kWords) / sizeof(kWords[0]) == 64);

// The flags of the vocabulary's variables.
constexpr unsigned kWordFlags = 60;

// VALUE(n) = n × 65536: a key code in its place. Shifting the unsigned
// pattern keeps codes above 0x7FFF well defined.
void ValueFunction(void* result, const void* const* args, void*) {
  const int n = *static_cast<const int*>(args[0]);
  *static_cast<int*>(result) = int(unsigned(n) << rShortcutTable::KeyShift);
}

rShortcutTable::Entry Fixed(const char* name, const char* expression) {
  rShortcutTable::Entry e;
  e.name = name;
  e.defaultExpression = expression;
  return e;
}

}  // namespace

rShortcutTable::rShortcutTable(rEnvironment* env)
    : env_(env ? env : rEnvironment::GetGlobal()),
      space_(std::make_unique<rVariableSpace>()),
      registry_(std::make_unique<rFuncRegistry>("ShortCut")),
      toggle_(Fixed("Toggle", "DOWN | K_SPACE")),
      abort_(Fixed("Abort", "DOWN | K_ESCAPE")) {
  // The words and VALUE have to be in place before the two ReadShortcut calls below, which
  // evaluate their texts at once.
  for (const Word& w : kWords) {
    auto* v = new rTVariable<int>(w.name);
    v->SetValue(w.value);
    v->SetFlags(kWordFlags);
    space_->Add(v);
  }
  const rFuncUtil* intType = rTFuncUtil<int>::GetGlobal();
  registry_->RegisterFunction("VALUE", {intType}, intType, &ValueFunction, nullptr, rFuncRegistry::Pure);
  ReadShortcut(toggle_, FramePrefix);
  ReadShortcut(abort_, FramePrefix);
}

rShortcutTable::~rShortcutTable() = default;

// The order of the rows is the order in which Match tries them. M_SINGLE and M_DOUBLE already
// contain UP, so rows built on them answer the release of a button, while those with M_LEFT | DOWN
// answer the press. In Cut, VALUE(0x58) puts 88 × 65536 = 5767168 into the code, and Matches
// shifts it back to 88 for the comparison with the event's key.
std::vector<rShortcutTable::Entry> rShortcutTable::DefaultProductRows() {
  constexpr unsigned char Both = InNavigationMode | OutsideNavigationMode;
  constexpr unsigned char All = Both | PassParameter;
  // command, entry, default, code, selection command, modes, type, persist
  return {
      {"simOrbit", "Orbit", "S_CTRL | M_LEFT | DOWN", 0, nullptr, Both, 4, true},
      {"simPan", "Pan", "S_ALT |  M_LEFT | DOWN", 0, nullptr, Both, 4, true},
      {"simZoom", "Zoom", "S_SHIFT | M_LEFT | DOWN", 0, nullptr, Both, 4, true},
      {"simCenterView", "CenterOrbit", "S_CTRL | M_SINGLE | M_LEFT", 0, nullptr, Both, 3, true},
      {"simCenterView", "CenterPan", "S_ALT | M_SINGLE | M_LEFT", 0, nullptr, Both, 3, true},
      {"simCenterView", "CenterZoom", "S_SHIFT | M_SINGLE | M_LEFT", 0, nullptr, Both, 3, true},
      {nullptr, "Properties", "M_DOUBLE | M_LEFT", 0, nullptr, Both, 0, true},
      {nullptr, "Select", "M_SINGLE | M_LEFT", 0, "Select", OutsideNavigationMode, 5, true},
      {nullptr, "MultiSelect", "S_SHIFT | S_CTRL | M_LEFT | DOWN", 0, "Select", OutsideNavigationMode, 5, true},
      {nullptr, "Cut", "S_CTRL | KEY | VALUE(0x58) | DOWN", 0, "Cut", Both, 5, true},
      {nullptr, "Copy", "S_CTRL | KEY | VALUE(0x43) | DOWN", 0, "Copy", Both, 5, true},
      {nullptr, "Paste", "S_CTRL | KEY | VALUE(0x56) | DOWN", 0, "Paste", Both, 5, true},
      {nullptr, "Delete", "K_DELETE | DOWN", 0, "Delete", Both, 5, true},
      {"grfShowMenu", "Menu", "M_SINGLE | M_RIGHT", 0, nullptr, All, 0, true},
      {"grfTestHarness", "TestHarness", "S_SHIFT | S_CTRL | K_F10 | DOWN", 0, nullptr, All, 0, false},
  };
}

// Returns false for a null text, a text that gives no node or value, and one that raises an
// rException. In these cases code keeps its former value, so callers have to set it beforehand.
bool rShortcutTable::Evaluate(const char* text, int& code) const {
  if (!text) return false;
  try {
    std::unique_ptr<rMathNode> node(rMathNode::MakeNode(text, space_.get(), registry_.get()));
    if (!node) return false;
    const int* value = node->EvaluateAs<int>();
    if (!value) return false;
    code = *value;
    return true;
  } catch (const rException&) {
    // rMathException and its kinds: a text that does not parse or cannot
    // be computed.
    return false;
  }
}

bool rShortcutTable::Matches(int c, const rCommandEvent& e) {
  // The state has to be equal, not merely contained: a press with Shift, Ctrl and the left button
  // matches MultiSelect but not Orbit, whose code lacks Shift.
  if (e.GetState() != (c & StateMask)) return false;
  if (c & Key) {
    // The shift is done unsigned, so a key code above 0x7FFF comes back positive instead of
    // sign-extended.
    if (e.GetKey() != int(unsigned(c) >> KeyShift)) return false;
    if (e.GetType() == rCommandEvent::KeyDown && !(c & Down)) return false;
    // A key release is refused only for codes that ask for DOWN without UP; a code with neither
    // mark accepts it. A key press, in contrast, needs DOWN.
    if (e.GetType() == rCommandEvent::KeyUp && (c & Down) && !(c & Up)) return false;
  }
  if (c & Mouse) {
    if (e.GetType() == rCommandEvent::Press && !(c & Down)) return false;
    if (e.GetType() == rCommandEvent::Release && !(c & Up)) return false;
    // Mouse movement matches only codes that name neither DOWN nor UP, so a press shortcut does
    // not fire again while the mouse is dragged.
    if (e.GetType() == rCommandEvent::Move && (c & (Down | Up))) return false;
  }
  return true;
}

// Looks up the key "ShortCut.", prefix, "." and entry name, so the same entry can differ between
// products. A stored text has priority over the default. With neither, the entry's code is left
// untouched.
void rShortcutTable::ReadShortcut(Entry& entry, const rString& prefix) {
  if (!entry.name) return;
  const rString key = rString("ShortCut.") + prefix + "." + entry.name;
  rString expression;
  // Stores the default so that it appears in the environment as a setting; entries such as
  // TestHarness, with persistDefault off, are left out.
  const auto writeDefault = [&] {
    if (entry.persistDefault)
      rEnvironment::SetValue(env_, key, rStoreString(entry.defaultExpression), rEnvironment::Persisted);
  };
  if (env_->IsSet(key)) {
    expression = rEnvironment::GetValue<rStoreString>(env_, key);
  } else {
    if (!entry.defaultExpression) return;
    expression = entry.defaultExpression;
    writeDefault();
  }
  entry.code = 0;
  // The first round tries the text found above. If it fails, the second round tries the default,
  // which also replaces the stored text when the entry is persisted. If that fails too, or there
  // is no default, the code ends as 0.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (Evaluate(expression.c_str(), entry.code)) return;
    if (attempt == 1 || !entry.defaultExpression) break;
    expression = entry.defaultExpression;
    writeDefault();
  }
  entry.code = 0;
}

// The rows are rebuilt from the defaults each time, so nothing read for the previous product
// remains. An empty name leaves the table unbound and without rows, while toggle and abort keep
// the codes read in the constructor.
void rShortcutTable::SelectProduct(const rString& shortName) {
  rows_.clear();
  bound_ = !shortName.IsEmpty();
  if (!bound_) return;
  rows_ = DefaultProductRows();
  const rString prefix = rString(ProductPrefix) + shortName;
  for (Entry& row : rows_) ReadShortcut(row, prefix);
}

namespace {
bool InteractiveRunning(const rCommandManager& manager) {
  for (int i = 0; i < manager.GetStackDepth(); ++i)
    if (manager.GetStackType(i) == rCommand::Interactive) return true;
  return false;
}
}  // namespace

rShortcutTable::Outcome rShortcutTable::Match(rCommandEvent& e, rCommandManager& manager,
                                              const std::function<rEventParam*()>& makeParam) const {
  Outcome out;
  // Abort comes before everything else: no row is tried and no toggle is reported for the same
  // event.
  if (Matches(abort_.code, e)) {
    manager.Abort(true);
    out.aborted = true;
    return out;
  }
  // Exactly one mode bit is set, and a row takes part only if its modes contain it; Select and
  // MultiSelect are therefore passed over in navigation mode.
  const unsigned char mode = manager.GetNonToolType() == rCommand::NavigationMode ? InNavigationMode
                                                                                  : OutsideNavigationMode;
  for (const Entry& row : rows_) {
    if (!row.command && !row.selectionCommand) continue;
    if (!(row.modes & mode) || !Matches(row.code, e)) continue;
    if (row.command) {
      manager.SetShortcutEvent(&e);
      rCommand* cmd = manager.ResolveCommand(row.command);
      // A command that is not found or is disabled does not use up the event, so a later row with
      // the same code still gets its chance.
      if (!cmd || !cmd->IsEnabled()) continue;
      // The parameter is made only now, when the command is sure to run, and only for rows that
      // carry PassParameter.
      rEventParam* param = (row.modes & PassParameter) && makeParam ? makeParam() : nullptr;
      manager.Execute(cmd, row.type, param);
      out.command = cmd;
      break;
    }
    // A click belongs to the interactive command that waits for it (a pick,
    // the light), also while a step of it runs on top (the object snap of a
    // snap command): the selection's commands do not take it away.
    if ((row.code & Mouse) && InteractiveRunning(manager)) continue;
    manager.SetShortcutEvent(&e);
    // The current selection is read for each row, because a command run by an earlier row may have
    // changed it. Rows of this kind do not end the loop, so one event can run several selection
    // commands, collected in the order of the rows.
    rSelection* current = manager.GetSelectionPool()->GetCurrent();
    if (!current) continue;
    rCommand* cmd = current->GetCommand(row.selectionCommand);
    if (!cmd || !cmd->IsEnabled()) continue;
    manager.Execute(cmd, row.type, nullptr);
    out.selectionCommands.push_back(cmd);
  }
  // The toggle is only reported, even when a row has run a command; switching the mode is done by
  // ToggleNavigation.
  out.toggle = Matches(toggle_.code, e);
  return out;
}

// Leaves navigation mode by aborting when it is on, and otherwise enters it by running the
// remembered command. Commands of the handles are aborted first in both directions. With nothing
// remembered, a call outside navigation mode has no effect.
void rShortcutTable::ToggleNavigation(rCommandManager& manager, rCommand* remembered) {
  rHandleController* handles = manager.GetHandleController();
  if (manager.GetNonToolType() == rCommand::NavigationMode) {
    if (handles) handles->AbortHandleCommands();
    manager.Abort(true);
    return;
  }
  // A remembered command that still waits is started afresh: the manager
  // ends the run in progress first.
  if (!remembered) return;
  if (handles) handles->AbortHandleCommands();
  manager.Execute(remembered, rCommand::RunOnce, nullptr);
}
