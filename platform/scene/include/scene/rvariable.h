#pragma once
// The named, typed parameter of components and behaviours. A variable is a
// smart target (others hold it weakly), carries a flag word and a group, and
// fires two events: the change event after a value was stored
// (NotifyChange) and the setup-change event after steps, names or limits
// changed (NotifySetupChange). Values live in the typed templates
// (rt/rtvariable.h); this base owns the common keys of the variable block.
#include <vector>

#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"
#include "rt/rtcmdevent.h"

class rStream;
class rFuncUtil;
class rVariableSpace;

class rVariable : public rSmartTarget {
public:
  using Creator = rVariable* (*)();

  // The flag word. The libraries only store it; these are the meanings the
  // editors and the components give its bits.
  enum Flag : unsigned {
    Protected = 0x1,           // not listed, never edited
    StateImage = 0x2,          // shown only through its state image
    Visible = 0x4,             // shown in the parameter tabs
    WriteDisconnected = 0x8,   // editable while the component is not connected
    WriteConnected = 0x10,     // editable while it is connected
    WriteSimulating = 0x20,    // editable while the simulation runs
    Rebuild = 0x40,            // a change rebuilds the component
    Reconfigure = 0x80,        // a change reconfigures the component
    Update = 0x100,            // a change updates the component at once
    NotListed = 0x200,         // never shown in the parameter tabs (frame references)
    HiddenInBehaviour = 0x400, // not shown in a behaviour's property panel
    DefaultFlags = Visible | WriteDisconnected | WriteConnected | WriteSimulating  // 60
  };

  rVariable() = default;
  explicit rVariable(const char* name) : name_(name ? name : "") {}
  // Copies name, flags and group; not the spaces, the listeners or the
  // connections of the events.
  rVariable(const rVariable& o);
  rVariable& operator=(const rVariable&) = delete;
  // Takes the variable out of every space it is entered in.
  ~rVariable() override;

  // --- virtual operations, in slot order after the smart-target ones ---
  virtual rVariable* Clone() const = 0;
  virtual bool Valid() const { return true; }
  virtual rString Explain() const { return rString(); }
  virtual void* GetPtr() = 0;
  virtual const void* ValueArgs() const { return nullptr; }
  // Value text of the variable block; true while the stream has no error.
  virtual bool ReadValue(rStream* s) = 0;
  virtual bool WriteValue(rStream* s) = 0;
  // Writes the keys "Name", "Flags", "Group" and "Value", one per line.
  virtual bool WriteContent(rStream* s);
  // Reads the value of one of those keys; answers whether the key was one of
  // them (a failed read shows in the stream's error state).
  virtual bool ReadToken(const rString& key, rStream* s);
  // Called by the space's Resolve after a read: nothing for plain values.
  virtual void Resolve(bool final);
  virtual const char* GetTypeName() const = 0;
  // The value-type descriptor, null for variables without a value type.
  virtual const rFuncUtil* GetValType() const { return nullptr; }

  // --- identity and flags ---
  // The spaces the variable is in learn the new name (they look it up by
  // name).
  void SetName(const char* name);
  const rString& GetName() const { return name_; }
  void SetFlag(unsigned bits) { flags_ |= bits; }
  void SetFlags(unsigned flags) { flags_ = flags; }
  void UnsetFlags(unsigned bits) { flags_ &= ~bits; }
  unsigned GetFlags() const { return flags_; }
  void SetGroup(int group) { group_ = group; }
  int GetGroup() const { return group_; }
  const rFuncUtil* GetFuncUtil() const { return GetValType(); }

  // The space that owns the variable, else the first space it was entered
  // in, or null.
  rVariableSpace* GetSpace() const;

  // --- notification ---
  // Fires the change event, then tells every space the variable is in.
  void NotifyChange();
  void NotifySetupChange();
  rTCmdEvent1<rVariable*> changeEvent;
  rTCmdEvent1<rVariable*> setupChangeEvent;

  // --- the factory of variable types by type name ---
  // The first registration of a name wins; answers whether this one did.
  static bool RegisterType(const char* typeName, Creator creator);
  // Removes the name only while it is registered with this creator.
  static void UnregisterType(const char* typeName, Creator creator);
  // A new variable of that type, or null when the name is unknown.
  static rVariable* Create(const char* typeName);

private:
  friend class rVariableSpace;
  void Rename(rString name);

  rString name_;
  unsigned flags_ = 0;
  int group_ = 0;
  std::vector<rVariableSpace*> spaces_;  // in the order entered
};
