// The image export commands "simSaveBitmap" and "simSaveScreen" with a
// renderer that draws nothing: its traversers record the camera and what
// the screen showed when they were asked to draw, its pictures are one flat
// colour. What must hold: the offscreen picture has the requested size and
// aspect and keeps the view's placement; the screen picture's width is cut
// to a multiple of 8; handles and highlights are off while drawing and back
// on every path; failures are reported, never silent.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rdialog.h"
#include "foundation/renvironment.h"
#include "foundation/rmatrix.h"
#include "foundation/rstorable.h"
#include "foundation/ruri.h"
#include "rt/rtcmdevent.h"
#include "scene/rbitmap.h"
#include "scene/rdsgcamera.h"
#include "scene/rdsggraph.h"
#include "scene/rdsgtraverser.h"
#include "scene/rfont.h"
#include "scene/rrenderer.h"
#include "service/r3dwindowdata.h"
#include "service/rapplicationdata.h"
#include "service/rbitmapreader.h"
#include "service/rcommandmanager.h"
#include "service/rhandlecontroller.h"
#include "service/rselection.h"
#include "simulation/commands/rsavebitmapcommand.h"
#include "simulation/commands/rsavescreencommand.h"
#include "testsupport.h"

namespace {

// What a traverser saw when it was asked to draw.
struct ImgxDraw {
  // The flags start as true, the opposite of what the tests expect while drawing, and the font
  // fields start as absent. A field that RenderBegin did not fill therefore fails its check
  // instead of passing by chance.
  double aspect = 0.0;
  rMatrix pose;
  double fov = 0.0, near = 0.0, far = 0.0;
  bool handlesShown = true;
  bool highlighted = true;
  float background[3] = {0.0f, 0.0f, 0.0f};
  bool hasFont = false;
  int fontWeight = 0;
};

// Counts highlight changes like an active selection whose items show in the
// views (the pool lights only active selections again).
class ImgxHighlightProbe : public rSelection {
public:
  ImgxHighlightProbe() : rSelection("ImgxHighlightProbe") { rSelection::SetActive(true); }
  void HilightAll() override { lit = true; }
  void UnHilightAll() override { lit = false; }
  // Starts lit, so a draw that records it as dark proves that UnHilightAll was called before, and
  // a lit value afterwards proves that HilightAll followed.
  bool lit = true;
};

// The traverser, the target and the renderer point to the desk, while the desk holds a traverser
// and a renderer by value. Their classes therefore come first with this declaration only, and
// RenderBegin, which uses desk members, is defined after the desk.
struct ImgxDesk;

class ImgxTraverser : public rDsgTraverser {
public:
  explicit ImgxTraverser(ImgxDesk* desk) : desk_(desk) {}
  bool RenderBegin(rDsgGraph* graph, rDsgCamera* camera, rDsgNode* start) override;
  // The view's read-back: a flat picture of captureWidth x captureHeight.
  rBitmap* CaptureImage() override;
  // Left at 0 the read-back yields no bitmap at all. The sizes are independent of the view's
  // viewport, so a test can vary the picture without changing the camera.
  int captureWidth = 0, captureHeight = 0;

private:
  ImgxDesk* desk_;
};

// Returns a new bitmap and keeps no pointer to it. Pixels take three bytes, and each row is
// located through GetRow, so the loop assumes nothing about how rows follow one another.
rBitmap* ImgxFlatPicture(int w, int h) {
  auto* b = new rBitmap(w, h, 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = b->GetRow(y) + x * 3;
      p[0] = 40, p[1] = 90, p[2] = 200;
    }
  return b;
}

// Keeps the size it was asked for and returns pictures of just that size, so the dimensions in the
// written file show what the command requested.
class ImgxTarget : public rOffscreenTarget {
public:
  ImgxTarget(ImgxDesk* desk, int w, int h) : desk_(desk), w_(w), h_(h) {}
  int GetWidth() const override { return w_; }
  int GetHeight() const override { return h_; }
  // The new traverser knows only the desk. Any background colour or font recorded while it draws
  // was therefore handed over by the command.
  rDsgTraverser* CreateTraverser() override { return new ImgxTraverser(desk_); }
  rBitmap* GetBitmap() override { return ImgxFlatPicture(w_, h_); }

private:
  ImgxDesk* desk_;
  int w_, h_;
};

class ImgxRenderer : public rRenderer {
public:
  explicit ImgxRenderer(ImgxDesk* desk) : desk_(desk) {}
  // Like a GL renderer, it refuses sizes beyond its limit.
  rOffscreenTarget* CreateOffscreenTarget(int w, int h) override {
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return nullptr;
    return new ImgxTarget(desk_, w, h);
  }

private:
  ImgxDesk* desk_;
};

// Wires both commands to a view, a scene graph and a renderer that report back here: draws
// collects one record per drawing, errors the texts the manager reports. Each test builds its own
// desk, so both lists start empty.
struct ImgxDesk {
  ImgxDesk() {
    // The manager is declared before app and probe and so outlives them. Both are registered in
    // its pool by address, which is why the destructor takes them out again before the members go.
    manager.GetSelectionPool()->Register(&app);
    manager.GetSelectionPool()->Register(&probe);
    manager.RegisterCommand("simSaveBitmap", &saveBitmap);
    manager.RegisterCommand("simSaveScreen", &saveScreen);
    Connect(manager.GetErrorEvent(), this, &ImgxDesk::OnError, &client);
    app.SetDisplayRoot(&graph);
    app.SetActiveWindowData(&view);
    viewTraverser.SetBackgroundColor(0.25f, 0.5f, 0.75f);
    view.SetTraverser(&viewTraverser);
    // A width that is no multiple of 8, and an aspect of about 1.668 that differs from the 4.0 of
    // the wide offscreen picture, so the two cameras can be told apart.
    view.SetViewport(0, 0, 1001, 600);
    view.SetPerspective(35.0, 25.0, 5000.0);
    view.SetAngles(30.0, -20.0, false);
    view.SetDistance(1500.0, false);
    // The last of the three settings passes true where the earlier ones pass false, so the camera
    // is brought up to date once, with angles, distance and centre all in place.
    view.SetLookAt(rVector(100.0, 200.0, 300.0), true);
    rRenderer::Register(&renderer);
    // The default dialog's log is shared by all desks in the process; emptied here, its entries
    // belong to the current desk.
    dLogDialog::Default().ClearLog();
  }
  ~ImgxDesk() {
    rRenderer::Unregister(&renderer);
    manager.GetSelectionPool()->UnRegister(&probe);
    manager.GetSelectionPool()->UnRegister(&app);
  }
  bool SaveBitmap(const std::string& address, rBitmapReader* writer, int w, int h) {
    const rUri uri(address.c_str());
    // The result says that the command ran, not that a file was written: the refused and failing
    // exports return true as well. The event's parameter type is a reference, so the address is a
    // named local that lives until Execute returns.
    return manager.Execute("simSaveBitmap", 0,
                           new rTEventParam4<const rUri&, rBitmapReader*, int, int>(uri, writer, w, h));
  }
  bool SaveScreen(const std::string& address, rBitmapReader* writer) {
    const rUri uri(address.c_str());
    return manager.Execute("simSaveScreen", 0, new rTEventParam2<const rUri&, rBitmapReader*>(uri, writer));
  }
  // The screen is as it was: handles shown, highlights on.
  void ExpectScreenRestored() const {
    EXPECT_TRUE(const_cast<rCommandManager&>(manager).GetHandleController()->GetHandleVisibility());
    EXPECT_TRUE(probe.lit);
  }
  std::string File(const char* name) const { return rUri::FromLocalPath((dir / name).c_str()).GetString().Str(); }
  void OnError(int, const rString& text) { errors.push_back(text.Str()); }

  zstest::TempDir dir;
  rCommandManager manager;
  rApplicationData app;
  ImgxHighlightProbe probe;
  rDsgGraph graph;
  r3dWindowData view;
  ImgxTraverser viewTraverser{this};
  ImgxRenderer renderer{this};
  rSaveBitmapCommand saveBitmap;
  rSaveScreenCommand saveScreen;
  std::vector<ImgxDraw> draws;
  std::vector<std::string> errors;
  // Declared last and so destroyed first, before the errors list that the handler writes to and
  // before the manager whose event it is connected to.
  rEventClient client;
};

// Records the state at the moment of drawing, the only time the handles and highlights are meant
// to be off; after the command returns they are back and nothing could be seen. The offscreen
// traversers and the view's own one both end up here and share the desk's list.
bool ImgxTraverser::RenderBegin(rDsgGraph* graph, rDsgCamera* camera, rDsgNode* start) {
  rDsgTraverser::RenderBegin(graph, camera, start);
  ImgxDraw d;
  d.aspect = camera->GetAspect();
  d.pose = camera->GetViewMatrix();
  d.fov = camera->GetFieldOfView();
  d.near = camera->GetNear();
  d.far = camera->GetFar();
  d.handlesShown = desk_->manager.GetHandleController()->GetHandleVisibility();
  d.highlighted = desk_->probe.lit;
  const float* bg = GetBackgroundColor();
  d.background[0] = bg[0], d.background[1] = bg[1], d.background[2] = bg[2];
  d.hasFont = GetDefaultFont2D() != nullptr;
  // The weight is read only when there is a font; otherwise it stays 0 and the font check fails
  // without a null access.
  if (d.hasFont) d.fontWeight = GetDefaultFont2D()->GetWeight();
  desk_->draws.push_back(d);
  return true;
}

rBitmap* ImgxTraverser::CaptureImage() {
  return captureWidth > 0 ? ImgxFlatPicture(captureWidth, captureHeight) : nullptr;
}

// Width and height of a bmp file as stb writes it (bottom-up rows: the
// height is positive); -1 when the file is no bmp.
std::pair<int, int> ImgxBmpSize(const std::string& path) {
  const std::string bytes = zstest::ReadFile(path);
  // 54 bytes are the 14 of the bmp file header plus the 40 of the info header, so the reads at 18
  // to 25 below stay inside the data.
  if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) return {-1, -1};
  auto le = [&](std::size_t at) {
    // Each byte goes through uint8_t first, because a signed char above 127 would spread its sign
    // over the upper bits. A width of 4000 is stored as A0 0F 00 00: 160 + 15 * 256 = 4000.
    return int(std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24);
  };
  return {le(18), le(22)};
}

TEST(ImageExportBitmap, WideOffscreenPictureKeepsTheViewAtItsOwnAspect) {
  ImgxDesk desk;
  // The environment is global, so the key may be set before this test runs. Its state is noted
  // first, and the check at the end applies only if it was not.
  const bool writerKeySet = rEnvironment::GetGlobal()->IsSet("Writers.Bitmap.Snapshot");
  desk.manager.ClearWorldModified();
  ASSERT_TRUE(desk.SaveBitmap(desk.File("wide"), nullptr, 4000, 1000));
  // The export ends as any command that changes the world does.
  EXPECT_TRUE(desk.manager.IsWorldModified());
  ASSERT_EQ(desk.draws.size(), 1u);
  const ImgxDraw& d = desk.draws[0];
  // 4000 / 1000, the aspect of the requested picture and not the 1001 / 600 of the view's window.
  EXPECT_DOUBLE_EQ(d.aspect, 4.0);
  // Same angles, distance and centre give the same pose; the projection
  // is the view's.
  EXPECT_TRUE(d.pose.Equals(desk.view.GetViewMatrix(), 1e-9, 1e-9));
  EXPECT_DOUBLE_EQ(d.fov, 35.0);
  EXPECT_DOUBLE_EQ(d.near, 25.0);
  EXPECT_DOUBLE_EQ(d.far, 5000.0);
  EXPECT_FLOAT_EQ(d.background[2], 0.75f);
  EXPECT_TRUE(d.hasFont);
  EXPECT_EQ(d.fontWeight, 3) << "texts are drawn in normal weight, as the view draws them";
  EXPECT_FALSE(d.handlesShown);
  EXPECT_FALSE(d.highlighted);
  desk.ExpectScreenRestored();
  // The default writer ("rbmp") gives the address its extension.
  EXPECT_EQ(ImgxBmpSize(desk.dir / "wide.bmp"), std::make_pair(4000, 1000));
  EXPECT_TRUE(desk.errors.empty());
  // The view itself did not move.
  EXPECT_DOUBLE_EQ(desk.view.GetDistance(), 1500.0);
  if (!writerKeySet) {
    EXPECT_FALSE(rEnvironment::GetGlobal()->IsSet("Writers.Bitmap.Snapshot")) << "read, not stored";
  }
}

// Both addresses end in .tga, yet the files come out as .png and .bmp: the chosen writer replaces
// the extension. The second save runs while the environment still names the PNG writer, so its bmp
// shows that the argument wins.
TEST(ImageExportBitmap, WriterArgumentBeforeTheEnvironmentsName) {
  ImgxDesk desk;
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Writers.Bitmap.Snapshot", rStoreString("rpngreader"), 0);
  ASSERT_TRUE(desk.SaveBitmap(desk.File("named.tga"), nullptr, 30, 20));
  ASSERT_TRUE(desk.SaveBitmap(desk.File("given.tga"), rBitmapReader::FindWriter("rbmp"), 30, 20));
  // The entry outlives the desk, so it is replaced before the checks; otherwise later tests would
  // go on using the PNG writer.
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Writers.Bitmap.Snapshot", rStoreString(""), 0);
  // A PNG file starts with one non-letter byte followed by the letters PNG, hence the offset of 1.
  EXPECT_EQ(zstest::ReadFile(desk.dir / "named.png").substr(1, 3), "PNG");
  EXPECT_EQ(ImgxBmpSize(desk.dir / "given.bmp"), std::make_pair(30, 20));
  EXPECT_FALSE(std::filesystem::exists(desk.dir / "named.tga"));
  EXPECT_TRUE(desk.errors.empty());
}

TEST(ImageExportBitmap, NoOffscreenTargetShowsTheWarningBox) {
  // The first three are sizes the renderer refuses: too wide, zero and negative. The last has a
  // valid size but no registered renderer, and must end in the same box.
  const struct {
    int w, h;
    bool renderer;
  } cases[] = {{9000, 100, true}, {0, 100, true}, {100, -1, true}, {100, 100, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ImgxDesk desk;
    if (!c.renderer) rRenderer::Unregister(&desk.renderer);
    ASSERT_TRUE(desk.SaveBitmap(desk.File("refused.bmp"), nullptr, c.w, c.h));
    const auto log = dLogDialog::Default().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, rString("Failed to create bitmap, try with smaller resolution"));
    EXPECT_EQ(log[0].caption, rString("Warning"));
    EXPECT_EQ(log[0].type, dIzuzDialog::Warning);
    EXPECT_EQ(log[0].buttons, dIzuzDialog::ButtonsOK);
    EXPECT_TRUE(desk.draws.empty());
    EXPECT_FALSE(std::filesystem::exists(desk.dir / "refused.bmp"));
    desk.ExpectScreenRestored();
  }
}

TEST(ImageExportBitmap, MissingViewEndsQuietlyWithTheScreenRestored) {
  // One piece is taken away per round: the 3D view, the view's traverser or the scene graph. Both
  // commands run in each round and must draw nothing, write nothing and open no box.
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(missing);
    ImgxDesk desk;
    rWindowData flat;  // a window that is no 3D view
    if (missing == 0) desk.app.SetActiveWindowData(&flat);
    if (missing == 1) desk.view.SetTraverser(nullptr);
    if (missing == 2) desk.app.SetDisplayRoot(nullptr);
    ASSERT_TRUE(desk.SaveBitmap(desk.File("none.bmp"), nullptr, 64, 64));
    ASSERT_TRUE(desk.SaveScreen(desk.File("screen.bmp"), nullptr));
    EXPECT_TRUE(desk.draws.empty());
    EXPECT_TRUE(std::filesystem::is_empty(desk.dir.Path()));
    EXPECT_TRUE(dLogDialog::Default().Log().empty());
    desk.ExpectScreenRestored();
  }
}

TEST(ImageExportBitmap, WriteFailuresAreReportedWithAddressAndReason) {
  ImgxDesk desk;
  std::filesystem::create_directory(desk.dir.Path() / "folder.bmp");
  // The name matches no writer, so for the two saves without a writer argument the choice falls to
  // the address's extension: .xyz finds none, .png finds one.
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Writers.Bitmap.Snapshot", rStoreString("no such writer"), 0);
  // No writer of that name and an extension that names none either.
  ASSERT_TRUE(desk.SaveBitmap(desk.File("picture.xyz"), nullptr, 16, 16));
  // A folder where the file should go.
  ASSERT_TRUE(desk.SaveBitmap(desk.File("folder"), rBitmapReader::FindWriter("rbmp"), 16, 16));
  // Without a writer of that name the address keeps its extension, which
  // chooses the writer.
  ASSERT_TRUE(desk.SaveBitmap(desk.File("kept.png"), nullptr, 16, 16));
  rEnvironment::SetValue(rEnvironment::GetGlobal(), "Writers.Bitmap.Snapshot", rStoreString(""), 0);
  // Errors arrive in the order of the saves, so index 0 is the unknown extension and index 1 the
  // folder; the third save adds none.
  ASSERT_EQ(desk.errors.size(), 2u);
  EXPECT_NE(desk.errors[0].find("picture.xyz"), std::string::npos) << desk.errors[0];
  EXPECT_NE(desk.errors[0].find("No image writer"), std::string::npos) << desk.errors[0];
  EXPECT_NE(desk.errors[1].find("folder.bmp"), std::string::npos) << desk.errors[1];
  EXPECT_NE(desk.errors[1].find("not a regular file"), std::string::npos) << desk.errors[1];
  EXPECT_FALSE(std::filesystem::exists(desk.dir / "picture.xyz"));
  EXPECT_EQ(zstest::ReadFile(desk.dir / "kept.png").substr(1, 3), "PNG");
  desk.ExpectScreenRestored();
}

TEST(ImageExportScreen, WidthIsCutToAMultipleOfEight) {
  const struct {
    int w, h;
    int written;  // 0: no file
  } cases[] = {{1001, 600, 1000}, {1000, 600, 1000}, {15, 9, 8}, {8, 3, 8}, {7, 600, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ImgxDesk desk;
    desk.viewTraverser.captureWidth = c.w;
    desk.viewTraverser.captureHeight = c.h;
    desk.manager.ClearWorldModified();
    ASSERT_TRUE(desk.SaveScreen(desk.File("screen"), nullptr));
    // The flag is set in the cases without a file too, so it follows the command's run and not its
    // success.
    EXPECT_TRUE(desk.manager.IsWorldModified());
    ASSERT_EQ(desk.draws.size(), 1u);
    // Drawn with the view's own camera, without handles and highlights.
    EXPECT_NEAR(desk.draws[0].aspect, 1001.0 / 600.0, 1e-12);
    EXPECT_TRUE(desk.draws[0].pose.Equals(desk.view.GetViewMatrix(), 1e-9, 1e-9));
    EXPECT_FALSE(desk.draws[0].handlesShown);
    EXPECT_FALSE(desk.draws[0].highlighted);
    desk.ExpectScreenRestored();
    if (c.written) {
      EXPECT_EQ(ImgxBmpSize(desk.dir / "screen.bmp"), std::make_pair(c.written, c.h));
    } else {
      EXPECT_FALSE(std::filesystem::exists(desk.dir / "screen.bmp"));
    }
    EXPECT_TRUE(desk.errors.empty());
  }
}

TEST(ImageExportScreen, WriteFailureIsReported) {
  ImgxDesk desk;
  desk.viewTraverser.captureWidth = 64;
  desk.viewTraverser.captureHeight = 32;
  // The missing folders are not created. The error text already carries the extension of the
  // writer that was passed in, although the address had none.
  ASSERT_TRUE(desk.SaveScreen(desk.File("missing/folder/screen"), rBitmapReader::FindWriter("rpngreader")));
  ASSERT_EQ(desk.errors.size(), 1u);
  EXPECT_NE(desk.errors[0].find("screen.png"), std::string::npos) << desk.errors[0];
  desk.ExpectScreenRestored();
}

TEST(ImageExportTiles, OddTileCounts) {
  // Two tiles of 1024 would cover 2048, but the count has to be odd, so three are used. The
  // adjusted rows are the even sizes that get split, and their tiles agree with one pixel added:
  // 2049 / 3 = 683. Odd sizes just drop the remainder: 1025 / 3 gives 341.
  const struct {
    int size, largest;
    bool ok;
    int count, tile;
    bool adjusted;
  } cases[] = {
      {3001, 1024, true, 3, 1000, false}, {3000, 1024, true, 3, 1000, true},  {2048, 1024, true, 3, 683, true},
      {800, 1024, true, 1, 800, false},   {1024, 1024, true, 1, 1024, false}, {1025, 1024, true, 3, 341, false},
      {0, 1024, false, 0, 0, false},      {-5, 1024, false, 0, 0, false},
  };
  for (const auto& c : cases) {
    // The outputs start with values no valid case expects, and adjusted with the opposite of its
    // expected value, so a result the function fails to write is noticed.
    int count = -1, tile = -1;
    bool adjusted = !c.adjusted;
    EXPECT_EQ(rSaveBitmapCommand::FindOddTileCount(c.size, c.largest, count, tile, adjusted), c.ok) << c.size;
    // For a refused size only the return value is checked; the outputs are left open.
    if (!c.ok) continue;
    EXPECT_EQ(count, c.count) << c.size;
    EXPECT_EQ(tile, c.tile) << c.size;
    EXPECT_EQ(adjusted, c.adjusted) << c.size;
    EXPECT_EQ(count % 2, 1) << c.size;
    EXPECT_LE(tile, c.largest) << c.size;
  }
}

}  // namespace
