#pragma once
// rSimPath: the geometric path of a conveyor. It is an ordered list of frame
// features of the conveyor's component; from their positions it computes
// the distance of every frame along the path and the path's length, and it
// turns a distance into a transform through a position interpolator whose
// key times are the frame distances. Conveyors keep each part's position as
// one distance and ask for a transform only when they place the part.
//
// Persistence: a braced block after the owner's line "Path":
//   { Name "..." Frames { Frame { Name "<feature>" } ... } }
// The name line is written only for a named path; every listed frame is
// written. "Size", "Type" and "Display" are read and ignored.
#include "rt/rtpointervariable.h"
#include "rt/rtsmartlist.h"
#include "scene/rinterpolator.h"
#include "scene/rpositioninterpolator.h"
#include "service/rfeatures.h"

class rFrame;
class rMatrix;
class rPointerResolver;
class rStream;

class rSimPath {
public:
  using FrameList = rTSmartList<rFrameFeature, rFrameFeature, rFrameFeature>;
  using PathVariable = rTPointerListVariable<rFrameFeature, FrameList, rFeatureNode>;

  rSimPath();
  // Name and frame references; no keys until Init.
  rSimPath(rSimPath& o);
  rSimPath& operator=(const rSimPath&) = delete;
  ~rSimPath();

  void SetName(const char* name);
  const rString& GetName() const { return name_; }
  PathVariable* GetPathVariable() { return &pathVar_; }
  void CopyPathReferences(rSimPath& o);
  void SetResolver(rPointerResolver* resolver);

  int GetFrameCount() const { return frames_.Count(); }
  rFrame* GetFrame(int i) const;
  rFrameFeature* GetFrameFeature(int i) const;
  void AddFrameFeature(rFrameFeature* feature);
  void RemoveFrameFeature(rFrameFeature* feature);

  // Rebuilds keys and length from the frames as they stand.
  void Init(rInterpolator::InterpolationTypes type);
  // The transform at distance along the path.
  bool Interpolate(double distance, rMatrix* out);
  // The distance of frame i; past the last key the length.
  double GetFrameDist(int i) const;
  double GetLength() const { return length_; }
  int GetKeyCount() const { return interpolator_.GetKeyCount(); }

  bool ReadToken(rStream& s, const rString& key);
  bool ReadReference(rStream& s);
  bool WriteContent(rStream& s);
  bool WriteReference(rStream& s);

private:
  rString name_;
  FrameList frames_;
  PathVariable pathVar_;
  rPositionInterpolator interpolator_;
  double length_ = 0.0;
};

rStream& operator<<(rStream& s, rSimPath& path);
rStream& operator>>(rStream& s, rSimPath& path);
