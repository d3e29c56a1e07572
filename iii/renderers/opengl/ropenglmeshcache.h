#pragma once
// rOpenGlGeo: the GL-side cache of a triangle mesh. It holds the mesh as
// flat arrays (one position, normal and texture coordinate per array vertex,
// three vertex indices per triangle) drawn with one glDrawElements call, and
// compiles that call into a display list the first time it is drawn in a
// context.
#include <vector>

#include "scene/rpolymesh.h"

class rOpenGlGeo : public rMeshCache {
public:
  rOpenGlGeo() = default;
  rOpenGlGeo(const rOpenGlGeo&) = delete;
  rOpenGlGeo& operator=(const rOpenGlGeo&) = delete;
  // Deletes the display list when its context is current; a list of a
  // context that is not current goes with that context.
  ~rOpenGlGeo() override;

  // Fills the arrays from a mesh of triangles: false (and nothing filled)
  // when the mesh has no polygons or one that is not a triangle. The points
  // are renumbered 0 .. n-1 in list order. The uses of a point form
  // smoothing groups: uses joined by smooth edges (rEdge::Smooth, after the
  // mesh's Update(true)) or carrying the same normal share one array vertex
  // with the mean of their normals; across sharp, open and non-manifold
  // edges each side has its own vertex. Array vertices come in the order
  // their groups first appear in polygon order.
  bool Build(rPolyMesh* mesh);

  // Draws the triangles: through the display list, compiled on the first
  // draw in the current context; from the arrays in any other context.
  void Draw();
  // Deletes the display list (its context must be current).
  void DeleteList();

  int displayList = -1;
  // Array vertices (a point split by smoothing groups counts once per group).
  int pointCount = 0;
  int polygonCount = 0;
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<float> texCoords;
  std::vector<unsigned> indices;

private:
  void DrawArrays() const;
  const void* listContext_ = nullptr;
};
