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
#include <map>
#include <memory>
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rvector.h"
#include "rt/rtdlinklist.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rdsgtraverser.h"

class rBBox;
class rBound;
class rFont;
class rFrame;
class rOpenGLBitmapPart;
class rOpenGLFontCache;
struct rOpenGLGlyphMetrics;
class rOpenGLPickTarget;
class rOpenGLRenderView;
class rPolygon;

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
  int SelectFrames(rFrameSet* frames) override;
  int SelectText2D(rTextSet* text) override;
  int SelectText3D(rTextSet* text) override;
  int SelectFloor(rFloorSet* floor) override;
  // On (the default): the pick passes draw into an offscreen buffer sharing
  // the view's context, so the view's own frame is left alone.
  void SetPickOffscreen(bool on) { pickOffscreen_ = on; }
  bool GetPickOffscreen() const { return pickOffscreen_; }

  void RenderPolyMesh(rPolyMesh* mesh) override;
  void RenderLineSet(rLineSet* lines) override;
  void RenderFloor(rFloorSet* floor) override;
  void RenderFrames(rFrameSet* frames) override;
  void RenderText2D(rTextSet* text) override;
  void RenderText3D(rTextSet* text) override;
  void RenderParticles(rParticleSet* particles) override;
  void RenderFlexMesh(rFlexMesh* mesh) override;

  // Late operations (ropengllate.cpp). In the main pass a set or polygon
  // whose material is transparent (with the transparency option on) or
  // names a late mode is not drawn where the walk meets it: it is queued
  // and drawn after the walk. Late mode 1: sorted from far to near (equal
  // distances in queueing order); 2: before the sorted group, 3: after it,
  // both in the reverse order of queueing. Records are pooled: a frame
  // allocates only when it queues more than any frame before.
  struct rLateOperation : rDLinkNode {
    // Squared distance from the eye to the reference point.
    double distance = 0.0;
    // The world matrix on top of the transforms stack when queued.
    rMatrix world;
    rGeoSet* set = nullptr;
    // The one polygon to draw, or null for the whole set.
    const rPolygon* polygon = nullptr;
    // The material the walk chose for the set (the group stack is gone
    // when the record is drawn).
    rMaterial* material = nullptr;
  };
  void QueueLateOperation(rGeoSet* set, const rPolygon* polygon = nullptr);
  // Queues the polygon and answers true when the late mode is not 0.
  bool DeferPolygon(rGeoSet* set, const rPolygon* polygon);
  void RunLateOperations();
  int GetLateMode() const { return lateMode_; }
  // Records waiting in the pool (for the tests of reuse).
  int GetLatePoolSize() const { return latePool_.count; }
  int GetQueuedLateOperations() const { return lateSorted_.count + lateFirst_.count + lateLast_.count; }

  // Stencil shadows (ropenglshadow.cpp): on, every frame is followed by two
  // passes that draw the shadow volumes of all polygon meshes into the
  // stencil buffer and then darken what lies inside them. Nothing is drawn
  // until a directional or point light has been met, so the volumes never
  // come from an unset light.
  unsigned char shadows = 0;
  bool HasShadowLight() const { return shadowLight_; }
  int GetShadowPass() const { return shadowPass_; }

  // Overlay state for the graphics frame's own drawing over a finished
  // frame (XOR colours, no depth writes, lighting off, the last frame's
  // camera). The view's context must be current or makeable.
  void BeginOverlay();
  void EndOverlay();
  // Snap markers, drawn between BeginOverlay and EndOverlay in world
  // coordinates after SetLocalTransform (the identity for world
  // positions, else the matrix of the element holding the target). A point
  // marker is a cross of 40 pixels in the screen plane; a face marker a
  // square reaching 20 pixels from its centre in the face plane with a
  // normal of 30 pixels; a frame marker draws the frame as its set shows
  // it. They use the caller's colour where they take none.
  void SetLocalTransform(const rMatrix& m);
  void DrawFaceMarker(const rVector& position, const rVector& normal, float red, float green, float blue);
  void DrawPointMarker(const rVector& point, float red, float green, float blue);
  void DrawFrameMarker(rFrameSet* frames, rFrame* frame);

  // Fonts: the GL display-list base of a font's glyphs (Latin-1 codes),
  // made on first use in the view's context; 0 when there is none.
  unsigned FindFont2D(rFont* font);
  unsigned FindFont3D(rFont* font);
  // The kGlyphs metrics of an outline font (the default 3D font for null)
  // whose glyphs were made; null otherwise.
  const rOpenGLGlyphMetrics* GetGlyphMetrics(rFont* font) const;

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
  bool GetBackFaceCulling() const { return backFaceCulling_; }
  // How polygon meshes show (the view menu's shading items). Shading:
  // 1 no faces, 2 no faces but a green box around each mesh, 4 faces as
  // outlines, 16 faces filled unlit, 32 lit and flat, 64 lit and smooth;
  // other values draw faces in whatever state is current. Edges: 0 none,
  // 1 every edge in the mesh's colour, 3 feature and silhouette edges in
  // black, 4 every edge coloured by its category; other values none.
  unsigned char SetShadingMode(unsigned char mode) { return shadingMode_ = mode; }
  unsigned char GetShadingMode() const { return shadingMode_; }
  unsigned char SetEdgeMode(unsigned char mode) { return edgeMode_ = mode; }
  unsigned char GetEdgeMode() const { return edgeMode_; }

  // The polygon counts of the meshes drawn by the last pass.
  int GetDrawnPolygons() const { return drawnPolygons_; }
  // Display elements left out by the frustum test in the last pass.
  int GetCulledElements() const { return culledElements_; }

  rOpenGLRenderView* GetOwner() const { return owner_; }

  // The picture the last pass drew (ropenglcapture.cpp): the viewport of
  // the buffer it drew into, 3 bytes per pixel, rows top down; null when
  // nothing was drawn or the context cannot be made current. No context is
  // current afterwards, whatever was current before.
  rBitmap* CaptureImage() override;

private:
  void ResetState();
  void DrawLateList(rTDLinkList<rLateOperation>& list);
  // Whether the set about to be drawn goes to the late lists instead.
  bool IsLate() const { return inMainPass_ && lateMode_ != 0 && GetCurrentMaterial(); }
  void DrawPolygon(const rPolygon* polygon);
  // The polygon with its points' texture coordinates and no normals; not
  // counted as drawn.
  void DrawTexturedPolygon(const rPolygon* polygon);
  void RenderShadows(rDsgNode* start);
  void ExtrudeShadowVolume(const rPolyMesh* mesh);
  double FrameSize(const rFrameSet* frames) const;
  // How a frame set's shapes are drawn: in their materials, in pick
  // colours, or as a marker in the caller's colour (one frame only).
  enum class FrameDraw { Render, Pick, Marker };
  void DrawFrameShapes(rFrameSet* frames, FrameDraw how, const rFrame* only = nullptr);
  void DrawAxes(const rFrame* frame, double size, int style, FrameDraw how, unsigned font);
  // For the pick: the raster position at p (current modelview) even when p
  // lies outside the small pick window, so that a text reaching into it is
  // still picked there; false, and nothing placed, when p lies outside the
  // whole view, where the view writes no text either.
  bool RasterPosAt(const rVector& p);
  // A text label at p in the current colour, depth-tested at p; nothing
  // when p lies outside the view.
  void DrawLabel(unsigned font, const rVector& p, const rString& text);
  void FrameMaterial(const rFrame* frame);
  double MarkerScale(const rVector& eyePoint) const;
  // The text's glyph lists; raster text (2D) is cut to what the view can
  // show, outline text (3D, glyphs of any size) is written whole.
  void CallText(unsigned listBase, const rString& text, bool raster = true);
  void SetupProjection();
  void SetupViewMatrix();
  void SetupLights();
  void RenderPass(rDsgNode* start);
  bool IsOutside(const rVector& eyeCentre, double radius) const;
  bool IsCulled(const rBBox& box, const rMatrix& world) const;
  void SetDepthFunction(int selector);
  void SetLighting(bool on);
  void DrawLines(const rLineSet* lines);
  void DrawWindowLines(const rLineSet* lines);
  // The set's points and lines with the primitive flag, points of the
  // given size, in the material (inverted over the picture, without depth
  // writes, when asked); whether there were any.
  bool DrawFlaggedLines(const rLineSet* lines, unsigned char flag, rMaterial* material, float pointSize,
                        bool inverted);
  // A set flagged Facing turns its axes to the screen about its element's
  // origin; one flagged ConstantSize is drawn one unit per pixel at the
  // depth of that origin. Each Begin is ended by its End.
  void BeginFacing();
  void EndFacing();
  void BeginConstantSize(const rGeoSet* set);
  // The scale BeginConstantSize applies at the current element (1 when the
  // element's origin is at or before the near plane).
  double ConstantSizeScale() const;
  // The points, edges and faces of a mesh in their pick colours (each its
  // own with each, else the colour already set); eye in the mesh's
  // coordinates.
  void SelectMeshPrimitives(const rPolyMesh* mesh, int filter, bool each, const rVector& eye);
  void EndConstantSize(const rGeoSet* set);
  void DrawMesh(const rPolyMesh* mesh, const rVector& eye);
  bool DrawMeshHighlights(rPolyMesh* mesh, const rVector& eye);
  // A mesh flagged Facing (ropenglbillboard.cpp): turned to the screen at
  // its element's origin and, with ConstantSize, one unit per pixel; drawn
  // unlit over everything in its material's first texture.
  void DrawBillboard(const rPolyMesh* mesh);
  // The pick colours of a billboard, where and as DrawBillboard shows it.
  void SelectBillboard(const rPolyMesh* mesh, int filter, bool each);
  // The texture object of a bitmap in the current context (0: none).
  unsigned FindTexture(const rBitmap* bitmap);
  // The uploaded texture of a material's bitmap in the current context,
  // made on first use; null for an empty bitmap or without a context.
  const rOpenGLBitmapPart* FindBitmapPart(const rBitmap* bitmap);
  // The texture state of a material (ApplyMaterial with textures on): its
  // first texture bound, alpha test by the picture's components, sphere
  // mapping; nothing when that state is already current.
  void ApplyTexture(const rMaterial* m);
  // Deletes the parts of the current context that no pass has used for a
  // while (their bitmaps are likely gone; a part still wanted is made anew).
  void DropUnusedBitmapParts();
  // Whether geometry drawn now takes texture coordinates: textures are on,
  // and the current material has one that is not sphere mapped.
  bool TexturedNow() const;
  // Mesh edges and highlights (ropenglmeshops.cpp).
  void DrawAllEdges(const rPolyMesh* mesh);
  void DrawCategoryEdges(const rPolyMesh* mesh);
  void DrawFeatureEdges(const rPolyMesh* mesh, const rVector& eye);
  // Selected primitives in the normal pass, focused ones in the front pass;
  // answers whether anything was drawn.
  bool DrawSelectedPrimitives(const rPolyMesh* mesh, bool outlined);
  bool DrawFocusedPrimitives(const rPolyMesh* mesh, bool outlined);
  void DrawSetBox(const rBBox& box, float red, float green, float blue);
  void DrawSetHighlightBox(const rBBox& box);
  // The boxes a set's outline flags ask for: red for Outline, the
  // highlight in the front pass for Outline2.
  void DrawOutlineBoxes(const rGeoSet* set);
  // The marks of a display element (rDsgElement::Marks), in its own
  // coordinates: in the normal pass the outline of its bound (ElementBox)
  // or of its geometry's box (ContainerBox) in the selection colour, one
  // pixel wide and hidden by what lies nearer; in the front pass the
  // highlight boxes (ElementHighlight, ContainerHighlight) inverted over
  // the picture. Drawn for elements that pass the element test.
  void DrawElementMarks(rDsgElement* element);
  // The outlines of the mesh's faces in the selection colour, over the
  // faces, for meshes below a selected element.
  void DrawSelectionTint(const rPolyMesh* mesh);
  // Turns the GL state to the shading mode; false: faces are not drawn.
  bool ApplyShadingMode();
  void RestoreDiffuseColour();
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
  unsigned char detailCulling_ = 1;
  double detailThreshold_ = 1.0;
  unsigned char front_ = 0;
  unsigned char clearFlags_ = 3;
  bool backFaceCulling_ = true;
  unsigned char shadingMode_ = 64;
  unsigned char edgeMode_ = 0;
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
  // The height of the view volume at the near plane (of the view's height
  // for an orthographic camera).
  double frustumHeight_ = 1.0;
  double detailLimit_ = 1.0;
  int viewportW_ = 1;
  int viewportH_ = 1;
  // The projection of the whole view during a pick, before it is narrowed
  // to the pick window.
  rMatrix viewProjection_;
  rMatrix baseView_;
  rVector eye_;
  // State caches.
  int depthSelector_ = 2;
  int lighting_ = -1;
  bool blending_ = false;
  bool stipple_ = false;
  int colourMask_ = 15;
  float lineWidth_ = 1.0f;
  // The last directional or point light (a far point for a directional
  // one); valid once shadowLight_ is set.
  double lightVector_[4] = {0.0, 0.0, 0.0, 0.0};
  bool shadowLight_ = false;
  int shadowPass_ = 0;
  // Late operations.
  int lateMode_ = 0;
  rTDLinkList<rLateOperation> latePool_;
  rTDLinkList<rLateOperation> lateSorted_;
  rTDLinkList<rLateOperation> lateFirst_;
  rTDLinkList<rLateOperation> lateLast_;
  rLateOperation* sortHint_ = nullptr;
  // Markers.
  rMatrix markerFrame_;
  rMatrix markerModelview_;
  bool overlay_ = false;
  // Fonts.
  std::unique_ptr<rOpenGLFontCache> fonts_;
  // Textures by context and bitmap serial; they go with their context.
  std::map<std::pair<const void*, std::uint64_t>, unsigned> textures_;
  // Materials' textures by context and bitmap serial, with the pass that
  // used each last.
  struct BitmapPartUse {
    std::unique_ptr<rOpenGLBitmapPart> part;
    std::uint64_t lastPass = 0;
  };
  std::map<std::pair<const void*, std::uint64_t>, BitmapPartUse> bitmapParts_;
  std::uint64_t passes_ = 0;
  // The texture state last applied (forgotten at every state reset).
  const rBitmap* currentTexture_ = nullptr;
  std::uint64_t currentTextureSerial_ = 0;
  bool sphereMap_ = false;
  rTSmartRefPtr<rMaterial> plainMaterial_;
  rTSmartRefPtr<rMaterial> frameSelectedMaterial_;
  // Selected primitives show through everything (depth always passes);
  // focused ones are inverted over what is nearest.
  rTSmartRefPtr<rMaterial> selectionMaterial_;
  rTSmartRefPtr<rMaterial> focusMaterial_;
  int drawnPolygons_ = 0;
  int culledElements_ = 0;
  // Per element open in the walk, whether it is selected; how many of the
  // open ones are.
  std::vector<bool> selectedElements_;
  int selectedDepth_ = 0;
  int glPushes_ = 0;
  // Picking.
  std::shared_ptr<rOpenGLPickTarget> pickTarget_;
  bool pickOffscreen_ = true;
  bool highPass_ = false;
};
