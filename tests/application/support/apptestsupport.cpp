#include "apptestsupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "foundation/renvironment.h"
#include "mainwindow/unitmain.h"
#include "simcontext/rsimcontext.h"
#include "simulation/resource/rsimnode.h"
#include "simulation/resource/rsimworld.h"
#include "startup/rparameterinfo.h"
#include "view3d/rcgraphicsframe.h"
#include "view3d/rglformat.h"
#include "ropenglpanel.h"

namespace zsapptest {

void SetDefaultSurfaceFormat() { SetDefaultGLFormat(); }

QString ScreenshotDir() {
  const char* env = std::getenv("ZS_SCREENSHOT_DIR");
  const QString dir = QString::fromUtf8(env && *env ? env : ZS_SCREENSHOT_DIR_DEFAULT);
  QDir().mkpath(dir);
  return dir;
}

QString SaveScreenshot(const QImage& image, const QString& name) {
  const QString path = ScreenshotDir() + "/" + name + ".png";
  return image.save(path) ? path : QString();
}

QString Screenshot(QWidget* widget, const QString& name) { return SaveScreenshot(widget->grab().toImage(), name); }

QString ScreenshotWith(QWidget* window, QWidget* over, const QString& name) {
  const QString path = Screenshot(window, name);
  if (path.isEmpty()) return path;
  QImage picture(path);
  QPainter painter(&picture);
  painter.drawImage(over->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), over->grab().toImage());
  painter.end();
  return SaveScreenshot(picture, name);
}

void Hover(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

void ClickChild(QWidget* parent, const char* name) {
  QWidget* child = parent->findChild<QWidget*>(name);
  ASSERT_NE(child, nullptr) << name;
  ASSERT_TRUE(child->isVisible()) << name;
  QTest::mousePress(child, Qt::LeftButton);
  QTest::mouseRelease(child, Qt::LeftButton);
}

bool WaitForFrame(QOpenGLWidget* widget, int timeoutMs) {
  if (!widget) return false;
  int swapped = 0;
  const QMetaObject::Connection counting =
      QObject::connect(widget, &QOpenGLWidget::frameSwapped, widget, [&swapped] { ++swapped; });
  widget->update();
  const bool drawn = QTest::qWaitFor([&] { return swapped > 0; }, timeoutMs);
  QObject::disconnect(counting);
  return drawn;
}

std::unique_ptr<TFormMain> MakeMainWindow(const zstest::TempDir& dir, const char* ini, const QStringList& arguments) {
  QStringList args{"Zemostudio"};
  if (ini) {
    zstest::WriteFile(dir / "p.ini", std::string("[P]\n") + ini);
    args << QString::fromStdString("/i=" + dir / "p.ini") << "/p=P";
  }
  args << arguments;
  return std::make_unique<TFormMain>(nullptr, new rParameterInfo(nullptr, args, rString(dir / "Zemostudio")));
}

int ComponentCount(TFormMain& window) {
  int n = 0;
  for (rSimNode* c = window.GetSimContext()->Simulation.GetWorld()->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
  return n;
}

rSimNode* FindNode(rSimNode* node, const char* name) {
  const char* own = node->GetName(nullptr);
  if (own && std::string(own) == name) return node;
  for (rSimNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
    if (rSimNode* hit = FindNode(c, name)) return hit;
  return nullptr;
}

::testing::AssertionResult WaitUntilDrawn(TFormMain& window, bool layout) {
  if (!QTest::qWaitForWindowExposed(&window)) return ::testing::AssertionFailure() << "the window was not exposed";
  TCGraphicsFrame* frame = window.GetGraphicsFrame();
  if (!frame || !frame->GetPanel()) return ::testing::AssertionFailure() << "the window has no 3D view";
  if (!QTest::qWaitFor([&] { return frame->IsContextReady(); }, 10000))
    return ::testing::AssertionFailure() << "the 3D view got no context";
  rSimWorld* world = window.GetSimContext()->Simulation.GetWorld();
  if (layout && !QTest::qWaitFor([&] { return world->GetFirstChild() != nullptr; }, 10000))
    return ::testing::AssertionFailure() << "the layout of the command line was not opened";
  if (!WaitForFrame(frame->GetPanel())) return ::testing::AssertionFailure() << "the 3D view drew no picture";
  return ::testing::AssertionSuccess();
}

void SampleWindowTest::Open(const std::string& sample, const char* ini, bool maximised) {
  window = MakeMainWindow(tmp, ini, {QString::fromStdString(zstest::SamplePath(sample))});
  window->resize(1400, 900);
  if (maximised) window->showMaximized();
  else window->show();
  ASSERT_TRUE(WaitUntilDrawn(*window, true));
}

void SampleWindowTest::TearDown() {
  window.reset();
  // The process's environment outlives the window: what a test chose that a
  // user keeps from session to session (the language, the turned sun light)
  // must not reach the next test's window.
  rEnvironment* env = rEnvironment::GetGlobal();
  for (const char* key : {"L10n.Language", "Scene.Lights"}) env->SetEntry(key, nullptr, 0);
}

}  // namespace zsapptest
