/*
 * Reads, writes, searches and copies an ordered list of owned frames; Read and CopyFrom append to
 * what the list already holds, so a caller that wants only the new frames clears it first.
 */
#include "simulation/control/rsimframelist.h"

#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"

int rSimFrameList::IndexByName(const char* name) const {
  if (!name || !*name) return -1;
  for (int i = 0; i < Count(); ++i)
    if (frames_[std::size_t(i)]->GetName() == name) return i;
  return -1;
}

bool rSimFrameList::Read(rStream* s) {
  rString name;
  *s >> name;
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken key;
  while (block.Next(key)) {
    if (!(key == "BaseFrame")) return false;
    rString cls;
    *s >> cls;
    auto frame = std::make_unique<rSimBaseFrame>();
    // A frame that fails to read is dropped here, while the frames read before it stay in the
    // list.
    if (!frame->Read(*s)) return false;
    frames_.push_back(std::move(frame));
  }
  return block.IsClosed() && s->GetError() == rStream::NoError;
}

bool rSimFrameList::Write(rStream* s) {
  *s << keyword_ << " \"\"\n{\n";
  for (auto& f : frames_) f->Write(*s);
  *s << "}\n";
  return s->GetError() == rStream::NoError;
}

void rSimFrameList::CopyFrom(const rSimFrameList& o) {
  for (auto& f : o.frames_) Add(new rSimBaseFrame(*f));
}
