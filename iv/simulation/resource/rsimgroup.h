#pragma once
// rSimGroup: a node that gathers other nodes under a common placement (a
// layout is stored as a group). Its class data, with the group's level, may
// be shared by several groups through a counted reference; a group that must
// change its class alone takes a copy first (MakeUnique). A group belongs to
// no component.
//
// Its block adds, after the node's entries and behaviour blocks and before
// the child blocks:
//
//   Location 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
//   Level 3
#include <cstdint>

#include "rt/rtsmartrefptr.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimnodeclass.h"

// The group's class: the node class data and the group's level.
class rSimGroupClass : public rSimNodeClass {
public:
  rSimGroupClass() = default;
  rSimGroupClass(const rSimGroupClass& o) : rSimNodeClass(o), level(o.level) {}

  std::uint32_t level = 0;
};

class rSimGroup : public rSimNode {
public:
  // Display level of a group's element in the display graph.
  enum { DisplayLevel = 8192 };

  // A class of its own, display level 8192.
  rSimGroup();
  // The node part; shares the source's class.
  rSimGroup(const rSimGroup& o);
  // Shares the other group's class and changes nothing else.
  rSimGroup& operator=(const rSimGroup& o);
  ~rSimGroup() override;

  rSimNodeClass* Class() override;
  int GetNodeType() override { return GroupType; }
  const char* GetName(rSimNodeClass* cls = nullptr) override;
  // True while this group is its class's only holder; an empty class
  // reference throws rSmartPtrException.
  bool IsUnique() override;
  // A private copy of the class (level included), an empty geometry holder,
  // children made unique; then RemapFeatures when remap is true.
  void MakeUnique(bool remap) override;
  // A copy with a class of its own.
  rSimNode* Clone() override;
  // A copy that shares the class (force is not looked at).
  rSimNode* SharedClone(bool force) override;
  // "Level" and "Location", else the node's keys with cls (or the group's
  // own class when null). Throws rMessage "Streaming error" when the stream
  // fails on one of its own keys.
  bool ReadToken(rStream* s, rString& key, rSimNodeClass** cls) override;
  bool WriteContent(rStream* s, rSimNodeClass* cls) override;
  void SetResource(rSimResource*) override {}
  rSimResource* GetResource() override { return nullptr; }

  rSimGroupClass* GetGroupClass() const { return class_.Get(); }
  std::uint32_t GetLevel() const;
  void SetLevel(std::uint32_t level);

private:
  rTSmartRefPtr<rSimGroupClass> class_;
};
