#pragma once
// A textured square in the 3D view that always faces the viewer at a
// constant size in pixels, drawn over the scene at the centre of a display
// node's own geometry and moving with it; a handle of the handle controller,
// so that a click on it runs command. Used by the note and the program
// billboards.
#include "scene/rdsgnode.h"

class QImage;
class rBitmap;
class rCommand;
class rCommandManager;
class rLayer;
class rMaterial;
class rPolyMesh;

// The square's corners in pixels, relative to the centre: x from left to
// right, y from bottom to top; the texture runs across it from (0, 0) at
// the lower left to (1, 1) at the upper right.
struct rScreenSquare {
  int left, bottom, right, top;
};

// Makes the billboard named name under display (linked as its child) and
// registers it as a handle of command with manager's handle controller
// (none when manager is null). mesh, when given, receives the square.
rDsgGroup* rNewScreenBillboard(const char* name, const rScreenSquare& square, rMaterial* material, rLayer* layer,
                               rDsgGroup* display, rCommandManager* manager, rCommand* command,
                               rPolyMesh** mesh = nullptr);

// A picture as a billboard's texture: RGBA rows from the top.
void rBillboardPictureToBitmap(const QImage& picture, rBitmap& bitmap);
// A billboard's material: white, lit and textured, blended over what lies
// behind it.
rMaterial* rNewBillboardMaterial(const char* name, rBitmap* texture);
