/*
 * Renders the active 3D view into an offscreen target of the requested size and hands the picture
 * to an image writer. The one state creates the target, hides handles and highlights for the time
 * of drawing, copies the view's camera settings to a camera with the picture's aspect, and reads
 * the result back as a bitmap. Drawing ends and its resources are released before the file is
 * written. The tile calculation and the writing step are static, so they can be used without
 * running the command.
 */
#include "simulation/commands/rsavebitmapcommand.h"

#include <memory>

#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rstorable.h"
#include "foundation/rtexthook.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rbitmap.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgtraverser.h"
#include "scene/rfont.h"
#include "scene/rprogresscontext.h"
#include "scene/rrenderer.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rbitmapreader.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "service/rmatreader.h"
#include "service/rselection.h"

// With a null manager neither the constructor nor the destructor does anything. The selection pool
// may be missing too; the handles are then still switched.
rImageExportScreen::rImageExportScreen(rCommandManager* manager) : manager_(manager) {
  if (!manager_) return;
  manager_->GetHandleController()->SetHandleVisibility(false);
  if (rSelectionPool* pool = manager_->GetSelectionPool()) pool->UnHilightAll();
}

// Switches on in the reverse order of the constructor. It sets handles and highlights on
// unconditionally and does not remember whether they were on before.
rImageExportScreen::~rImageExportScreen() {
  if (!manager_) return;
  if (rSelectionPool* pool = manager_->GetSelectionPool()) pool->HilightAll();
  manager_->GetHandleController()->SetHandleVisibility(true);
}

rSaveBitmapCommand::rSaveBitmapCommand() : rTCommand4(Interactive) {
  SetName("rSaveBitmapCommand");
  AddState(&rSaveBitmapCommand::StartState);
}

// When the result is false, tileCount and tileSize are left untouched. With size 1004 and
// largestTile 300, the size becomes 1005 and adjusted is true; 1005 / 300 rounds up to 4, made odd
// is 5, and each tile gets 1005 / 5 = 201 pixels.
bool rSaveBitmapCommand::FindOddTileCount(int size, int largestTile, int& tileCount, int& tileSize, bool& adjusted) {
  if (size <= 0) return false;
  adjusted = false;
  if (size <= largestTile) {
    tileCount = 1;
    tileSize = size;
    return true;
  }
  // This test also keeps the divisions below from dividing by zero. It comes after the one-tile
  // case, which a positive size cannot reach with such a limit.
  if (largestTile <= 0) return false;  // no tile could hold a pixel
  int s = size;
  if (s % 2 == 0) {  // an even int is below INT_MAX
    ++s;
    adjusted = true;
  }
  tileCount = s / largestTile + (s % largestTile ? 1 : 0);
  // Adding a tile only makes the tiles smaller, so they stay within largestTile.
  if (tileCount % 2 == 0) ++tileCount;
  tileSize = s / tileCount;
  return true;
}

rString rSaveBitmapCommand::SnapshotWriterName() {
  const rString name = rEnvironment::GetValue<rStoreString>(rEnvironment::GetGlobal(), "Writers.Bitmap.Snapshot");
  return name.IsEmpty() ? rString("rbmp") : name;
}

// The address in written is set before anything can fail, so the caller can name it in an error
// message. The extension is changed on that copy, not on target.
bool rSaveBitmapCommand::WriteImage(const rUri& target, rBitmapReader* preferred, const rBitmap& bitmap, rUri& written,
                                    rString& reason) {
  written = target;
  const rString name = SnapshotWriterName();
  rBitmapReader* writer = rBitmapReader::FindWriter(preferred, name.c_str());
  if (writer) writer->SetBitmapUriExtension(written);
  // Without a writer the address's own extension chooses one; with none
  // either, WriteBitmap gives the reason.
  return rBitmapReader::WriteBitmap(written, bitmap, writer, &reason);
}

void rSaveBitmapCommand::StartState() {
  // Set first, so that every early return below also ends the command.
  SetNextState(nullptr);
  auto* param = GetParam();
  if (!param) return;
  const rUri target = param->Get1();
  rBitmapReader* preferred = param->Get2();
  const int width = param->Get3(), height = param->Get4();

  auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  rProgressContext::Instance progress(rString(), false, false);
  progress.Set(-1.0);

  rRenderer* renderer = rRenderer::First();
  // The target is created before the handles and highlights are touched, so a failure here shows
  // its message with the screen unchanged.
  std::unique_ptr<rOffscreenTarget> offscreen(renderer ? renderer->CreateOffscreenTarget(width, height) : nullptr);
  if (!offscreen) {
    dIzuzDialog::GetGlobal()->Message(rLocalText("Failed to create bitmap, try with smaller resolution").c_str(),
                                      rLocalText("Warning").c_str(), dIzuzDialog::Warning, dIzuzDialog::ButtonsOK);
    return;
  }

  std::unique_ptr<rBitmap> picture;
  {
    // Lives only for this block: each return inside it, and its normal end, brings handles and
    // highlights back before the file is written.
    rImageExportScreen screen(GetCommandManager());
    auto* view = app ? dynamic_cast<r3dWindowData*>(app->GetActiveWindowData()) : nullptr;
    rDsgGraph* graph = app ? app->GetDisplayRoot() : nullptr;
    if (!view || !view->GetTraverser() || !graph) return;
    std::unique_ptr<rDsgTraverser> traverser(offscreen->CreateTraverser());
    if (!traverser) return;

    // The view's placement and projection at the picture's own aspect.
    r3dWindowData pictureView;
    pictureView.SetTraverser(traverser.get());
    pictureView.SetViewport(0, 0, width, height);
    pictureView.SetPerspective(view->GetFieldOfView(), view->GetNear(), view->GetFar());
    pictureView.SetOrthographic(view->IsOrthographic());
    pictureView.SetAngles(view->GetHorizontalAngle(), view->GetVerticalAngle(), false);
    pictureView.SetDistance(view->GetDistance(), false);
    pictureView.SetLookAt(view->GetLookAt(), true);
    rDsgCamera camera("SnapshotCamera");
    camera.SetViewMatrix(pictureView.GetViewMatrix());
    camera.SetFieldOfView(pictureView.GetFieldOfView());
    camera.SetNear(pictureView.GetNear());
    camera.SetFar(pictureView.GetFar());
    camera.SetOrthographic(pictureView.IsOrthographic());
    // The conversion to double avoids an integer division: 1600 by 900 gives about 1.78 and not 1.
    camera.SetAspect(double(width) / double(height));

    rTSmartRefPtr<rFont2D> font(new rFont2D("Arial", 16));  // weight 3, normal: the view's own
    traverser->SetDefaultFont2D(font.Get());
    traverser->SetDefaultMaterial(rMatReader::FindMaterial("#DEFAULT", true));
    // The background comes from the view's own traverser, so the picture has the same colour as
    // the window.
    const float* background = view->GetTraverser()->GetBackgroundColor();
    traverser->SetBackgroundColor(background[0], background[1], background[2]);

    traverser->RenderBegin(graph, &camera, nullptr);
    // The bitmap is taken over by picture, which is declared outside the block and so outlives the
    // traverser and the target.
    picture.reset(offscreen->GetBitmap());
    traverser.reset();  // before the font and the target it draws into
  }
  offscreen.reset();
  // A picture that is missing or empty ends the command without a message.
  if (!picture || picture->IsEmpty()) return;

  rUri written;
  rString reason;
  // The message names written, the address with the writer's extension, since that is the file
  // that was tried.
  if (!WriteImage(target, preferred, *picture, written, reason))
    ErrorMessage(rLocalText("Cannot write the image %1: %2", written.GetShownText().c_str(), reason.c_str()));
}
