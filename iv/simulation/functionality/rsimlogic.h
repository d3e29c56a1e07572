#pragma once
// rSimLogic: the base of behaviours whose code lives in a user logic
// library, a plug-in library that makes an object of a class derived from
// rSimLogic and overrides its virtual operations. The base gives such a
// behaviour its own component event (queued when a run opens), the location
// of its library (written with the block) and the save interface through
// which the library and its source files are offered when the component is
// saved.
//
// The library file and its sources cannot be copied from here: saving them
// reports what is missing on the message context and the save says it failed
// for them (SaveToStream answers false).
#include "foundation/rstring.h"
#include "rt/rtqtable.h"
#include "scene/rsaveable.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rfunctionalityfactory.h"

class rSimLogic : public rFunctionality, public rSaveable, public rLogicLibraryUser {
public:
  // One source file of the library, offered to the save context.
  class DummySaveable : public rSaveable {
  public:
    explicit DummySaveable(const rString& name) : name_(name) {}
    bool SaveToStream(rStream* stream) override;
    rString GetSaveName() override { return name_; }
    bool HasChanged() override { return false; }
    bool CanCopy() override { return true; }
    bool CanSave() override { return false; }
    bool IsVersionDependent() override { return false; }
    bool IsTemporary() override { return false; }

  private:
    rString name_;
  };

  // sourceList: the library's source files, separated by white space.
  explicit rSimLogic(const char* sourceList = "");
  // The base copy, save name, source list and library location.
  rSimLogic(const rSimLogic& o);
  ~rSimLogic() override;

  // A logic library's classes answer this name unless they override it.
  const char* GetTypeName() const override { return "rSimLogic"; }
  void Resolve() override {}
  void Evaluate() override {}
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  // A logic behaviour switches nothing but itself.
  void Turn(bool) override {}
  void Reschedule(rSimResource*) override {}
  void ProcessSignal(rSimSignal*) override {}
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  void Update(double) override {}
  bool Write(rStream* s) override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // rSaveable: the library file.
  bool SaveToStream(rStream* stream) override;
  rString GetSaveName() override { return saveName_; }
  bool HasChanged() override { return false; }
  bool CanCopy() override { return true; }
  bool CanSave() override { return false; }
  bool IsVersionDependent() override { return true; }
  bool IsTemporary() override { return false; }

  // Set by the loader after the block was read.
  void SetLibraryLocation(const rString& location, const rString& saveName) override;

  // Does nothing here.
  virtual void Delay(double) {}

  const rPersistantUri& GetLibrary() const { return library_; }
  void SetLibrary(const rUri& uri) { library_.SetUri(uri); }
  const rString& GetSourceList() const { return sourceList_; }
  int GetSourceCount() const { return sources_.Count(); }
  DummySaveable* GetSource(int i) const { return sources_[i]; }
  rSimEvent& GetEvent() { return event_; }

private:
  void BuildSources();

  rTQTable<DummySaveable*> sources_;
  rSimEvent event_;
  rPersistantUri library_;
  rString saveName_;
  rString sourceList_;
};
