#pragma once
// rOpenGLTraverser: draws a display graph with legacy OpenGL (1.1 to 2.1,
// immediate mode) into the context of one render view. The graph walk
// (rDsgGraph::Render) calls back the element and set operations; every pass
// starts from a known GL state (ResetState), sets the projection from the
// camera and the lights from the graph's light list, and culls display
// elements against the view frustum.
//
// The traverser expects its view's context to be current while a pass runs;
// RenderBegin asks the view to make it current when it is not.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rdsgtraverser.h"

class rBBox;
class rBound;
class rOpenGLPickTarget;
class rOpenGLRenderView;

class rOpenGLTraverser : public rDsgTraverser {
public:
  explicit rOpenGLTraverser(rOpenGLRenderView* owner);
  ~rOpenGLTraverser() override;

  void ApplyMaterial(rMaterial* material) override;
  void PrepareContext() override;
  rMaterial* SetDefaultMaterial(rMaterial* m) override;
  bool RenderBegin(rDsgGraph* graph, rDsgCamera* camera, rDsgNode* start) override;

  void BeginTransform(rDsgNode* node) override;
  void EndTransform() override;
  bool BeginElement(rDsgElement* element) override;
  void EndElement() override;

  // Picking (ropenglpick.cpp): two passes into the pick window around the
  // pick position, pick numbers from the id table drawn as flat colours.
  bool SelectBegin(rDsgGraph* graph, rDsgCamera* camera, rDsgNode* start) override;
  bool CanBufferSelect() override { return true; }
  void BeginSelectTransform(rDsgNode* node) override;
  void EndSelectTransform() override;
  bool BeginSelectElement(rDsgElement* element) override;
  void EndSelectElement() override;
  int SelectPolyMesh(rPolyMesh* mesh) override;
  int SelectLineSet(rLineSet* lines) override;
  int SelectFlexMesh(rFlexMesh* mesh) override;
  // On (the default): the pick passes draw into an offscreen buffer sharing
  // the view's context, so the view's own frame is left alone.
  void SetPickOffscreen(bool on) { pickOffscreen_ = on; }
  bool GetPickOffscreen() const { return pickOffscreen_; }

  void RenderPolyMesh(rPolyMesh* mesh) override;
  void RenderLineSet(rLineSet* lines) override;
  void RenderFloor(rFloorSet* floor) override;

  // Mesh caches (ropenglmeshcache.cpp). Optimize gives a mesh of triangles
  // one material and a GL-side cache drawn with one array call; UnOptimize
  // drops it. A cached mesh that changed is rebuilt at its next draw.
  void Optimize(rPolyMesh* mesh) override;
  void UnOptimize(rPolyMesh* mesh) override;
  bool BuildGeoCache(rPolyMesh* mesh);

  // Settings.
  unsigned char SetElementCulling(unsigned char on);
  unsigned char GetElementCulling() const { return elementCulling_; }
  unsigned char SetDetailCulling(unsigned char on);
  unsigned char GetDetailCulling() const { return detailCulling_; }
  void SetDetailThreshold(double pixels) { detailThreshold_ = pixels; }
  double GetDetailThreshold() const { return detailThreshold_; }
  double GetPixelSize() const { return pixelSize_; }
  // Negative: front (overlay) sets drawn into the back buffer; 0: normal
  // pass into the back buffer; positive: front sets into the front buffer.
  void SetFrontBuffer(signed char v);
  unsigned char GetFrontBuffer() const { return front_; }
  // Bit 1 clears the colour buffer, bit 2 the depth buffer at a pass start.
  unsigned char SetClearFlags(unsigned char f);
  unsigned char GetClearFlags() const { return clearFlags_; }
  void SetBackFaceCulling(bool on);

  // Polygons drawn by the last pass.
  int GetDrawnPolygons() const { return drawnPolygons_; }
  // Display elements left out by the frustum test in the last pass.
  int GetCulledElements() const { return culledElements_; }

  rOpenGLRenderView* GetOwner() const { return owner_; }

private:
  void ResetState();
  void SetupProjection();
  void SetupViewMatrix();
  void SetupLights();
  void RenderPass(rDsgNode* start);
  bool IsOutside(const rVector& eyeCentre, double radius) const;
  bool IsCulled(const rBBox& box, const rMatrix& world) const;
  void SetDepthFunction(int selector);
  void SetLighting(bool on);
  void DrawLines(const rLineSet* lines);
  void DrawMesh(const rPolyMesh* mesh, const rMatrix& world);
  // Draws the mesh from its cache when optimisation is on and it has one
  // (rebuilt first when the mesh changed); false: draw it plainly.
  bool DrawCachedMesh(rPolyMesh* mesh);
  rVector LocalEye(const rMatrix& world) const;
  bool PickPasses(rDsgNode* start);
  void ReadPickBuffer();
  void PickColour(std::uint32_t id);
  std::uint32_t PickIdOf(const void* set);

  rOpenGLRenderView* owner_;
  rTSmartRefPtr<rMaterial> defaultMaterial_;
  unsigned char elementCulling_ = 1;
  unsigned char detailCulling_ = 0;
  double detailThreshold_ = 1.0;
  unsigned char front_ = 0;
  unsigned char clearFlags_ = 3;
  bool backFaceCulling_ = true;
  double facingThreshold_ = 0.001;
  bool inMainPass_ = false;
  // Per-frame camera values.
  double near_ = 1.0;
  double far_ = 100000.0;
  double cullNear_ = 1.0;
  double cullFar_ = 100000.0;
  double cullFactor_ = 1.0;
  double left_ = -1.0, right_ = 1.0, bottom_ = -1.0, top_ = 1.0;
  double pixelSize_ = 1.0;
  double detailLimit_ = 1.0;
  int viewportW_ = 1;
  int viewportH_ = 1;
  rMatrix baseView_;
  rVector eye_;
  // State caches.
  int depthSelector_ = 2;
  int lighting_ = -1;
  bool blending_ = false;
  bool stipple_ = false;
  int colourMask_ = 15;
  float lineWidth_ = 1.0f;
  // The last directional or point light (for shadows, which are not drawn
  // yet); zero until a light is met.
  double lightVector_[4] = {0.0, 0.0, 0.0, 0.0};
  int drawnPolygons_ = 0;
  int culledElements_ = 0;
  int glPushes_ = 0;
  // Picking.
  std::shared_ptr<rOpenGLPickTarget> pickTarget_;
  bool pickOffscreen_ = true;
  bool highPass_ = false;
  std::vector<rDsgElement*> pickElements_;
};
