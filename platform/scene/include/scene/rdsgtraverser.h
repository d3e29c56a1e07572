#pragma once
// The display-graph traverser: the interface through which the graph walks
// (rDsgGraph::Render for drawing, rDsgGraph::BufferSelect for picking) hand
// every transform node, display element and geometry set to a renderer. The
// base does nothing with them; a renderer overrides the operations it needs.
//
// rMaterialContext keeps the materials the walk has entered (a group's
// material with its inheritance) and works out which material a set is drawn
// with; the chosen material reaches ApplyMaterial. rPick holds the settings
// and buffers of a pick pass, and an id table that turns objects into small
// pick numbers (a pick number is never a cut-down address).
//
// Walk order per element: BeginElement (false skips the subtree and its
// EndElement), the element's geometry sets in container order, the children
// first to last, EndElement. A node that is no element but has a transform
// record is bracketed by BeginTransform / EndTransform. Cameras and lights
// have no geometry and are passed over.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/rmatrix.h"
#include "rt/rtsmartrefptr.h"

class rBitmap;
class rDsgCamera;
class rDsgElement;
class rDsgGraph;
class rDsgGroup;
class rDsgNode;
class rFlexMesh;
class rFloorSet;
class rFont2D;
class rFont3D;
class rFrameSet;
class rGeoSet;
class rLineSet;
class rMaterial;
class rParticleSet;
class rPolyMesh;
class rTextSet;
class rTransforms;

class rMaterialContext {
public:
  rMaterialContext();
  virtual ~rMaterialContext();

  // Issues a material's state; called by UseMaterial with the material that
  // wins.
  virtual void ApplyMaterial(rMaterial* material) = 0;

  // Forgets every entered material; default becomes the fallback (may be null).
  void ResetContext(rMaterial* defaultMaterial);
  // Enters or leaves a group's material (null enters nothing but keeps the
  // stack balanced).
  void PushMaterial(rMaterial* material, int inheritance);
  void PopMaterial();
  int GetMaterialDepth() const { return int(stack_.size()); }

  // The material a set with its own material `own` (null: none) and
  // inheritance bits is drawn with: the innermost entered material that
  // forces (inheritance bit 2) wins; else the set's own; else the innermost
  // entered one; else the default. Applies it when it is not null and
  // answers it.
  rMaterial* UseMaterial(rMaterial* own, int inheritance);
  rMaterial* GetDefaultMaterial() const { return default_.Get(); }
  rMaterial* GetCurrentMaterial() const { return current_; }

private:
  struct Entry {
    rMaterial* material;
    int inheritance;
  };
  rTSmartRefPtr<rMaterial> default_;
  std::vector<Entry> stack_;
  rMaterial* current_ = nullptr;
};

class rPick {
public:
  rPick() = default;
  virtual ~rPick();

  // What a pick number stands for: 0 the innermost display element, 1 the
  // fixed pick number (everything picked is drawn with it), 2 the geometry
  // set, 3 each primitive (point, edge, polygon, line, frame).
  enum PickModes { PickElement = 0, PickFixed = 1, PickSet = 2, PickPrimitive = 3 };
  void SetPickMode(int mode) { pickMode_ = mode; }
  int GetPickMode() const { return pickMode_; }
  // The number of the fixed mode, the caller's (0 draws background: nothing
  // is picked). Kept from pick to pick.
  void SetFixedPickId(std::uint32_t id) { fixedPickId_ = id; }
  std::uint32_t GetFixedPickId() const { return fixedPickId_; }
  void SetPickFilter(int filter) { pickFilter_ = filter; }
  int GetPickFilter() const { return pickFilter_; }
  // Which texts and floors are picked: 1 2D texts, 2 3D texts, 4 floors.
  // Texts by default; a floor only when asked, since it lies under
  // everything a click means.
  void SetPickTextFilter(int filter) { pickTextFilter_ = filter; }
  int GetPickTextFilter() const { return pickTextFilter_; }
  void SetPickPosition(int x, int y) {
    pickX_ = x;
    pickY_ = y;
  }
  int GetPickX() const { return pickX_; }
  int GetPickY() const { return pickY_; }
  // The pick window around the position, in pixels (at least 1 × 1).
  void SetPickWindow(int w, int h);
  int GetPickWindowWidth() const { return pickW_; }
  int GetPickWindowHeight() const { return pickH_; }

  // Pick numbers: 1, 2, ... per object in the order they are first asked
  // for; 0 is "nothing". Cleared at the start of each pick pass.
  std::uint32_t GetPickId(const void* object);
  const void* FindPickObject(std::uint32_t id) const;
  void ClearPickIds();

  // The pick buffers a renderer fills: four bytes per window pixel (the pick
  // number, little-endian) and one depth (0 near .. 1 far) per pixel, rows
  // from the bottom. Cleared: every number 0, every depth 1.
  unsigned char* GetPickColours() { return colours_.data(); }
  float* GetPickDepths() { return depths_.data(); }
  void ClearPickBuffers();
  // The pick number / depth of window pixel (column, row from the bottom).
  std::uint32_t GetPickIdAt(int column, int row) const;
  float GetPickDepthAt(int column, int row) const;
  // The pick number nearest the window's centre pixel (column w/2, row h/2)
  // within radius pixels; of pixels equally near, the one nearest the eye.
  // 0 when nothing was drawn there. depth (may be null) gets its depth.
  std::uint32_t PickedAtRadius(int radius, float* depth = nullptr) const;

private:
  int pickMode_ = 0;
  std::uint32_t fixedPickId_ = 0;
  int pickFilter_ = -1;
  int pickTextFilter_ = 3;
  int pickX_ = 0;
  int pickY_ = 0;
  int pickW_ = 1;
  int pickH_ = 1;
  std::unordered_map<const void*, std::uint32_t> ids_;
  std::vector<const void*> objects_;
  std::vector<unsigned char> colours_ = std::vector<unsigned char>(4, 0);
  std::vector<float> depths_ = std::vector<float>(1, 1.0f);
};

class rDsgTraverser : public rMaterialContext, public rPick {
public:
  // Element kinds of the render-option mask: a kind is drawn while its bit
  // is set. Particles and flexible meshes have no bit and are always drawn.
  enum RenderKind {
    KindLineSets = 4,
    KindMeshes = 16,
    KindFrameSets = 64,
    KindText2D = 256,
    KindText3D = 512,
    KindFloors = 1024,
    KindAll = 4 | 16 | 64 | 256 | 512 | 1024
  };
  // Pass bits of a set's flag word: a set is drawn in a pass when its flags
  // share a bit with the pass mask. A set carrying neither bit belongs to
  // the normal pass.
  enum PassBits : std::uint32_t { NormalPass = 0x800, FrontPass = 0x1000 };

  rDsgTraverser();
  ~rDsgTraverser() override;

  void ApplyMaterial(rMaterial*) override {}

  // Setup of a pass.
  virtual void PrepareContext() {}
  virtual rFont2D* SetDefaultFont2D(rFont2D* f) { return font2D_ = f; }
  virtual rFont3D* SetDefaultFont3D(rFont3D* f) { return font3D_ = f; }
  rFont2D* GetDefaultFont2D() const { return font2D_; }
  rFont3D* GetDefaultFont3D() const { return font3D_; }
  virtual rMaterial* SetDefaultMaterial(rMaterial* m);
  virtual rDsgGraph* SetGraph(rDsgGraph* g) { return graph_ = g; }
  virtual rDsgCamera* SetCamera(rDsgCamera* c) { return camera_ = c; }
  virtual rDsgGraph* GetGraph() { return graph_; }
  virtual rDsgCamera* GetCamera() { return camera_; }
  // One frame / one pick pass. The base stores graph and camera and walks.
  virtual bool RenderBegin(rDsgGraph* graph, rDsgCamera* camera, rDsgNode* start);
  virtual bool SelectBegin(rDsgGraph* graph, rDsgCamera* camera, rDsgNode* start);
  virtual bool CanBufferSelect() { return false; }
  // One buffer pick of graph at window point (x, y), drawn with the camera
  // of the last frame (what the user saw) and the given pick mode, filter
  // and text filter. found is the object whose pick number lies nearest the
  // point within radius pixels (kept inside the pick window), or null.
  // False, with found null, when this traverser cannot buffer-pick, has
  // drawn no frame yet or the pass fails. The pick settings, matrices, graph
  // and camera are put back afterwards, so the next frame draws as before.
  bool PickNearest(rDsgGraph* graph, int x, int y, int radius, int mode, int filter, int textFilter,
                   const void*& found);

  // Walk operations. The base Begin... operations answer true (descend).
  virtual void BeginTransform(rDsgNode*) {}
  virtual void EndTransform() {}
  virtual void BeginSelectTransform(rDsgNode*) {}
  virtual void EndSelectTransform() {}
  virtual bool BeginElement(rDsgElement*) { return true; }
  virtual void EndElement() {}
  virtual bool BeginSelectElement(rDsgElement*) { return true; }
  virtual void EndSelectElement() {}

  // Kind operations: draw, pick, ray-select.
  virtual void RenderPolyMesh(rPolyMesh*) {}
  virtual int SelectPolyMesh(rPolyMesh*) { return 0; }
  virtual int RaySelectPolyMesh() { return 0; }
  virtual void Optimize(rPolyMesh*) {}
  virtual void UnOptimize(rPolyMesh*) {}
  virtual void RenderFrames(rFrameSet*) {}
  virtual int SelectFrames(rFrameSet*) { return 0; }
  virtual int RaySelectFrames() { return 0; }
  virtual void RenderLineSet(rLineSet*) {}
  virtual int SelectLineSet(rLineSet*) { return 0; }
  virtual int RaySelectLineSet() { return 0; }
  virtual void RenderText2D(rTextSet*) {}
  virtual int SelectText2D(rTextSet*) { return 0; }
  virtual int RaySelectText2D() { return 0; }
  virtual void RenderText3D(rTextSet*) {}
  virtual int SelectText3D(rTextSet*) { return 0; }
  virtual int RaySelectText3D() { return 0; }
  virtual void RenderFloor(rFloorSet*) {}
  virtual int SelectFloor(rFloorSet*) { return 0; }
  virtual int RaySelectFloor() { return 0; }
  virtual void RenderParticles(rParticleSet*) {}
  virtual int SelectParticles() { return 0; }
  virtual int RaySelectParticles() { return 0; }
  virtual void RenderFlexMesh(rFlexMesh*) {}
  virtual int SelectFlexMesh(rFlexMesh*) { return 0; }
  virtual int RaySelectFlexMesh() { return 0; }
  virtual rBitmap* CaptureImage() { return nullptr; }

  // Direct rendering (drawing outside a paint): counted brackets.
  virtual void BeginDirectRender() { ++directRender_; }
  virtual void EndDirectRender() {
    if (directRender_ > 0) --directRender_;
  }
  bool InDirectRender() const { return directRender_ > 0; }

  // Render options.
  void SetRenderOptions(int mask) { renderOptions_ = mask; }
  int GetRenderOptions() const { return renderOptions_; }
  bool IsKindRendered(int kindBit) const { return (renderOptions_ & kindBit) != 0; }
  void SetTextureOption(bool on) { texture_ = on; }
  bool GetTextureOption() const { return texture_; }
  void SetTransparencyOption(bool on) { transparency_ = on; }
  bool GetTransparencyOption() const { return transparency_; }
  void SetBackgroundColor(float r, float g, float b) {
    background_[0] = r;
    background_[1] = g;
    background_[2] = b;
  }
  const float* GetBackgroundColor() const { return background_; }
  void SetPassMask(std::uint32_t mask) { passMask_ = mask; }
  std::uint32_t GetPassMask() const { return passMask_; }
  // Whether the set takes part in the present pass.
  bool IsInPass(const rGeoSet* set) const;

  // Stacks kept by the walks: the groups entered and the world matrices of
  // the transform records entered (the identity below them all).
  void PushGroup(rDsgGroup* g) { groups_.push_back(g); }
  void PopGroup() {
    if (!groups_.empty()) groups_.pop_back();
  }
  int GetGroupDepth() const { return int(groups_.size()); }
  rDsgGroup* GetTopGroup() const { return groups_.empty() ? nullptr : groups_.back(); }
  void PushTransform(const rMatrix& world) { transforms_.push_back(world); }
  void PopTransform() {
    if (!transforms_.empty()) transforms_.pop_back();
  }
  int GetTransformDepth() const { return int(transforms_.size()); }
  const rMatrix& GetTopTransform() const;
  // The projection and modelview a renderer used last (for screen mapping).
  rMatrix projection;
  rMatrix modelview;

protected:
  rDsgGraph* graph_ = nullptr;
  rDsgCamera* camera_ = nullptr;

private:
  rFont2D* font2D_ = nullptr;
  rFont3D* font3D_ = nullptr;
  int renderOptions_ = KindAll;
  bool texture_ = true;
  bool transparency_ = true;
  float background_[3] = {0.0f, 0.0f, 0.0f};
  std::uint32_t passMask_ = NormalPass;
  int directRender_ = 0;
  std::vector<rDsgGroup*> groups_;
  std::vector<rMatrix> transforms_;
  rMatrix identity_;
};

// The process-wide render platform: the traverser that builds and drops mesh
// caches, and whether meshes are optimised (cached) at all.
class rRenderPlatform {
public:
  static void SetPlatform(rDsgTraverser* traverser);
  static rDsgTraverser* GetPlatform();
  // A change calls Optimize (on) or UnOptimize (off) on the platform for
  // every polygon mesh of the platform's graph; setting the present value
  // does nothing.
  static void SetOptimization(bool on);
  static bool GetOptimization();
};
