// Frames per second of a mesh of 1 000 000 triangles drawn from its GL-side
// cache (one display list) against the same triangles in immediate mode,
// one glBegin/glEnd per triangle as the plain mesh walk draws them. Runs
// on an X server (DISPLAY); prints the ratio of the two at the end.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <memory>

#include "ropenglmeshcache.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"

namespace {

// The grid has 1001 x 501 = 501 501 points, as each direction needs one more point than cells.
constexpr int kColumns = 1000;
constexpr int kRows = 500;  // two triangles per cell: 1 000 000 triangles

// Ready is set as the constructor's last step, so any early return leaves it false and Frames
// skips the run. The members are destroyed in reverse order: the cache before the mesh it was
// built from, the context before its window.
struct Scene {
  QWindow window;
  QOpenGLContext context;
  rPolyMesh mesh;
  rOpenGlGeo geo;
  bool ready = false;

  Scene() {
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.resize(640, 480);
    window.show();
    if (!context.create() || !context.makeCurrent(&window)) return;
    std::vector<rPolyPoint*> p;
    p.reserve(std::size_t(kColumns + 1) * (kRows + 1));
    for (int y = 0; y <= kRows; ++y)
      for (int x = 0; x <= kColumns; ++x) p.push_back(mesh.AddPoint(x, y, 0.0));
    // Points are stored row by row with 1001 to a row: at(2, 1) is 1 * 1001 + 2 = 1003.
    // Neighbouring triangles share these points.
    auto at = [&](int x, int y) { return p[std::size_t(y) * (kColumns + 1) + std::size_t(x)]; };
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kColumns; ++x) {
        // Both triangles share the diagonal from (x, y) to (x + 1, y + 1) and run
        // counter-clockwise, so they face the same way.
        rPolygon* a = mesh.NewPolygon();
        a->AddVertex(at(x, y)), a->AddVertex(at(x + 1, y)), a->AddVertex(at(x + 1, y + 1));
        rPolygon* b = mesh.NewPolygon();
        b->AddVertex(at(x, y)), b->AddVertex(at(x + 1, y + 1)), b->AddVertex(at(x, y + 1));
      }
    if (!geo.Build(&mesh)) return;
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit of margin keeps the whole grid in view, so no triangle is clipped in either run.
    glOrtho(-1.0, kColumns + 1.0, -1.0, kRows + 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    ready = true;
  }
  // Runs before the members are destroyed, while the context the list belongs to still exists.
  ~Scene() {
    if (ready) geo.DeleteList();
  }
};

Scene* gScene = nullptr;
// Index 0 is immediate mode and 1 the display list; 0.0 means no figure was taken.
double gFps[2] = {0.0, 0.0};

void DrawImmediate(const rPolyMesh& mesh) {
  for (const rPolygon* t : mesh.Polygons()) {
    glBegin(GL_POLYGON);
    for (const rVertex* v : t->Vertices()) {
      glNormal3fv(v->GetNormal());
      const rVector& q = v->GetPoint()->position;
      glVertex3d(q.x, q.y, q.z);
    }
    glEnd();
  }
}

void Frames(benchmark::State& state, bool cached) {
  if (!gScene || !gScene->ready) {
    state.SkipWithError("no OpenGL context (is DISPLAY set?)");
    return;
  }
  gScene->context.makeCurrent(&gScene->window);
  if (cached) gScene->geo.Draw();  // compiles the list outside the timing
  // Waits for the setup drawing, which would otherwise run into the first timed frame.
  glFinish();
  std::int64_t frames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    cached ? gScene->geo.Draw() : DrawImmediate(gScene->mesh);
    // Without this wait the loop would time only the queueing of commands. No buffers are swapped,
    // so the display's refresh does not cap the rate.
    glFinish();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The library may call this several times with different iteration counts; the last call's
  // figure stays for main. 120 frames in 2 s give 60.
  gFps[cached ? 1 : 0] = seconds > 0.0 ? double(frames) / seconds : 0.0;
  state.counters["fps"] = gFps[cached ? 1 : 0];
  state.counters["triangles"] = double(gScene->mesh.PolygonCount());
}

void BM_MeshDrawImmediate(benchmark::State& state) { Frames(state, false); }
void BM_MeshDrawDisplayList(benchmark::State& state) { Frames(state, true); }
// Wall time is used because waiting for the graphics hardware need not show up as CPU time.
BENCHMARK(BM_MeshDrawImmediate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshDrawDisplayList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  {
    // Built after the arguments are accepted and shared by both benchmarks. The block destroys it
    // while the application still exists.
    auto scene = std::make_unique<Scene>();
    gScene = scene.get();
    benchmark::RunSpecifiedBenchmarks();
    gScene = nullptr;
  }
  // A filter or a skipped run can leave either figure at zero, and then there is no ratio to
  // print.
  if (gFps[0] > 0.0 && gFps[1] > 0.0)
    std::printf("display list / immediate mode: %.1f / %.1f fps, ratio %.2f\n", gFps[1], gFps[0], gFps[1] / gFps[0]);
  benchmark::Shutdown();
  return 0;
}
