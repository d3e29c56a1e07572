#pragma once
// rFunctionality: the base of every behaviour a component carries (signals,
// flow paths and containers, controllers, sensors, rules, program
// executors...). A behaviour belongs to one node of a component tree and
// through it to one component (rSimResource). The base gives it an Id within
// its component, a name, a 16-bit flag word, the list of its variables (shown
// in the component's variable space as "Name::Variable" while associated), a
// resolver for references to the other behaviours of its component, the
// stored form of such references, and the braced "Functionality" block of
// the token format. Every other virtual operation does nothing here; each
// behaviour overrides what it needs.
//
// Lifecycle as the node walks drive it: on load SetNode, Resolve, Associate,
// then Finalize; a run starts with SetInitialState, Open; a reset is Close,
// RestoreInitialState. Parts arrive and leave through Add, Remove,
// Destination, CheckCapacity and ProcessEvent (see rSimEvent).
//
// References to other behaviours and nodes of the same component are stored
// as Ids (counted from 1; 0 is none) in a StoredRef, never in a pointer.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/rmodule.h"
#include "foundation/rsmarttarget.h"
#include "rt/rtdlinklist.h"
#include "rt/rtqtable.h"
#include "rt/rtsmartptr.h"
#include "scene/rdllobject.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rsimevent.h"

class rFrame;
class rMatrix;
class rPointerResolver;
class rSimConnection;
class rSimEngine;
class rSimNode;
class rSimResource;
class rSimSignal;
class rStream;
class rString;
class rVariable;
template <class B>
class rTExcludeResolver;

class rFunctionality : public rDLinkNode,
                       public rDllObject,
                       public rSmartTarget,
                       public rModuleObject,
                       public rSimSyncronized,
                       public rSimNamed {
public:
  using FlagType = std::uint16_t;
  // Bits of the flag word.
  enum Flag : FlagType {
    FlagDisplay = 1,         // drawn geometry mirrors it in its display flag
    FlagOn = 2,              // the behaviour is active
    FlagInterface = 4,       // an interface behaviour
    FlagInteractive = 512,   // receives mouse events
    FlagReschedule = 1024,   // told through Reschedule when parts enter or leave
    FlagPathSpeed = 2048,    // flow paths: a leaving part takes the path's speed
    FlagLogicalCapacity = 8192,  // flow paths: the capacity test is logical
  };
  // The stored form of a reference: an Id (0 is none), wide as a pointer.
  using StoredRef = std::uintptr_t;

  // Id -1, unnamed, flags 0, unattached, not associated.
  rFunctionality();
  // Takes Id, flags and name; the synchronized behaviours are taken as their
  // stored Ids, which Resolve turns into the copy's own behaviours. Node,
  // component, variables and associated state are not copied.
  rFunctionality(const rFunctionality& o);
  rFunctionality& operator=(const rFunctionality&) = delete;
  ~rFunctionality() override;

  // --- virtual operations, in slot order ---
  virtual void SetName(const char* name);
  virtual const char* GetTypeName() const;
  virtual void UpdateFlags(FlagType bits);
  virtual void AddSyncronized(rFunctionality* f);
  virtual void RemoveSyncronized(rFunctionality* f);
  virtual std::uint16_t Connections();
  virtual rSimConnection* GetConnection(std::uint16_t port);
  // Joins the port GetConnection answers to peer's peerPort without an
  // interface field; false where GetConnection has no such port.
  virtual bool SetConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort);
  virtual bool SupportsInternalConnections();
  virtual std::uint16_t InternalConnections();
  virtual rSimConnection* GetInternalConnection(std::uint16_t port);
  virtual bool SetInternalConnection(std::uint16_t port, rFunctionality* peer, std::uint16_t peerPort);
  virtual bool SupportsDynamicConnections();
  virtual rSimConnection* AddConnection(bool external);
  virtual bool RemoveConnection(rSimConnection* port, bool external);
  virtual bool ContainsPointer(void* p);
  virtual void InvalidatePointer(void* p);
  // Turns stored references back into objects. The base resolves the
  // synchronized behaviours a copy took over as Ids; overrides call it.
  virtual void Resolve();
  virtual void RemapFeatures();
  virtual void Evaluate();
  virtual void Associate();
  virtual void UnAssociate();
  // Names an unnamed behaviour "<type name>_<n>".
  virtual void Finalize();
  virtual void Configure(rSimEngine* engine);
  virtual void Open(rSimEngine* engine);
  virtual void Halt(rSimEngine* engine);
  virtual void Continue(rSimEngine* engine);
  virtual void Close(rSimEngine* engine);
  virtual void SetInitialState();
  virtual void RestoreInitialState();
  virtual void ClearInitialState();
  // Passes Turn(on) to every synchronized behaviour in order; the flags are
  // left alone.
  virtual void Turn(bool on);
  virtual void Reschedule(rSimResource* part);
  virtual void Add(rSimResource* part, std::uint16_t port);
  virtual void Add(rSimResource* part, const rMatrix* pose);
  virtual void Remove(rSimResource* part);
  // The port through which the part leaves next; null: nowhere.
  virtual rSimConnection* Destination(rSimResource* part);
  // Room for the part? false with *retry -1.0 here.
  virtual bool CheckCapacity(rSimResource* part, const rMatrix* pose, double* retry);
  virtual bool CheckCapacity(rSimResource* part, std::uint16_t port, double* retry);
  bool ProcessSyncronized() override;
  // Its component's name and GetName, for the engine's reports.
  void GetReportNames(const char*& component, const char*& behaviour) const override;
  virtual void ProcessSignal(rSimSignal* signal);
  // The delay until the part's next step; *next is what that step does.
  // Here: idle after 0.0.
  virtual double ProcessEvent(rSimEvent* event, rSimEvent::Type* next);
  virtual void Update(double time);
  // A new copy, or null when the behaviour cannot be copied (here).
  virtual rFunctionality* Clone();
  virtual bool Read(rStream* s);
  virtual bool Write(rStream* s);
  virtual bool ReadToken(rStream* s, rString& key);
  virtual bool WriteContent(rStream* s);

  // --- identity ---
  const char* GetName() const;
  void DeleteName();
  std::int32_t GetId() const { return id_; }
  void SetId(std::int32_t id) { id_ = id; }
  rSimNode* GetNode() const { return node_; }
  rSimResource* GetResource() const { return resource_; }
  // Attaches to node and its component; with assignId the Id becomes the
  // component's next behaviour number (-1 without a component).
  void SetNode(rSimNode* node, bool assignId);
  rPointerResolver* GetNodeResolver() const;
  rPointerResolver* GetFeatureResolver() const;
  rPointerResolver* GetVariableResolver() const;
  rTExcludeResolver<rFunctionality>* GetFunctionalityResolver() const;

  // --- flags ---
  FlagType GetFlags() const { return flags_; }
  bool TestFlag(FlagType bits) const { return (flags_ & bits) != 0; }
  void SetFlag(FlagType bits);
  void ClearFlag(FlagType bits);
  void SetFlags(FlagType flags);

  // --- synchronized behaviours ---
  // The live list (null when empty) and the Ids still waiting for Resolve.
  const rTQTable<rFunctionality*>* GetSyncronized() const { return syncronized_.get(); }
  const std::vector<std::int32_t>& GetStoredSyncronized() const { return storedSyncronized_; }

  // --- variables ---
  void AddVariable(rVariable* v);
  void RemoveVariable(rVariable* v);
  void AddVar(rVariable* v);
  void RemVar(rVariable* v);
  int VariableCount() const;
  rVariable* GetVariable(int i) const;
  bool IsAssociated() const { return associated_; }

  // --- stored references ---
  StoredRef ConvertPointerPersistent(const rFunctionality* f) const;
  StoredRef ConvertPointerStream(const rFunctionality* f) const;
  // The behaviour of this component with that Id; null for 0 or none.
  rFunctionality* ConvertPointerNative(StoredRef id) const;
  StoredRef ConvertNodePersistent(const rSimNode* n) const;
  StoredRef ConvertNodeStream(const rSimNode* n) const;
  rSimNode* ConvertNodeNative(StoredRef id) const;
  // Copies a port for a copy of the behaviour: a join made by an interface
  // is left empty (the interface joins it again), any other peer becomes
  // its stored Id.
  void ConvertConnectionPersistent(rSimConnection& copy, const rSimConnection& source) const;
  // Turns a port's stored peer back into the behaviour of this component.
  void ResolvePersistentConnection(rSimConnection& port);
  // Gives port (null: no such port) a peer without interface field; false
  // for no port.
  static bool ConnectPort(rSimConnection* port, rFunctionality* peer, std::uint16_t peerPort);
  rFrame* RemapFeatureFrame(rFrame* old) const;

  // --- other ---
  // Halts (or restarts, when looping) the run of the top object once only
  // its own events are left; false without one.
  bool AutoHalt(bool);
  // The display name of a behaviour class, or the class name itself.
  static const char* GetFriendlyName(const char* className);

private:
  std::int32_t id_ = -1;
  std::unique_ptr<char[]> name_;
  FlagType flags_ = 0;
  rSimNode* node_ = nullptr;
  rSimResource* resource_ = nullptr;
  std::unique_ptr<rTQTable<rFunctionality*>> syncronized_;
  // One weak watch per entry of syncronized_, at the same index, so that a
  // behaviour deleted while others follow it leaves their lists.
  using SyncWatch = rTSmartCallback<rFunctionality, rFunctionality>;
  std::vector<std::unique_ptr<SyncWatch>> syncWatches_;
  int SyncronizedDied(rSmartPtrTarget* dead, SyncWatch* watch);
  std::vector<std::int32_t> storedSyncronized_;
  rTQTable<rTSmartPtr<rVariable>> variables_;
  bool associated_ = false;
  std::unique_ptr<rTExcludeResolver<rFunctionality>> resolver_;
};
