/*
 * Draws a layout or a component offscreen and adds the encoded picture to an archive. Write works
 * through one view object: it measures the subject's box, lets the view find a distance and
 * clipping planes for it, copies the outcome into a camera, renders, reads the pixels back and
 * encodes them. Temporary changes to the screen and the world are held by two scope objects, so
 * leaving early undoes them as well. Thrown errors become posted messages and a false result. The
 * archive entry is added last, once the picture has been encoded.
 */
#include "simulation/commands/rsnapshoticon.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/rarchive.h"
#include "foundation/renvironment.h"
#include "foundation/rmatrix.h"
#include "foundation/rtexthook.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rbitmap.h"
#include "scene/rbound.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgtraverser.h"
#include "scene/rfont.h"
#include "scene/rgeocontainer.h"
#include "scene/rmessage.h"
#include "scene/rrenderer.h"
#include "service/r3dwindowdata.h"
#include "service/rbitmapreader.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "service/rmatreader.h"
#include "service/rselection.h"
#include "simulation/resource/rsimnode.h"

namespace {

constexpr int kIconSize = 128;
constexpr double kTurn = 30.0;
constexpr double kTilt = -30.0;
constexpr float kGrey = 0.753f;
const char* const kDefaultWriter = "rtargareader";

const char* BaseName(rSnapshotIcon::Subject subject) {
  return subject == rSnapshotIcon::Layout ? "layout_icon" : "component_icon";
}

// Hides the command handles and takes the selection highlights off for the
// drawing; both come back however the drawing ends.
struct QuietScreen {
  explicit QuietScreen(rCommandManager* manager) : manager(manager) {
    // Without a manager or a handle controller nothing is hidden; the destructor repeats the test
    // and does not rely on this one.
    if (rHandleController* h = manager ? manager->GetHandleController() : nullptr) h->SetHandleVisibility(false);
  }
  ~QuietScreen() {
    Hilight();
    if (rHandleController* h = manager ? manager->GetHandleController() : nullptr) h->SetHandleVisibility(true);
  }
  void UnHilight() {
    if (rSelectionPool* pool = manager ? manager->GetSelectionPool() : nullptr) {
      pool->UnHilightAll();
      unhilighted = true;
    }
  }
  void Hilight() {
    // Write calls this right after drawing and the destructor calls it again; the flag makes the
    // second call do nothing, and also keeps highlights from being switched on when they were
    // never taken off.
    if (!unhilighted) return;
    unhilighted = false;
    if (rSelectionPool* pool = manager ? manager->GetSelectionPool() : nullptr) pool->HilightAll();
  }
  rCommandManager* manager;
  bool unhilighted = false;
};

// The world's own geometry (the floor) kept aside while the layout's box is
// measured and drawn; it goes back however the drawing ends.
struct FloorAside {
  explicit FloorAside(rSimNode* world) : world(world) {
    // The display element's container: the program hangs the floor there.
    own = world->Visualization()->GetGeoContainer();
    // A world without a container has nothing to set aside; own stays null and the destructor then
    // skips its half too.
    if (!own) return;
    own->MoveContent(&aside);
    // The graph must follow each move of the content, otherwise the world's bound and the drawing
    // would still include the floor.
    world->UpdateGraph(false);
  }
  ~FloorAside() {
    if (!own) return;
    aside.MoveContent(own);
    world->UpdateGraph(false);
  }
  rSimNode* world;
  rGeoContainer* own = nullptr;
  rGeoContainer aside;
};

// The subject's box as centre and half-diagonal, in world coordinates.
struct Box {
  rVector c{0.0};
  rVector e{0.0};
};

// Updates the world's graph first, so that the bound and the world matrix read below are current.
// A component without a valid bound gives its own position with a zero half-diagonal.
Box ComponentBox(rSimNode* component) {
  if (rSimNode* world = component->GetWorldRootNode()) world->UpdateGraph(false);
  Box box;
  const rBound* bound = component->GetBound();
  if (!bound || !bound->IsValid()) {
    box.c = component->Transform()->GetWorldMatrix().GetPosition();
    return box;
  }
  const rMatrix& w = component->Transform()->GetWorldMatrix();
  // The centre is a point and takes the matrix's translation; the half-diagonal is a direction and
  // must not. For a component moved by (100, 0, 0) without rotation, the centre shifts by 100 and
  // the half-diagonal stays the same.
  box.c = w.Transform(bound->GetCenter());
  box.e = w.TransformNormal(bound->GetHalfDiagonal());
  return box;
}

}  // namespace

double rSnapshotFillSize(const rMatrix& worldToCamera, double focalLength, double distance, const rVector& c,
                         const rVector& e) {
  // The negated test also refuses NaN, which a plain "<= 0" would let through; the focal length is
  // a divisor further down.
  if (!(focalLength > 0.0) || !std::isfinite(focalLength)) return 0.0;
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  bool any = false;
  for (int i = 0; i < 8; ++i) {
    // The three low bits of i choose the signs: i = 5 (binary 101) gives +e.x, -e.y, +e.z. All
    // sign combinations are visited, so negative components in e yield the same eight corners.
    const rVector corner(c.x + (i & 1 ? e.x : -e.x), c.y + (i & 2 ? e.y : -e.y), c.z + (i & 4 ? e.z : -e.z));
    const rVector p = worldToCamera.Transform(corner);
    const double depth = -p.z;  // the camera looks along its -z
    if (!(depth > 0.0)) continue;
    const double x = p.x * focalLength / depth, y = p.y * focalLength / depth;
    if (!any) {
      minX = maxX = x;
      minY = maxY = y;
      any = true;
    } else {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  }
  if (!any) return 0.0;
  // The picture is centred on the look-at point, so the side reaching further out decides. With
  // focal length 2 and distance 10, a corner at x = 3 and depth 8 projects to 0.75 and gives 0.75
  // / 2 * 10 = 3.75: more than 3, because the corner is nearer than the look-at point.
  const double halfWidth = std::max(maxX, -minX) / focalLength * distance;
  const double halfHeight = std::max(maxY, -minY) / focalLength * distance;
  const double size = std::max(halfWidth, halfHeight);
  // NaN fails the comparison and infinity the second test, so the caller gets either a usable
  // positive size or 0.
  return size > 0.0 && std::isfinite(size) ? size : 0.0;
}

rString rSnapshotIcon::WriterName() {
  rString name = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Writers.Bitmap.Icons");
  return name.IsEmpty() ? rString(kDefaultWriter) : name;
}

rString rSnapshotIcon::EntryName(Subject subject) {
  rString entry(BaseName(subject));
  const rBitmapReader* writer = rBitmapReader::FindWriter(WriterName().c_str());
  if (writer) entry += rString(".") + writer->GetExtension();
  return entry;
}

bool rSnapshotIcon::Write(Subject subject, rSimNode* node, rDsgGraph* graph, rCommandManager* manager,
                          const rUri& target, rArchiveWriter& archive, rUri& icon) {
  rRenderer* renderer = rRenderer::First();
  if (!renderer || !node || !graph) return false;
  // Declared outside the try block so that it outlives the traverser drawing into it, also when an
  // exception unwinds the block.
  std::unique_ptr<rOffscreenTarget> offscreen(renderer->CreateOffscreenTarget(kIconSize, kIconSize));
  if (!offscreen) return false;

  rMessageLevel level(subject == Layout ? rLocalText("Writing layout snapshot")
                                        : rLocalText("Writing component snapshot"));
  // Stands before the try block, so its destructor runs after a catch block has posted the
  // message.
  QuietScreen screen(manager);
  try {
    rTSmartRefPtr<rFont2D> font(new rFont2D("Courier", 12));  // weight 3, normal
    std::unique_ptr<rDsgTraverser> traverser(offscreen->CreateTraverser());
    if (!traverser) throw rMessage(rLocalText("No drawing surface for the snapshot"), level);
    traverser->SetDefaultFont2D(font.Get());
    traverser->SetDefaultMaterial(rMatReader::FindMaterial("#DEFAULT", true));
    traverser->SetBackgroundColor(kGrey, kGrey, kGrey);

    rDsgCamera camera;
    r3dWindowData view;
    view.SetTraverser(traverser.get());
    view.SetViewport(0, 0, kIconSize, kIconSize);
    view.SetAngles(kTurn, kTilt, false);

    std::unique_ptr<FloorAside> floor;
    Box box;
    rDsgNode* start = nullptr;
    if (subject == Layout) {
      // A copy, because setting the floor aside updates the graph and the bound behind the pointer
      // may change with it.
      const rBound before = *node->GetBound();
      // Held by pointer so that the floor can go back as soon as the drawing is done, not only at
      // the end of the block.
      floor = std::make_unique<FloorAside>(node);
      const rBound* after = node->GetBound();
      const rBound& used = node->GetFirstChild() && after->IsValid() ? *after : before;
      if (used.IsValid()) box.c = used.GetCenter(), box.e = used.GetHalfDiagonal();
    } else {
      box = ComponentBox(node);
      start = node->Visualization();
    }

    view.SetLookAt(box.c, true);
    // A first distance for the measurement that follows: a half-diagonal of (3, 4, 0) has length 5
    // and puts the camera 10 away.
    view.SetDistance(2.0 * box.e.Length(), true);
    const double size = rSnapshotFillSize(view.GetWorldToCamera(), view.GetFocalLength(), view.GetDistance(), box.c, box.e);
    // A size of 0 means there is nothing to fit, and the first distance stays.
    if (size > 0.0) view.MoveToFill(size, true);
    // The clipping planes hold the whole box whatever the distance came to.
    view.FitClipPlanes(rBBox(box.c - rVector(std::fabs(box.e.x), std::fabs(box.e.y), std::fabs(box.e.z)),
                             box.c + rVector(std::fabs(box.e.x), std::fabs(box.e.y), std::fabs(box.e.z))));
    // Copied only now, since the fill and the clipping planes above still change the view.
    camera.SetViewMatrix(view.GetViewMatrix());
    camera.SetFieldOfView(view.GetFieldOfView());
    camera.SetNear(view.GetNear());
    camera.SetFar(view.GetFar());
    // The target is square, kIconSize both ways.
    camera.SetAspect(1.0);

    // Highlights are off just for the rendering itself; measuring before it and encoding after it
    // do not need that.
    screen.UnHilight();
    traverser->RenderBegin(graph, &camera, start);
    screen.Hilight();
    // Returned before the readback and encoding, neither of which needs the world without its
    // floor.
    floor.reset();

    std::unique_ptr<rBitmap> picture(offscreen->GetBitmap());
    traverser.reset();  // before the target it draws into
    if (!picture || picture->IsEmpty()) throw rMessage(rLocalText("The snapshot could not be read back"), level);
    const rString writerName = WriterName();
    const rBitmapReader* writer = rBitmapReader::FindWriter(writerName.c_str());
    if (!writer) throw rMessage(rLocalText("No image writer named %1", writerName.c_str()), level);
    std::string bytes;
    rString reason;
    if (!writer->Encode(*picture, bytes, &reason))
      throw rMessage(rLocalText("The snapshot could not be encoded by %1", writerName.c_str()), reason,
                     rMessage::Highlight);
    // Uses the same configured writer name as the encoding above, so the entry's extension fits
    // its content.
    const rString entry = EntryName(subject);
    if (!archive.Add(entry, std::move(bytes))) throw rMessage(rLocalText("Error writing file"), level);
    // Assigned only after the archive took the entry; on every failure the caller's icon keeps its
    // former value.
    icon = target;
    icon.SetFragment(entry.c_str());
    return true;
  } catch (const rMessage& m) {
    rMessageContext::Get()->AddMessage(m);
  } catch (const rException& e) {
    rMessageContext::Get()->AddMessage(rMessage(e.GetError(), level));
  } catch (const std::exception& e) {
    rMessageContext::Get()->AddMessage(rMessage(rString(e.what()), level));
  }
  return false;
}
