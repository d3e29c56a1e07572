/*
 * Builds a billboard from parts that feed one another: a picture is copied into a bitmap, the
 * bitmap becomes a material's texture, and the material covers a four-cornered mesh held by a new
 * overlay group. The functions share no state, so whatever one makes must be handed to the next by
 * the caller.
 */
#include "view3d/rscreenbillboard.h"

#include <QImage>
#include <algorithm>

#include "scene/rbitmap.h"

#include "scene/rbound.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rtransforms.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"

rDsgGroup* rNewScreenBillboard(const char* name, const rScreenSquare& square, rMaterial* material, rLayer* layer,
                               rDsgGroup* display, rCommandManager* manager, rCommand* command, rPolyMesh** made) {
  auto* element = new rDsgGroup(name);
  auto* mesh = new rPolyMesh;
  mesh->AddFlags(rGeoSet::Shown | rGeoSet::ConstantSize | rGeoSet::NeverCulled | rGeoSet::Facing);
  mesh->SetMaterial(material);
  mesh->SetInheritance(2);
  mesh->SetLayer(layer);
  struct Corner {
    int x, y;
    float u, v;
  };
  // Clockwise from the lower left: a square from -8 to 8 gives (-8,-8), (-8,8), (8,8), (8,-8).
  const Corner corners[4] = {{square.left, square.bottom, 0.0f, 0.0f},
                             {square.left, square.top, 0.0f, 1.0f},
                             {square.right, square.top, 1.0f, 1.0f},
                             {square.right, square.bottom, 1.0f, 0.0f}};
  rPolygon* polygon = mesh->NewPolygon();
  for (const Corner& c : corners) {
    rPolyPoint* point = mesh->AddPoint(double(c.x), double(c.y), 0.0);
    point->SetUV(c.u, c.v);
    polygon->AddVertex(point);
  }
  polygon->Update();
  polygon->SetMaterial(material);
  mesh->Update(true);

  element->AllocBound()->SetUnbounded(true);
  element->AllocGeometry();
  element->AllocTransform();
  element->SetLevel(rDsgGroup::OverlayLevel);
  // Without a display node or geometry of its own, the billboard sits at the local origin.
  const rGeoContainer* own = display ? display->GetGeoContainer() : nullptr;
  const rVector centre = own ? own->GetBBox().GetCenter() : rVector(0.0);
  rMatrix place;
  place.SetPosition(centre.x, centre.y, centre.z);
  element->GetTransforms()->SetLocalMatrix(place);
  element->GetGeoContainer()->AddSet(mesh);
  if (display) element->Link(display);
  // Lacking either manager or command, the square is still built and linked, but takes no clicks
  // as a handle.
  if (manager && command)
    if (rHandleController* handles = manager->GetHandleController())
      handles->RegisterHandle(command, element, mesh, 0, 3);
  if (made) *made = mesh;
  return element;
}

void rBillboardPictureToBitmap(const QImage& picture, rBitmap& bitmap) {
  // Converting first gives four bytes per pixel whatever the picture's format, matching the
  // four-channel bitmap.
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  bitmap = rBitmap(rgba.width(), rgba.height(), 4);
  // The bitmap's row size sets the copy length, so it must not exceed the image's scan line: 32
  // pixels make 128 bytes.
  for (int y = 0; y < rgba.height(); ++y)
    std::copy(rgba.constScanLine(y), rgba.constScanLine(y) + bitmap.GetRowSize(), bitmap.GetRow(y));
  bitmap.Changed();
}

rMaterial* rNewBillboardMaterial(const char* name, rBitmap* texture) {
  auto* m = new rMaterial(name);
  m->SetTransparencyMode(2);
  m->SetBlendMode(3);
  m->SetMode(1);
  m->SetAmbient(1.0f, 1.0f, 1.0f, 1.0f);
  m->SetDiffuse(1.0f, 1.0f, 1.0f, 1.0f);
  // With a null texture the material stays plain white.
  if (texture) m->SetTexture1(texture);
  return m;
}
