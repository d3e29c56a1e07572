/*
 * Turns the component tree into delimited rows in memory and then saves them to a file chosen in a
 * dialog. StartState fixes the order: settings, file choice, FindMaxLevel, TraverseNode, writing.
 * The depth has to be known before the first row, because WriteBom pads its columns with it.
 * TraverseNode keeps the current depth and item number in level_ and item_, and WriteBom reads
 * both for the component at hand. Output goes through Put to out_, which is set only while the
 * tree is walked.
 */
#include "simulation/commands/rexportbomcommand.h"

#include <memory>
#include <string>

#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "rt/rtvariable.h"
#include "scene/rvariablespace.h"
#include "service/rcommandexception.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimworldselection.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimresource.h"

namespace {

const char* const kNumberingKey = "BOM.Main.Numbering";
const char* const kNameKey = "BOM.Main.ComponentName";
const char* const kCodeKey = "BOM.Main.ComponentCode";
const char* const kOptionVariableKey = "BOM.Options.OptionVariable";
const char* const kOptionCodeKey = "BOM.Options.OptionCode";
const char* const kChildIndentKey = "BOM.General.ChildIndent";
const char* const kVariablesKey = "BOM.General.Variables";
const char* const kExcludeKey = "BOM.General.ExcludeFilter";
const char* const kDelimiterKey = "BOM.General.Delimiter";

// TraverseNode relies on this test for its static_cast to rSimResource.
bool IsComponent(rSimNode* node) { return node && node->GetNodeType() == rSimNode::ResourceType; }

// A set key is read as it is: a value of another type reads as 0. An unset
// key gets the default, stored (persisted).
int EnvInt(rEnvironment* env, const char* key, int fallback) {
  if (env->IsSet(key)) return rEnvironment::GetValue<rStoreInt>(env, key).value;
  rEnvironment::SetValue<rStoreInt>(env, key, rStoreInt(fallback), rEnvironment::Persisted);
  return fallback;
}

// As EnvInt: a value of another type reads as the empty text.
rString EnvString(rEnvironment* env, const char* key, const char* fallback) {
  if (env->IsSet(key)) return rEnvironment::GetValue<rStoreString>(env, key);
  rEnvironment::SetValue<rStoreString>(env, key, rStoreString(fallback), rEnvironment::Persisted);
  return rString(fallback);
}

// A delimiter that cells can be quoted against.
bool UsableDelimiter(const rString& d) {
  // An empty delimiter would run neighbouring cells together; a quote or line break would clash
  // with the marks CsvCell uses itself.
  if (d.IsEmpty()) return false;
  for (char c : d.View())
    if (c == '"' || c == '\r' || c == '\n') return false;
  return true;
}

}  // namespace

rExportBomCommand::rExportBomCommand() : rCommand(rCommand::Interactive) {
  SetName("rExportBomCommand");
  AddState(&rExportBomCommand::StartState);
}

rExportBomCommand::~rExportBomCommand() = default;

// --- cells --------------------------------------------------------------------

rString rExportBomCommand::CsvCell(const rString& text, const rString& delimiter) {
  const std::string_view cell = text.View();
  // Only a cell that would break the columns or rows is quoted; every other
  // is written as the variable writes it.
  const std::string_view d = delimiter.View();
  const bool quote =
      (!d.empty() && cell.find(d) != std::string_view::npos) || cell.find_first_of("\"\r\n") != std::string_view::npos;
  if (!quote) return text;
  // Doubles each inner quote and wraps the result: the cell 5" pipe becomes "5"" pipe".
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return rString(quoted);
}

// Text and address parameters are read directly; other types go through WriteValue into a memory
// stream. A null variable gives an empty cell.
rString rExportBomCommand::ValueText(rVariable* variable) {
  if (!variable) return rString();
  if (auto* text = dynamic_cast<rTVariable<rString>*>(variable)) return text->GetValue();
  if (auto* address = dynamic_cast<rTVariable<rUri>*>(variable)) return address->GetValue().GetString();
  rMemoryStream s;
  variable->WriteValue(&s);
  return rString(s.GetText());
}

// Changes the caller's string, so callers pass a copy and not the variable's own name. With the
// prefix MYDATA::, the name MYDATA::Width becomes Width; a name that holds the prefix further on
// stays as it is.
rString& rExportBomCommand::Filter(rString& name) const {
  if (!excludePrefix_.IsEmpty() && name.View().starts_with(excludePrefix_.View()))
    name = rString(name.View().substr(excludePrefix_.View().size()));
  return name;
}

// --- settings -------------------------------------------------------------------

void rExportBomCommand::ReadEnvironment() {
  rEnvironment* env = rEnvironment::GetGlobal();
  numbering_ = EnvInt(env, kNumberingKey, 2);
  writeName_ = EnvInt(env, kNameKey, 1) != 0;
  codeName_ = EnvString(env, kCodeKey, "#BOM_ITEM");
  optionVariable_ = EnvInt(env, kOptionVariableKey, 1) != 0;
  optionPrefix_ = EnvString(env, kOptionCodeKey, "#BOM_OPTION_");
  childIndent_ = EnvInt(env, kChildIndentKey, 0) != 0;
  allVariables_ = EnvInt(env, kVariablesKey, 0) != 0;
  excludePrefix_ = EnvString(env, kExcludeKey, "MYDATA::");

  // A set delimiter is read as it is and stays stored; only one that cannot
  // separate cells is replaced, for this export, by the system's.
  const bool set = env->IsSet(kDelimiterKey);
  delimiter_ = set ? rEnvironment::GetValue<rStoreString>(env, kDelimiterKey) : rString();
  if (set && UsableDelimiter(delimiter_)) return;
  if (set)
    WarningMessage(
        rLocalText("The delimiter \"%1\" of the bill of materials (\"BOM.General.Delimiter\") cannot "
                   "separate cells; the list separator of the system is used",
                   delimiter_.c_str()));
  rString platform;
  if (rCommandManager* manager = GetCommandManager())
    if (rCommand* ask = manager->ResolveCommand("GetPlatformDelimiter"))
      manager->Execute(ask, 3, new rTEventParam1<rString&>(platform));
  // platform is still empty when there is no manager or no such command, so that case ends here
  // too. The comma is not stored, which means the platform is asked again at the next run.
  if (!UsableDelimiter(platform)) {
    delimiter_ = ",";
    return;
  }
  delimiter_ = platform;
  if (!set) rEnvironment::SetValue<rStoreString>(env, kDelimiterKey, rStoreString(platform), rEnvironment::Persisted);
}

// --- the tree ---------------------------------------------------------------------

void rExportBomCommand::FindMaxLevel(rSimNode* node) {
  maxLevel_ = 0;
  level_ = 0;
  MaxLevelBelow(node, 0);
}

// Nodes that are not components pass their parent's level on unchanged. For a component holding a
// link that holds another component, the levels are 1, 1 and 2, so maxLevel_ becomes 2.
void rExportBomCommand::MaxLevelBelow(rSimNode* node, int level) {
  for (rSimNode* child = node ? node->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
    const int at = IsComponent(child) ? level + 1 : level;
    if (at > maxLevel_) maxLevel_ = at;
    MaxLevelBelow(child, at);
  }
}

// Pre-order walk: a component's rows come before those of its children. level_ goes up on entry
// and down again on exit, so siblings are written at the same level.
void rExportBomCommand::TraverseNode(rSimNode* node) {
  if (!node) return;
  auto* component = IsComponent(node) ? static_cast<rSimResource*>(node) : nullptr;
  if (component) {
    ++level_;
    WriteBom(component);
    // Advances after the component is written, by the same test that makes WriteBom print a
    // number. For A holding A1, followed by B, mode 2 gives 1, blank, 2; mode 1 without child
    // indent gives 1, 2, 3.
    if ((!childIndent_ && numbering_ == 1) || level_ == 1) ++item_;
  }
  for (rSimNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) TraverseNode(child);
  if (component) --level_;
}

void rExportBomCommand::Put(const rString& text) { out_->WriteText(text.c_str()); }

void rExportBomCommand::PutCell(const rString& text) { Put(CsvCell(text, delimiter_)); }

void rExportBomCommand::PutDelimiters(int count) {
  for (int i = 0; i < count; ++i) Put(delimiter_);
}

void rExportBomCommand::WriteBom(rSimResource* component) {
  if (!out_ || !component) return;
  const int level = level_;
  // Delimiters that go between the name and the value with child indent. level plus tail is always
  // maxLevel_ + 1, so values line up: with maxLevel_ 3, a level 1 row has 1 + 3 delimiters before
  // its value and a level 3 row has 3 + 1.
  const int tail = maxLevel_ - level + 1;
  rVariableSpace* space = component->GetVariableSpace();
  const int count = space->Count();

  // Only the number depends on the mode; the delimiters after it are written regardless, so the
  // name keeps its column.
  if (numbering_ > 0 && ((!childIndent_ && numbering_ == 1) || level == 1)) Put(Format("%d", item_));
  PutDelimiters(childIndent_ ? level : 1);
  if (writeName_) {
    const char* name = component->GetName();
    PutCell(rString(name ? name : ""));
  }

  if (!codeName_.IsEmpty()) {
    // Only the first variable of that name is used. Without one, the row ends after the name and
    // gets no padding.
    for (int i = 0; i < count; ++i) {
      rVariable* v = (*space)[i];
      if (!v || v->GetName() != codeName_) continue;
      PutDelimiters(childIndent_ ? tail : 1);
      PutCell(ValueText(v));
      break;
    }
  }
  Put("\n");

  // One line per option parameter "<prefix><name>" whose switch, the boolean
  // parameter "<name>", is on.
  if (!optionPrefix_.IsEmpty()) {
    for (int i = 0; i < count; ++i) {
      rVariable* p = (*space)[i];
      if (!p || !p->GetName().View().starts_with(optionPrefix_.View())) continue;
      rString option(p->GetName().View().substr(optionPrefix_.View().size()));
      rTVariable<bool>* on = nullptr;
      // The search ends at the first variable named like the option. If that one is not boolean,
      // on stays null and the option gets no row, even if a boolean of the same name follows.
      for (int j = 0; j < count && !on; ++j)
        if (rVariable* s = (*space)[j]; s && s->GetName() == option) {
          on = dynamic_cast<rTVariable<bool>*>(s);
          if (!on) break;
        }
      if (!on || !on->GetValue()) continue;
      PutDelimiters(childIndent_ ? level : 1);
      // Safe to change option in place here, since the lookup of its switch is done.
      PutCell(Filter(option));
      PutDelimiters(childIndent_ ? tail : 1);
      PutCell(ValueText(p));
      Put("\n");
    }
  }

  if (allVariables_) {
    // Lists the code and option parameters again if the component has them, as this loop skips
    // only null entries.
    for (int i = 0; i < count; ++i) {
      rVariable* v = (*space)[i];
      if (!v) continue;
      // A copy, because Filter cuts the prefix out of the string it is given.
      rString name = v->GetName();
      PutDelimiters(childIndent_ ? level : 1);
      PutCell(Filter(name));
      PutDelimiters(childIndent_ ? tail : 1);
      PutCell(ValueText(v));
      Put("\n");
    }
  }
}

// --- the export -----------------------------------------------------------------------

void rExportBomCommand::StartState() {
  rCommandManager* manager = GetCommandManager();
  if (!manager) return;
  auto* world = dynamic_cast<rSimWorldSelection*>(GetSelectionClass(rSimWorldSelection::ClassID));
  if (!rASSERT(world)) return;
  ReadEnvironment();

  const rString folder = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Moxel.MyDocuments");
  rUri file;
  if (!folder.IsEmpty()) {
    file.SetString(folder.c_str());
    file.ChangeToDir();
  }
  bool accepted = false;
  rString filter = rLocalText("Comma Separated Values (*.csv)|*.csv");
  const rString title = rLocalText("Save Bill of Materials");
  rCommand* dialog = manager->ResolveCommand("dlgGenericFileSave");
  if (!dialog) return;
  // The dialog answers through the references, so accepted stays false unless it is set there.
  manager->Execute(dialog, 3, new rTEventParam4<rUri&, bool&, rString&, const rString&>(file, accepted, filter, title));
  if (!accepted) return;

  // The whole text is made before the file is touched.
  rMemoryStream text;
  out_ = &text;
  FindMaxLevel(world->GetWorldRootNode());
  // FindMaxLevel leaves level_ at 0 as well; TraverseNode needs that start for top-level
  // components to come out as level 1.
  level_ = 0;
  item_ = 1;
  TraverseNode(world->GetWorldRootNode());
  // text is a local, so the member must not go on pointing at it after the run.
  out_ = nullptr;

  std::unique_ptr<rStream> stream(file.Open(rUri::Write | rUri::Create | rUri::Truncate));
  if (!stream || !stream->Assert()) return;
  const std::string& bytes = text.GetText();
  stream->WriteBytes(bytes.data(), bytes.size());
  // Flushed before the check, so that an error in writing out buffered bytes is seen by Assert.
  stream->Flush();
  if (!stream->Assert())
    throw rCommandFailureException(rLocalText("Could not write the bill of materials to %1: %2",
                                              file.GetShownText().c_str(), stream->GetErrorText().c_str()));
}
