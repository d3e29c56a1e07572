#pragma once
// Rules and their result cells.
//
// A rule is a small decision object that behaviours consult while a run goes
// on: a route rule picks the output a part leaves through, a value rule
// computes a number or a text for a part. Behaviours never hold rules
// directly; they hold result cells, each carrying a plain value or a nested
// rule that answers in the value's place. Rules hold cells of their own
// (fallback results, table rows), so rules nest to any depth.
//
// A rule is written as a block:
//
//   SimRule "rSimRouteCyclicRule"
//   {
//   CycleOnlyConnected 1
//   Field
//   {
//   Route 0
//   Port 0
//   }
//   DefaultField
//   {
//   }
//   ErrorField
//   {
//   }
//   }
//
// The cell that holds the rule reads the word SimRule; the loader reads the
// quoted type name and asks the factory for a rule of that type, which then
// reads its braced body. A rule made by a plug-in library holds that
// library (rDllObject) for as long as it lives.
#include "foundation/rstring.h"
#include "scene/rdllobject.h"

class rFunctionality;
class rSimEngine;
class rSimResource;
class rStream;

class rSimRule : public rDllObject {
public:
  rSimRule() = default;
  rSimRule(const rSimRule&) = default;
  rSimRule& operator=(const rSimRule&) = delete;
  ~rSimRule() override = default;

  // The name written in the block header, by which the factory makes the
  // rule again.
  virtual const char* GetTypeName() const;
  virtual const char* GetTitle() const { return "RULE"; }
  virtual rSimRule* Clone() const = 0;
  // The braced body of a rule block. False when it does not open with "{",
  // when a key's reader refuses, or when the stream ends before "}".
  virtual bool Read(rStream* s);
  // The whole block: header, braces and content.
  virtual bool Write(rStream* s);
  // Keys no derived class reads: comments are skipped; any other key is
  // reported ("Unknown token encountered") and a braced section after it
  // skipped.
  virtual bool ReadToken(rStream* s, rString& key);
  virtual bool WriteContent(rStream* s);
  virtual void Configure(rSimEngine*) {}
  virtual void Open(rSimEngine*) {}
  virtual void Close(rSimEngine*) {}
};

// A result cell: a plain value, or a nested rule that the cell owns and that
// is asked in the value's place.
class rSimRuleResult {
public:
  rSimRuleResult() = default;
  // Clones the nested rule.
  rSimRuleResult(const rSimRuleResult& o);
  rSimRuleResult& operator=(const rSimRuleResult&) = delete;
  virtual ~rSimRuleResult();

  virtual const char* GetTypeName() const;
  virtual rSimRuleResult* Clone() const = 0;
  // "SimRule" reads a nested rule through the global loader. A rule that
  // does not read is reported and fails the cell; a second rule in the same
  // cell is reported, replaces the first and fails the cell. Any other key
  // is passed over.
  virtual bool ReadToken(rStream* s, rString& key);
  // The nested rule's block when there is one.
  virtual bool WriteContent(rStream* s);
  virtual void Configure(rSimEngine* engine);
  virtual void Open(rSimEngine* engine);
  virtual void Close(rSimEngine* engine);

  bool HasRule() const { return rule_ != nullptr; }
  rSimRule* GetRule() const { return rule_; }
  // Takes the rule; the rule held before is destroyed.
  void SetRule(rSimRule* rule);

  // "<name>\n{\n" + content + "}\n"; false (and no closing brace) when the
  // content failed.
  bool WriteField(rStream* s, const char* name);
  // The braced cell block that follows a cell's name: "{", keys given to
  // ReadToken, "}". False when it does not open with "{", when a key fails
  // or when the stream ends before "}".
  bool ReadField(rStream* s);

private:
  rSimRule* rule_ = nullptr;
};

// The output index of a route rule; -1 is no output.
class rSimRouteRuleResult : public rSimRuleResult {
public:
  rSimRouteRuleResult() = default;
  rSimRouteRuleResult(const rSimRouteRuleResult& o) = default;

  const char* GetTypeName() const override { return "rSimRouteRuleResult"; }
  rSimRuleResult* Clone() const override { return new rSimRouteRuleResult(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  // "Route <index>" only when the index is not -1.
  bool WriteContent(rStream* s) override;

  int GetPort() const { return port_; }
  void SetPort(int port) { port_ = port; }

private:
  int port_ = -1;
};

// A double value.
class rSimValueRuleResult : public rSimRuleResult {
public:
  rSimValueRuleResult() = default;
  rSimValueRuleResult(const rSimValueRuleResult& o) = default;

  const char* GetTypeName() const override { return "rSimValueRuleResult"; }
  rSimRuleResult* Clone() const override { return new rSimValueRuleResult(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  double GetValue() const { return value_; }
  void SetValue(double v) { value_ = v; }

private:
  double value_ = 0.0;
};

// Reading and writing the typed values of cells and table keys: int as a
// decimal number, double in the stream's shortest form, bool as 1 or 0, a
// string quoted, char as its code.
namespace rSimRuleValues {
void WriteText(rStream* s, const char* text);
bool Good(rStream* s);
bool Read(rStream* s, int& v);
bool Read(rStream* s, bool& v);
bool Read(rStream* s, double& v);
bool Read(rStream* s, float& v);
bool Read(rStream* s, char& v);
bool Read(rStream* s, rString& v);
void Write(rStream* s, int v);
void Write(rStream* s, bool v);
void Write(rStream* s, double v);
void Write(rStream* s, float v);
void Write(rStream* s, char v);
void Write(rStream* s, const rString& v);
// "<key> <value>\n"; answers the stream's state.
template <class T>
bool WriteLine(rStream* s, const char* key, const T& v) {
  WriteText(s, key);
  WriteText(s, " ");
  Write(s, v);
  WriteText(s, "\n");
  return Good(s);
}
template <class T>
T Initial() {
  return T();
}
// A new bool cell holds true.
template <>
inline bool Initial<bool>() {
  return true;
}
}  // namespace rSimRuleValues

// A value of type T: int, bool, double or rString.
template <class T>
class rTSimValueRuleResult : public rSimRuleResult {
public:
  rTSimValueRuleResult() = default;
  rTSimValueRuleResult(const rTSimValueRuleResult& o) = default;

  const char* GetTypeName() const override { return "rTSimValueRuleResult"; }
  rSimRuleResult* Clone() const override { return new rTSimValueRuleResult(*this); }
  bool ReadToken(rStream* s, rString& key) override {
    if (key == "Result") return rSimRuleValues::Read(s, value_);
    return rSimRuleResult::ReadToken(s, key);
  }
  bool WriteContent(rStream* s) override;

  const T& GetValue() const { return value_; }
  void SetValue(const T& v) { value_ = v; }
  T& GetValueRef() { return value_; }

private:
  T value_ = rSimRuleValues::Initial<T>();
};

template <class T>
bool rTSimValueRuleResult<T>::WriteContent(rStream* s) {
  if (!rSimRuleResult::WriteContent(s)) return false;
  return rSimRuleValues::WriteLine(s, "Result", value_);
}

// Makes rules by type name: first the built-in names, in their fixed lookup
// order; any other name is the address of a rule library in the trusted
// plug-in folders, which must export all four entry points ("_NWMGetName",
// "_NWMGetDescription", "_NWMGetVersion", "_NWMNewInstance"); a library
// that states another kind than rules ("_NWMGetKind", rPluginKind::Rule) is
// refused (KindError) and never called.
class rRuleFactory {
public:
  using Creator = rSimRule* (*)();
  enum Error : unsigned char { NoError = 0, LoadError = 1, CreateError = 2, KindError = 3 };

  rRuleFactory() = default;
  rRuleFactory(const rRuleFactory&) = delete;
  rRuleFactory& operator=(const rRuleFactory&) = delete;
  // Lets the plug-in loader close the libraries that nothing uses any more.
  ~rRuleFactory();

  // A new rule in its initial state, or null (GetError and GetErrorText say
  // why).
  rSimRule* NewInstance(const rString& name);
  unsigned char GetError() const { return error_; }
  const rString& GetErrorText() const { return errorText_; }

  // The built-in names, colon-separated, in lookup order.
  static const char* BuiltInNames();
  // Enters the creator of a built-in name; refuses a name that is not
  // built in, a null creator and a second creator for a name.
  static bool RegisterType(const char* name, Creator creator);

private:
  unsigned char error_ = NoError;
  rString errorText_;
};

// Reads rules of any type. The library has exactly one, RuleLoader; every
// "SimRule" key in any file is read through it.
class rRuleLoader {
public:
  rRuleLoader() = default;
  virtual ~rRuleLoader() = default;
  rRuleLoader(const rRuleLoader&) = delete;
  rRuleLoader& operator=(const rRuleLoader&) = delete;

  virtual void Init() {}
  // The type name (quoted) and the rule's body. A type that no one makes
  // gives null, its body skipped so the reader stays in step; a body that
  // fails to read gives the rule with what it read so far. Either failure
  // sets the error text (empty after a whole read) and is posted on the
  // stream's message context. The rule belongs to the caller.
  rSimRule* Load(rStream* s);
  // One rule from a file or an archive entry.
  rSimRule* Load(const char* path);

  const rString& GetErrorText() const { return errorText_; }
  rRuleFactory& GetFactory() { return factory_; }

private:
  rString errorText_;
  rRuleFactory factory_;
};

extern rRuleLoader RuleLoader;
