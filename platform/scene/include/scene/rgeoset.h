#pragma once
// Geometry sets: the drawable data of a display element (meshes, lines,
// frames, texts, particles). A set lives in at most one geometry container
// (rGeoContainer), carries a flag word read by the renderer, an optional
// material with its inheritance bits, a layer and an axis-aligned bounding
// box in the set's own coordinates.
#include <cstdint>
#include <vector>

#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"
#include "foundation/rvector.h"
#include "rt/rtsmartrefptr.h"

class rGeoContainer;
class rLayer;
class rMaterial;
class rMatrix;
class rPolyMesh;

// An axis-aligned box; invalid (empty) until a point is added.
class rBBox {
public:
  rBBox() = default;
  rBBox(const rVector& lo, const rVector& hi) : min_(lo), max_(hi), valid_(true) {}

  bool IsValid() const { return valid_; }
  void Reset() { valid_ = false; min_ = rVector(0.0); max_ = rVector(0.0); }
  // Grows the box so that it holds p (an invalid box becomes the point).
  void Add(const rVector& p);
  // Grows the box so that it holds b; an invalid b changes nothing.
  void Add(const rBBox& b);
  // The eight corners of b under m, added to this box.
  void Add(const rBBox& b, const rMatrix& m);

  const rVector& GetMin() const { return min_; }
  const rVector& GetMax() const { return max_; }
  // (min + max) / 2 and (max - min) / 2; the origin and null for an invalid box.
  rVector GetCenter() const;
  rVector GetHalfDiagonal() const;
  // The box with centre c and half extents h (taken by absolute value).
  void SetCenterAndHalf(const rVector& c, const rVector& h);

  friend bool operator==(const rBBox& a, const rBBox& b) {
    return a.valid_ == b.valid_ && (!a.valid_ || (a.min_ == b.min_ && a.max_ == b.max_));
  }

private:
  rVector min_ = rVector(0.0);
  rVector max_ = rVector(0.0);
  bool valid_ = false;
};

// A smart target: weak links (selections, handles) hear of its death.
class rGeoSet : public rSmartTarget {
public:
  // What a set holds (GetKind).
  enum Kind { MeshSet = 1, LineSet = 2, FrameSet = 3, Text2DSet = 4, Text3DSet = 5, ParticleSet = 6, FloorSet = 7 };

  // The flag word (AddFlags); the libraries only store it, the renderer and
  // the pickers read it.
  enum Flags : std::uint32_t {
    Shown = 0x1,
    Auxiliary = 0x4,
    ConstantSize = 0x100,
    NeverCulled = 0x200,
    Facing = 0x400,
    NormalPass = 0x800,
    FrontPass = 0x1000,
    ScreenSpace = 0x2000,
    Outline = 0x4000,
    Outline2 = 0x8000,
    FeatureEdges = 0x20000,
  };

  explicit rGeoSet(int kind);
  // Copies name, enable byte, flags, material, inheritance, layer and the
  // feature object; the copy is in no container, links to no set and has no
  // selected or focused primitives.
  rGeoSet(const rGeoSet& other);
  rGeoSet& operator=(const rGeoSet&) = delete;
  // Leaves its container and drops every link to or from it.
  virtual ~rGeoSet();

  // A new set of the same kind holding a copy of the content.
  virtual rGeoSet* Clone() const = 0;

  int GetKind() const { return kind_; }

  // Name and enable byte (0 disables drawing and picking).
  const rString& GetName() const { return name_; }
  void SetName(const rString& name) { name_ = name; }
  unsigned char GetEnable() const { return enable_; }
  void SetEnable(unsigned char e) { enable_ = e; }

  // Flag word. A new set has Shown (1).
  std::uint32_t GetFlags() const { return flags_; }
  void SetFlags(std::uint32_t f) { flags_ = f; }
  void AddFlags(std::uint32_t f) { flags_ |= f; }
  void RemoveFlags(std::uint32_t f) { flags_ &= ~f; }
  bool TestFlags(std::uint32_t f) const { return (flags_ & f) == f; }

  // Material (counted; null for none) and its inheritance bits (1 own
  // geometry, 2 descendants/force, 4 stop at nested nodes of the same level).
  rMaterial* GetMaterial() const { return material_.Get(); }
  void SetMaterial(rMaterial* m);
  int GetInheritance() const { return inheritance_; }
  void SetInheritance(int inheritance) { inheritance_ = inheritance; }

  // The layer the set is drawn on (not owned), or null.
  rLayer* GetLayer() const { return layer_; }
  void SetLayer(rLayer* layer) { layer_ = layer; }

  // The bounding box in the set's coordinates, recomputed after a change.
  const rBBox& GetBBox() const;
  void GetBoundingBox(rVector& min, rVector& max) const;

  // How many primitives are selected or focused, kept by the selections so
  // that the renderer can skip the highlight pass when there are none.
  int GetSelectedPrimitives() const { return selected_; }
  void SetSelectedPrimitives(int n) { selected_ = n < 0 ? 0 : n; }
  int GetFocusedPrimitives() const { return focused_; }
  void SetFocusedPrimitives(int n) { focused_ = n < 0 ? 0 : n; }

  // The feature (or other object) that made the set, or null. Not owned.
  void* GetFeatureObject() const { return feature_; }
  void SetFeatureObject(void* f) { feature_ = f; }

  // The set this one was made from or stands for (an evaluated copy links to
  // its source). Not owned; cleared when the linked set dies.
  rGeoSet* GetLinkedSet() const { return linked_; }
  void SetLinkedSet(rGeoSet* set);

  // The container holding the set, or null.
  rGeoContainer* GetContainer() const { return container_; }

  // Marks the content changed: the box is recomputed on its next use, the
  // revision grows and the container's bound follows.
  void SetChanged();
  // Grows on every change; caches compare it to know when to rebuild.
  std::uint32_t GetRevision() const { return revision_; }

  // Moves every point of the content by m (points by the whole transform,
  // directions by its rotation part) and marks the set changed.
  virtual void Transform(const rMatrix& m) = 0;

  // The set's faces as a new polygon mesh in the set's coordinates, which
  // the caller owns (exports and other consumers that only know meshes);
  // null for sets without faces (lines, frames, texts, particles).
  virtual rPolyMesh* CreatePolyMesh() const { return nullptr; }

protected:
  // The box of the content, in the set's coordinates.
  virtual void ComputeBBox(rBBox& box) const = 0;

private:
  friend class rGeoContainer;

  int kind_;
  rString name_;
  unsigned char enable_ = 1;
  std::uint32_t flags_ = Shown;
  rTSmartRefPtr<rMaterial> material_;
  int inheritance_ = 5;
  rLayer* layer_ = nullptr;
  mutable rBBox box_;
  mutable bool boxDirty_ = true;
  int selected_ = 0;
  int focused_ = 0;
  void* feature_ = nullptr;
  rGeoSet* linked_ = nullptr;
  std::vector<rGeoSet*> linkedBy_;
  rGeoContainer* container_ = nullptr;
  bool owned_ = false;
  std::uint32_t revision_ = 0;
};
