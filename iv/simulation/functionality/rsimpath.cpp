/*
 * Turns a list of frames into distances along a path, and distances back into transforms. The
 * frame list is shared with the path variable, which copies, reads and writes the references in
 * it. Init walks that list and fills the interpolator and the length, which the distance queries
 * then use. Changing, reading or moving frames therefore shows in those queries only after another
 * Init.
 */
#include "simulation/functionality/rsimpath.h"

#include "foundation/rassert.h"
#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rframe.h"
#include "scene/rmessage.h"
#include "service/rfeatures.h"

namespace {
constexpr unsigned kPathFlags = 512;
}

rSimPath::rSimPath() : pathVar_("Path", &frames_) { pathVar_.SetFlag(kPathFlags); }

// The variable is built over this object's own list, not that of o. The resolver is set before the
// references are copied, so it is already in place for them.
rSimPath::rSimPath(rSimPath& o) : name_(o.name_), pathVar_("Path", &frames_) {
  pathVar_.SetFlag(kPathFlags);
  pathVar_.GetFilter().SetResolver(o.pathVar_.GetFilter().GetResolver());
  pathVar_.CopyFromPtrListVar(&o.pathVar_);
}

rSimPath::~rSimPath() = default;

void rSimPath::SetName(const char* name) { name_ = name ? name : ""; }

void rSimPath::CopyPathReferences(rSimPath& o) { pathVar_.CopyFromPtrListVar(&o.pathVar_); }

void rSimPath::SetResolver(rPointerResolver* resolver) {
  pathVar_.GetFilter().SetResolver(resolver);
  pathVar_.Validate();
}

// An index out of range or a dead feature trips the assertion here, while GetFrameFeature answers
// null quietly.
rFrame* rSimPath::GetFrame(int i) const {
  rFrameFeature* f = GetFrameFeature(i);
  return rASSERT(f) ? f->GetFrame() : nullptr;
}

rFrameFeature* rSimPath::GetFrameFeature(int i) const {
  if (i < 0 || i >= frames_.Count()) return nullptr;
  return frames_[i].Get();
}

void rSimPath::AddFrameFeature(rFrameFeature* feature) {
  if (feature) frames_.Add(feature);
}

// Removes one entry per call. AddFrameFeature accepts duplicates, so a feature added twice remains
// once.
void rSimPath::RemoveFrameFeature(rFrameFeature* feature) {
  int i = frames_.Find(feature);
  if (i >= 0) frames_.RemoveAt(i);
}

// Each key time is the sum of the straight distances so far, for cubic paths too. Frames at x = 0,
// 300, 300 and 500 give keys 0, 300, 300 and 500 and length 500.
void rSimPath::Init(rInterpolator::InterpolationTypes type) {
  length_ = 0.0;
  interpolator_.Clear();
  bool samePlace = false;
  bool first = true;
  rVector previous;
  int keys = 0;
  for (int i = 0; i < frames_.Count(); ++i) {
    // A frame whose feature died is passed over.
    rFrameFeature* f = frames_[i].Get();
    rFrame* frame = f ? f->GetFrame() : nullptr;
    if (!frame) continue;
    rMatrix m = frame->GetMatrix();
    const rVector p = m.GetPosition();
    if (first) previous = p;
    const rVector d = p - previous;
    const double sq = d.Dot(d);
    // The first frame is measured against itself, so its zero distance must not count. Only
    // neighbours are compared: a path that returns to an earlier place by way of another still
    // gets splines.
    if (!first && sq == 0.0) samePlace = true;
    length_ += d.Length();
    interpolator_.AddPosition(length_, &m, type);
    previous = p;
    first = false;
    ++keys;
  }
  if (type == rInterpolator::Cubic && keys >= 2) {
    if (samePlace) {
      if (rMessageContext* context = rMessageContext::Get())
        context->AddMessage(rString(
            rxlt("Cubic interpolation not supported when path positions at identical places (Uses linear interpolation)")));
    } else {
      interpolator_.UpdateSplines();
    }
  }
}

bool rSimPath::Interpolate(double distance, rMatrix* out) {
  interpolator_.SetOutput(out);
  interpolator_.Goto(distance);
  return true;
}

// With keys 0, 300 and 500, index 7 gives 500 and index -1 gives 0. The empty case comes first
// because clamping would still ask for key 0.
double rSimPath::GetFrameDist(int i) const {
  const int n = interpolator_.GetKeyCount();
  if (n == 0) return 0.0;
  if (i >= n) i = n - 1;
  if (i < 0) i = 0;
  return interpolator_.GetKeyTime(i);
}

bool rSimPath::ReadToken(rStream& s, const rString& key) {
  // The cases are the positions in this list counted from 1, so a new key belongs at the end. An
  // unknown key answers false, which makes ReadReference reject the block.
  switch (key.KeyIndex("Name:Size:Type:Display:Frames")) {
    case 1: {
      rString name;
      s >> name;
      if (s.Assert()) name_ = name;
      return s.Assert();
    }
    case 2: {
      double ignored = 0.0;
      s >> ignored;
      return s.Assert();
    }
    case 3:
    case 4: {
      int ignored = 0;
      s >> ignored;
      return s.Assert();
    }
    case 5: {
      rTokenBlock frames(s);
      if (!frames.Open()) return false;
      rStringToken word;
      while (frames.Next(word)) {
        if (word != "Frame") return false;
        // "{", "Name", then the reference, taken by position.
        rStringToken brace, name;
        s >> brace >> name;
        if (!s.Assert() || !pathVar_.ReadNewItem(&s)) return false;
        rStringToken next;
        s >> next;
        // The optional entry is dropped and the next word fetched, so one check for the closing
        // brace serves both forms.
        if (next == "Interpolate") {
          rString ignored;
          s >> ignored >> next;
        }
        if (!s.Assert() || next != "}") return false;
      }
      return frames.IsClosed() && s.Assert();
    }
    default: return false;
  }
}

bool rSimPath::ReadReference(rStream& s) {
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken key;
  while (block.Next(key))
    if (!ReadToken(s, key)) return false;
  return block.IsClosed() && s.Assert();
}

bool rSimPath::WriteContent(rStream& s) {
  if (!name_.IsEmpty()) {
    s << "Name ";
    name_.Write(s);
    s << "\n";
  }
  s << "Frames\n{\n";
  for (int i = 0; i < pathVar_.GetCount(); ++i) {
    s << "Frame { Name ";
    pathVar_.WriteItem(i, &s);
    s << " }\n";
  }
  s << "}\n";
  return s.Assert();
}

bool rSimPath::WriteReference(rStream& s) {
  s << "{\n";
  WriteContent(s);
  s << "}\n";
  return s.Assert();
}

rStream& operator<<(rStream& s, rSimPath& path) {
  path.WriteReference(s);
  return s;
}

// The result is not passed on; a caller that must know whether the block was accepted calls
// ReadReference.
rStream& operator>>(rStream& s, rSimPath& path) {
  path.ReadReference(s);
  return s;
}
