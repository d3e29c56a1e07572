#pragma once
// rOpenGlGeo: the GL-side cache of a triangle mesh. It holds the mesh as
// flat arrays (one normal and one texture coordinate per point, three point
// indices per triangle) drawn with one glDrawElements call, and compiles
// that call into a display list the first time it is drawn in a context.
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
  // when the mesh has no polygons or one of more than three corners. The
  // points are renumbered 0 .. n-1 in list order; a point used by several
  // triangles takes the normal of its last use.
  bool Build(rPolyMesh* mesh);

  // Draws the triangles: through the display list, compiled on the first
  // draw in the current context; from the arrays in any other context.
  void Draw();
  // Deletes the display list (its context must be current).
  void DeleteList();

  int displayList = -1;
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
