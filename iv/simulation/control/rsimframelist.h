#pragma once
// rSimFrameList: a robot's base frames or tool frames, owned in order, with
// their block of the token format:
//   Bases ""
//   {
//   BaseFrame "rSimBaseFrame"
//   { ... }
//   }
// (Tools for the tool list). Kept small on purpose: the list of frames that
// other components export into a robot lives in the interfaces.
#include <memory>
#include <vector>

#include "simulation/control/rsimbaseframe.h"

class rSimFrameList {
public:
  explicit rSimFrameList(const char* keyword) : keyword_(keyword) {}
  int Count() const { return int(frames_.size()); }
  rSimBaseFrame* Get(int i) const { return i >= 0 && i < Count() ? frames_[std::size_t(i)].get() : nullptr; }
  // Takes ownership.
  void Add(rSimBaseFrame* frame) { frames_.emplace_back(frame); }
  void Clear() { frames_.clear(); }
  // The first frame of that name (case-sensitive); -1 for an empty name.
  int IndexByName(const char* name) const;
  // The keyword was read; reads the name and the block.
  bool Read(rStream* s);
  bool Write(rStream* s);
  // Clones of o's frames.
  void CopyFrom(const rSimFrameList& o);

private:
  const char* keyword_;
  std::vector<std::unique_ptr<rSimBaseFrame>> frames_;
};
