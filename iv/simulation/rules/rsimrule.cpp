#include "simulation/rules/rsimrule.h"

#include "simulation/rules/rsimrulerows.h"

#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "foundation/rdialog.h"
#include "foundation/rdllloader.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "foundation/ruri.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "scene/rtypename.h"
#include "simulation/resource/rsimtokens.h"

rRuleLoader RuleLoader;

namespace {

// Inside rule and cell blocks only white space separates tokens, so "{" and
// "}" stand as words of their own and a key such as "a:b" stays whole.
rStringToken KeyToken() { return rStringToken(" \t\r\n"); }

constexpr const char kBuiltInNames[] =
    "rSimRouteIntVariableTableRule:rSimRouteBoolVariableTableRule:rSimRouteCharVariableTableRule:"
    "rSimRouteDoubleVariableTableRule:rSimRouteFloatVariableTableRule:rSimRouteStringVariableTableRule:"
    "rSimRouteFixedRule:rSimRouteCapacityRule:rSimRouteCyclicRule:rSimRoutePercentageRule:"
    "rSimIntValueIntTableRule:rSimIntValueDoubleTableRule:rSimIntValueStringTableRule:"
    "rSimDoubleValueBoolTableRule:rSimDoubleValueIntTableRule:rSimDoubleValueDoubleTableRule:"
    "rSimDoubleValueStringTableRule:rSimStringValueBoolTableRule:rSimStringValueIntTableRule:"
    "rSimStringValueDoubleTableRule:rSimStringValueStringTableRule:rSimUniformValueRule:rSimNormalValueRule";

// Filled while the library starts, before other units' static objects may
// exist, so it is built on first use.
std::map<std::string, rRuleFactory::Creator>& Creators() {
  static std::map<std::string, rRuleFactory::Creator> table;
  return table;
}

// Whether the last Load failed on a rule that was made but did not read and
// whose body could not be stepped over (the stream failed or ended).
thread_local bool tlReadFailed = false;

// The blocks of the rule being loaded that were opened and left before
// their closing brace: where a failed body leaves the stream, so many "}"
// are still to come before the body's own.
thread_local int tlUnclosed = 0;

// Steps over the rest of blocks that are open: tokens up to the "}" that
// closes the outermost, braces counted, quoted items and comments whole.
// False when the stream fails or ends first.
bool SkipOpenBlocks(rStream* s, int open) {
  rStringToken token(" \t\r\n");
  while (open > 0) {
    *s >> token;
    if (!s->Assert() || (token.IsEmpty() && !token.IsQuoted())) return false;
    if (token.IsQuoted() || rTokenBlock::SkipComment(*s, token)) continue;
    if (token == "{")
      ++open;
    else if (token == "}")
      --open;
  }
  return s->Assert();
}

}  // namespace

// --- values ---------------------------------------------------------------

namespace rSimRuleValues {

bool Good(rStream* s) { return s && s->Assert(); }
void WriteText(rStream* s, const char* text) { *s << text; }

bool Read(rStream* s, int& v) {
  *s >> v;
  return Good(s);
}
bool Read(rStream* s, bool& v) {
  *s >> v;
  return Good(s);
}
bool Read(rStream* s, double& v) {
  *s >> v;
  return Good(s);
}
bool Read(rStream* s, float& v) {
  double d = 0.0;
  *s >> d;
  if (!Good(s)) return false;
  v = float(d);
  return true;
}
bool Read(rStream* s, char& v) {
  int code = 0;
  *s >> code;
  if (!Good(s)) return false;
  v = char(code);
  return true;
}
bool Read(rStream* s, rString& v) {
  rString t;
  if (!t.Read(*s)) return false;
  v = t;
  return Good(s);
}
void Write(rStream* s, int v) { *s << v; }
void Write(rStream* s, bool v) { *s << (v ? 1 : 0); }
void Write(rStream* s, double v) { *s << v; }
void Write(rStream* s, float v) { *s << double(v); }
void Write(rStream* s, char v) { *s << int(static_cast<signed char>(v)); }
void Write(rStream* s, const rString& v) { v.Write(*s); }

}  // namespace rSimRuleValues

// --- rSimRule ---------------------------------------------------------------

const char* rSimRule::GetTypeName() const { return rRuntimeClassName(typeid(*this)); }

bool rSimRule::Read(rStream* s) {
  if (!s) return false;
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken token = KeyToken();
  while (block.Next(token)) {
    rString key = token;
    if (!ReadToken(s, key)) {
      ++tlUnclosed;
      return false;
    }
  }
  return block.IsClosed() && s->Assert();
}

bool rSimRule::Write(rStream* s) {
  if (!s) return false;
  *s << "SimRule ";
  rString(GetTypeName()).Write(*s);
  *s << "\n{\n";
  if (!WriteContent(s)) return false;
  *s << "}\n";
  return s->Assert();
}

bool rSimRule::ReadToken(rStream* s, rString& key) {
  rSimTokens::SkipUnrecognised(s, key);
  return s->Assert();
}

bool rSimRule::WriteContent(rStream* s) { return s && s->Assert(); }

// --- rSimRuleResult ---------------------------------------------------------

rSimRuleResult::rSimRuleResult(const rSimRuleResult& o) : rule_(o.rule_ ? o.rule_->Clone() : nullptr) {}

rSimRuleResult::~rSimRuleResult() { delete rule_; }

const char* rSimRuleResult::GetTypeName() const { return rRuntimeClassName(typeid(*this)); }

void rSimRuleResult::SetRule(rSimRule* rule) {
  if (rule == rule_) return;
  delete rule_;
  rule_ = rule;
}

bool rSimRuleResult::ReadToken(rStream* s, rString& key) {
  if (key != "SimRule") return s->Assert();
  rSimRule* rule = RuleLoader.Load(s);
  // A rule whose body did not read is held as far as it read, and its
  // failure fails the cell's block: the rest of the body is still in the
  // stream.
  const bool readWhole = !tlReadFailed;
  if (!rule) return s->Assert() && readWhole;
  if (rule_) {
    // One cell holds one rule: the later one stays, and the block is bad.
    rSimTokens::MessagesOf(s)->AddMessage(rString(rxlt("A rule cell holds more than one rule")) + ": " +
                                          rule->GetTypeName());
    SetRule(rule);
    return false;
  }
  rule_ = rule;
  return s->Assert() && readWhole;
}

bool rSimRuleResult::WriteContent(rStream* s) {
  if (!s) return false;
  if (rule_ && !rule_->Write(s)) return false;
  return s->Assert();
}

void rSimRuleResult::Configure(rSimEngine* engine) {
  if (rule_) rule_->Configure(engine);
}

void rSimRuleResult::Open(rSimEngine* engine) {
  if (rule_) rule_->Open(engine);
}

void rSimRuleResult::Close(rSimEngine* engine) {
  if (rule_) rule_->Close(engine);
}

bool rSimRuleResult::WriteField(rStream* s, const char* name) {
  if (!s) return false;
  *s << name << "\n{\n";
  if (!WriteContent(s)) return false;
  *s << "}\n";
  return s->Assert();
}

bool rSimRuleResult::ReadField(rStream* s) {
  return rSimReadCellBlock(s, [](void* self) { return static_cast<rSimRuleResult*>(self); }, this);
}

bool rSimReadCellBlock(rStream* s, rSimRuleResult* (*make)(void*), void* context) {
  if (!s) return false;
  rTokenBlock block(s);
  rStringToken found;
  if (!block.Open(found)) {
    // A key written without its block at the end of a body: the "}" read in
    // place of the "{" closed the body that holds the key, so one block less
    // is left open for the loader to step over.
    if (s->Assert() && !found.IsQuoted() && found == "}") --tlUnclosed;
    return false;
  }
  rSimRuleResult* cell = make(context);
  rStringToken token = KeyToken();
  while (block.Next(token)) {
    rString key = token;
    if (!cell->ReadToken(s, key)) {
      ++tlUnclosed;
      return false;
    }
  }
  return block.IsClosed() && s->Assert();
}

bool rSimRouteRuleResult::ReadToken(rStream* s, rString& key) {
  if (key == "Route") return rSimRuleValues::Read(s, port_);
  return rSimRuleResult::ReadToken(s, key);
}

bool rSimRouteRuleResult::WriteContent(rStream* s) {
  if (!rSimRuleResult::WriteContent(s)) return false;
  if (port_ != -1) return rSimRuleValues::WriteLine(s, "Route", port_);
  return s->Assert();
}

bool rSimValueRuleResult::ReadToken(rStream* s, rString& key) {
  if (key == "Result") return rSimRuleValues::Read(s, value_);
  return rSimRuleResult::ReadToken(s, key);
}

bool rSimValueRuleResult::WriteContent(rStream* s) {
  if (!rSimRuleResult::WriteContent(s)) return false;
  return rSimRuleValues::WriteLine(s, "Result", value_);
}

// --- rRuleFactory -----------------------------------------------------------

rRuleFactory::~rRuleFactory() { rDllLoader::Flush(); }

const char* rRuleFactory::BuiltInNames() { return kBuiltInNames; }

bool rRuleFactory::RegisterType(const char* name, Creator creator) {
  if (!name || !creator || rString(name).KeyIndex(kBuiltInNames) == 0) return false;
  return Creators().emplace(name, creator).second;
}

rSimRule* rRuleFactory::NewInstance(const rString& name) {
  if (!name.IsEmpty() && name.KeyIndex(kBuiltInNames) > 0) {
    auto it = Creators().find(name.Str());
    if (it != Creators().end()) return it->second();
  }
  // Any other name is the address of a rule library. Only the trusted
  // plug-in folders are searched (rDllLoader), whatever the name says.
  error_ = NoError;
  errorText_ = rString();
  rDllLoader::Flush();
  rDll* dll = name.IsEmpty() ? nullptr : rDllLoader::Load(rUri(name.c_str()), true);
  if (!dll) {
    error_ = LoadError;
    errorText_ = rxlt("Dll loading error");
    return nullptr;
  }
  using Text = const char* (*)();
  auto getName = reinterpret_cast<Text>(dll->GetSymbol("_NWMGetName"));
  auto getDescription = reinterpret_cast<Text>(dll->GetSymbol("_NWMGetDescription"));
  auto getVersion = reinterpret_cast<Text>(dll->GetSymbol("_NWMGetVersion"));
  // A library that lacks one of the four entry points is no rule library.
  if (!getName || !getDescription || !getVersion || !dll->GetSymbol("_NWMNewInstance")) {
    dll->Release();
    rDllLoader::Flush();
    error_ = LoadError;
    errorText_ = rxlt("Dll loading error");
    return nullptr;
  }
  // The entry is called as returning a rule: a library that says it makes
  // anything else (a behaviour, a node) is refused before it is.
  rString refusal;
  void* newInstance = dll->GetInstanceEntry(rPluginKind::Rule, &refusal);
  if (!newInstance) {
    dll->Release();
    rDllLoader::Flush();
    error_ = KindError;
    errorText_ = rxlt("%1 is not made: %2", name.c_str(), refusal.c_str());
    return nullptr;
  }
  auto text = [](Text f) {
    const char* t = f();
    return rString(t ? t : "");
  };
  dll->name = text(getName);
  dll->description = text(getDescription);
  dll->version = text(getVersion);
  dll->newInstance = newInstance;
  rSimRule* rule = reinterpret_cast<rSimRule* (*)()>(newInstance)();
  if (!rule) {
    error_ = CreateError;
    errorText_ = rxlt("Object instance creation error");
  } else {
    // The rule keeps its library loaded for as long as it (or a clone)
    // lives.
    rule->SetModule(dll);
  }
  dll->Release();
  return rule;
}

// --- rRuleLoader ------------------------------------------------------------

rSimRule* rRuleLoader::Load(rStream* s) {
  tlReadFailed = false;
  if (!s) {
    errorText_ = "NULL stream";
    return nullptr;
  }
  rString type;
  if (!type.Read(*s) || !s->Assert()) {
    errorText_ = rxlt("Failed to read the rule type");
    return nullptr;
  }
  // Owned here until it has read: a body cut short may throw from inside
  // (a section that cannot be skipped), and the rule must not be lost then.
  std::unique_ptr<rSimRule> rule(factory_.NewInstance(type));
  if (!rule) {
    errorText_ = factory_.GetErrorText();
    rString text = rString(rxlt("Unknown rule type")) + ": " + type;
    rSimTokens::MessagesOf(s)->AddMessage(rMessage(text, errorText_, 0));
    // The body of a rule that was not made is stepped over, so that its
    // braces do not close the enclosing block.
    rSimTokens::SkipSection(s);
    return nullptr;
  }
  // The blocks a rule nested in this one leaves open are its own to step
  // over; this rule counts its own.
  struct Count {
    int outer = tlUnclosed;
    Count() { tlUnclosed = 0; }
    ~Count() { tlUnclosed = outer; }
  };
  bool read = false;
  int unclosed = 0;
  {
    Count count;
    read = rule->Read(s);
    unclosed = tlUnclosed;
  }
  if (!read) {
    // The rule is kept with what it read so far and the failure is
    // reported. The rest of its body is stepped over, so that its keys and
    // braces do not reach the enclosing reader (which would take them as
    // its own and close early), and reading goes on after it. Only a
    // stream that failed or ended fails the cell that asked for the rule
    // (tlReadFailed).
    errorText_ = rString(rxlt("Error reading rule")) + " '" + type + "'";
    rString detail = s->Assert() ? Format("%s %d", rxlt("At stream position"), s->GetLine()) : s->GetErrorText();
    rSimTokens::MessagesOf(s)->AddMessage(rMessage(errorText_, detail, 0));
    tlReadFailed = !(s->Assert() && SkipOpenBlocks(s, unclosed));
    return rule.release();
  }
  errorText_ = rString();
  return rule.release();
}

rSimRule* rRuleLoader::Load(const char* path) {
  rUri uri(path ? path : "");
  // A rule file is named by another file: only a regular file of bounded
  // size is opened.
  std::unique_ptr<rStream> s(uri.OpenNamed(0));
  if (!s || !s->Assert()) {
    rString text = rString("Error opening stream : ") + uri.GetShownText();
    if (s && !s->GetErrorText().IsEmpty()) text += rString(": ") + s->GetErrorText();
    dIzuzDialog::GetGlobal()->Message(text.c_str(), "Rule Loader", 3, 1);
    errorText_ = "Failed to create stream";
    return nullptr;
  }
  return Load(s.get());
}
