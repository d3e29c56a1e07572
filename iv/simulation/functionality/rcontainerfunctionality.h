#pragma once
// rContainerFunctionality: the common base of the behaviours that hold parts
// for a while (containers, the creator, the conveyor paths, routing). It
// keeps the held parts in a list threaded through the parts' own events (no
// allocation per part), tests a new part against its "Capacity" and against
// the shared capacity blocks it lists, pulses its transition signal whenever
// a part enters (true) or leaves (false), and lets go of the parts it still
// holds when the run closes.
//
// rSimCapacityBlock counts parts over every container that lists it. A part
// moving between two containers that list the same block stays counted once:
// the receiver does not test a block the sender lists as well.
#include <cstdint>

#include "rt/rtdlinklist.h"
#include "rt/rtpointervariable.h"
#include "rt/rtsmartlist.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rtsimsignal.h"

class rSimCapacityBlock;

class rContainerFunctionality : public rFunctionality {
public:
  enum ContainerFlags : std::uint8_t {
    ContainerAttach = 1,  // held parts hang under the container's node
  };
  using BlockList = rTSmartList<rSimCapacityBlock, rSimCapacityBlock, rSimCapacityBlock>;
  using BlockVariable = rTPointerListVariable<rSimCapacityBlock, BlockList, rFunctionality>;
  using SignalVariable = rTPointerVariable<rTSimSignal<bool>, rFunctionality>;

  rContainerFunctionality();
  // Takes flags, "Capacity" and both references in their stored form; no
  // parts.
  rContainerFunctionality(const rContainerFunctionality& o);
  ~rContainerFunctionality() override;

  void Resolve() override;
  void Open(rSimEngine* engine) override;
  // Lets go of every held part: created parts are deleted, static ones go
  // back under the container's node and to the top object for the reset.
  void Close(rSimEngine* engine) override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  // Nothing calls it; a changed bit 1 attaches (set) or detaches (clear)
  // every held part, and the new value is kept.
  virtual void UpdateContainerFlags(ContainerFlags flags);

  // Appends the part (append) or counts a part the caller linked itself,
  // counts it in every block and raises the transition signal.
  void AddLogicalElement(rSimResource* part, bool append);
  // Unlinks the part, clears its holder, uncounts it, lowers the signal.
  void RemoveLogicalElement(rSimResource* part);
  // Room for one more part here and in every block the sender does not
  // share with this container.
  bool CheckLogicalCapacity(rSimResource* part);

  void AddCapacityBlock(rSimCapacityBlock* block);
  // True in every case; an unlisted block changes nothing.
  bool RemoveCapacityBlock(rSimCapacityBlock* block);
  int GetCapacityBlockCount() const;
  rSimCapacityBlock* GetCapacityBlock(int i) const;
  // Whether the block is listed.
  bool ListsCapacityBlock(const rSimCapacityBlock* block) const;
  // Not supported: an internal assertion, and false.
  bool UsesCapacityBlock(const rSimCapacityBlock* block) const;

  std::uint8_t GetContainerFlags() const { return containerFlags_; }
  rTLimitVariable<int>& Capacity() { return capacity_; }
  BlockVariable& CapacityBlocks() { return blocksVar_; }
  SignalVariable& TransitionSignal() { return signalVar_; }
  rTSimSignal<bool>* GetTransitionSignal() { return signalVar_.Get(); }

  // The held parts' events, head first.
  rTDLinkList<rSimEvent>& Parts() { return parts_; }
  int GetPartCount() const { return parts_.count; }

protected:
  std::uint8_t containerFlags_ = ContainerAttach;
  rTDLinkList<rSimEvent> parts_;
  rTLimitVariable<int> capacity_;
  BlockList blocks_;
  BlockVariable blocksVar_;
  rTSmartPtr<rTSimSignal<bool>> signal_;
  SignalVariable signalVar_;

private:
  void AddContainerVariables();
};

class rSimCapacityBlock : public rFunctionality {
public:
  rSimCapacityBlock();
  rSimCapacityBlock(const rSimCapacityBlock& o);
  ~rSimCapacityBlock() override;

  const char* GetTypeName() const override { return "rSimCapacityBlock"; }
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine*) override {}
  rFunctionality* Clone() override { return new rSimCapacityBlock(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  bool CheckLogicalCapacity() const { return count_ < capacity_.GetValue(); }
  void Reset() { count_ = 0; }
  int Increment(int n) {
    count_ += n;
    return n;
  }
  int Decrement(int n) {
    count_ -= n;
    return n;
  }
  int GetCount() const { return count_; }
  rTLimitVariable<int>& Capacity() { return capacity_; }

private:
  int count_ = 0;
  rTLimitVariable<int> capacity_;
};

