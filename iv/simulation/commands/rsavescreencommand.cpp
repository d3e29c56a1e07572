/*
 * Renders the active 3D view once more without handles and highlights and writes the picture to an
 * image file. The picture is captured inside a scope that holds the export state, then the view is
 * redrawn, and only then is the picture scaled and written.
 */
#include "simulation/commands/rsavescreencommand.h"

#include <memory>

#include "foundation/rtexthook.h"
#include "scene/rbitmap.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgtraverser.h"
#include "scene/rprogresscontext.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "simulation/commands/rsavebitmapcommand.h"

rSaveScreenCommand::rSaveScreenCommand() : rTCommand2(Interactive) {
  SetName("rSaveScreenCommand");
  AddState(&rSaveScreenCommand::StartState);
}

void rSaveScreenCommand::StartState() {
  // Set first, so that the command ends after this state on each of the early returns too.
  SetNextState(nullptr);
  auto* param = GetParam();
  if (!param) return;
  const rUri target = param->Get1();
  rBitmapReader* preferred = param->Get2();

  auto* app = dynamic_cast<rApplicationData*>(GetSelectionClass(rApplicationData::ClassID));
  rProgressContext::Instance progress(rString(), false, false);
  progress.Set(-1.0);

  std::unique_ptr<rBitmap> picture;
  {
    // The export state lasts as long as this object. The braces end it before the view is redrawn,
    // and leaving early ends it as well.
    rImageExportScreen screen(GetCommandManager());
    auto* view = app ? dynamic_cast<r3dWindowData*>(app->GetActiveWindowData()) : nullptr;
    rDsgGraph* graph = app ? app->GetDisplayRoot() : nullptr;
    rDsgTraverser* traverser = view ? view->GetTraverser() : nullptr;
    if (!traverser || !graph) return;
    // The camera the view draws with.
    rDsgCamera camera("ScreenCamera");
    camera.SetViewMatrix(view->GetViewMatrix());
    camera.SetFieldOfView(view->GetFieldOfView());
    camera.SetNear(view->GetNear());
    camera.SetFar(view->GetFar());
    camera.SetOrthographic(view->IsOrthographic());
    camera.SetAspect(view->GetAspect());
    traverser->RenderBegin(graph, &camera, nullptr);
    // The picture now belongs to this function and outlives the scope, so scaling and writing need
    // neither the traverser nor the camera.
    picture.reset(traverser->CaptureImage());
  }
  // The view shows its handles and highlights again.
  BatchRender();
  if (!picture || picture->IsEmpty()) return;
  // Drops the remainder: a width of 1283 becomes 1280, and a width of 7 becomes 0 and ends the
  // command.
  const int width = picture->GetWidth() - picture->GetWidth() % 8;
  if (width <= 0) return;
  picture->Scale(width, picture->GetHeight());

  rUri written;
  rString reason;
  // The address and reason passed in here are used in the error text if the write fails.
  if (!rSaveBitmapCommand::WriteImage(target, preferred, *picture, written, reason))
    ErrorMessage(rLocalText("Cannot write the image %1: %2", written.GetShownText().c_str(), reason.c_str()));
}
