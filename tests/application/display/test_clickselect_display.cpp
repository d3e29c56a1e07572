// Selecting with the mouse in the 3D view of the sample cell, with nothing
// running, on a real display: a click on a component's pixels makes it the
// selection (the status bar names it, the view shows it marked), a click on
// the background clears the selection, and a drag orbits the camera without
// touching the selection. Screenshots: "clickselect-<stage>".
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "apptestsupport.h"
#include "scene/rdsgnode.h"
#include "scene/rfont.h"
#include "scene/rgeocontainer.h"
#include "scene/rtextset.h"
#include "service/r3dwindowdata.h"
#include "view3d/rcgraphicsframe.h"
#include "commands/rcommander.h"
#include "ropenglpanel.h"
#include "simcontext/rsimcontext.h"
#include "service/rcommandmanager.h"
#include "simulation/commands/rsimresourceselection.h"
#include "simulation/resource/rsimnode.h"
#include "mainwindow/unitmain.h"

namespace {

// The default background, (0, 0.384314, 0.768627).
const QColor kBackground(0, 98, 196);

bool Near(QRgb p, const QColor& c, int tolerance) {
  return std::abs(qRed(p) - c.red()) <= tolerance && std::abs(qGreen(p) - c.green()) <= tolerance &&
         std::abs(qBlue(p) - c.blue()) <= tolerance;
}

// The table top: clearly green, whatever the light makes of it.
bool Green(QRgb p) { return qGreen(p) > 90 && qGreen(p) > 2 * qRed(p) && qGreen(p) > 2 * qBlue(p); }

// The middle of the largest square of pixels that all pass test (its half
// size in half), so a click there lands well inside; (-1, -1) when none.
// One pass over the picture: the side of the largest passing square that
// ends at each pixel follows from its three neighbours' above and left.
template <class Test>
QPoint Inside(const QImage& img, Test test, int& half) {
  QPoint best(-1, -1);
  half = -1;
  const int w = img.width();
  std::vector<int> above(w + 1, 0), row(w + 1, 0);
  for (int y = 0; y < img.height(); ++y) {
    row[0] = 0;
    for (int x = 0; x < w; ++x) {
      const int side = test(img.pixel(x, y)) ? 1 + std::min({above[x], above[x + 1], row[x]}) : 0;
      row[x + 1] = side;
      // An odd side has a middle pixel: half of it on each side.
      const int h = (side - 1) / 2;
      if (side > 0 && h > half) half = h, best = QPoint(x - h, y - h);
    }
    std::swap(above, row);
  }
  if (half < 0) half = 0;
  return best;
}

int Changed(const QImage& a, const QImage& b, QRect where) {
  int n = 0;
  for (int y = where.top(); y <= where.bottom(); ++y)
    for (int x = where.left(); x <= where.right(); ++x)
      n += !Near(a.pixel(x, y), QColor::fromRgb(b.pixel(x, y)), 8);
  return n;
}

class ClickSelect : public zsapptest::SampleWindowTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open("cell.nwm", "ShowClock=1\n"));
    frame = window->GetGraphicsFrame();
    sim = window->GetSimContext();
    panel = frame->GetPanel();
    manager = &window->GetCommandManager()->GetManager();
    resources = dynamic_cast<rSimResourceSelection*>(sim->FindSelection(rSimResourceSelection::ClassID));
    ASSERT_NE(resources, nullptr);
  }
  QImage Grab() { return panel->grabFramebuffer(); }
  // A quick click, as a user makes it (the view counts a release within
  // 0.2 s of its press as a click); then the view draws what changed.
  void Click(QPoint at) {
    QTest::mousePress(panel, Qt::LeftButton, {}, at);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, at, 10);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
  }
  // The status bar's name of the selection.
  QString StatusText() { return window->findChild<QLabel*>("SelItemLabel")->text(); }
  rString Selected() { return resources->Count() == 1 ? rString(resources->GetNode(0)->GetName()) : rString(); }
  // The table, found by a click on its green top in plain and then let go.
  void ClickTheTable(const QImage& plain, rSimNode*& table) {
    resources->Clear();
    int half = 0;
    const QPoint onTable = Inside(plain, Green, half);
    ASSERT_GE(half, 4) << "no green table top in the view";
    Click(onTable);
    ASSERT_EQ(Selected(), rString("Table"));
    table = resources->GetNode(0);
    resources->Clear();
  }

  TCGraphicsFrame* frame = nullptr;
  rOpenGLPanel* panel = nullptr;
  rSimContext* sim = nullptr;
  rCommandManager* manager = nullptr;
  rSimResourceSelection* resources = nullptr;
};

TEST_F(ClickSelect, AClickSelectsTheComponentUnderItTheBackgroundClearsADragOrbits) {
  ASSERT_FALSE(sim->GetRunning());
  // Loading may select a component: nothing is selected to begin with.
  resources->Clear();
  const QImage plain = Grab();
  zsapptest::Screenshot(window.get(), "clickselect-0-none");
  int half = 0;
  const QPoint onTable = Inside(plain, Green, half);
  ASSERT_GE(half, 4) << "no green table top in the view";
  const QPoint onBackground = Inside(plain, [](QRgb p) { return Near(p, kBackground, 6); }, half);
  ASSERT_GE(half, 4) << "no background in the view";

  // Each click comes twice: the view must not depend on a click before it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Click(onTable);
    EXPECT_EQ(Selected(), rString("Table"));
    EXPECT_TRUE(StatusText().contains("Table")) << StatusText().toStdString();
    const QImage selected = Grab();
    zsapptest::Screenshot(window.get(), QString("clickselect-%1-table").arg(2 * round + 1));
    // The table is marked: its pixels around the click changed.
    EXPECT_GT(Changed(plain, selected, QRect(onTable - QPoint(60, 60), QSize(121, 121)) & selected.rect()), 20);
    EXPECT_EQ(manager->GetStackDepth(), 0);

    Click(onBackground);
    EXPECT_EQ(resources->Count(), 0);
    EXPECT_FALSE(StatusText().contains("Table")) << StatusText().toStdString();
    zsapptest::Screenshot(window.get(), QString("clickselect-%1-cleared").arg(2 * round + 2));
    EXPECT_EQ(manager->GetStackDepth(), 0);
  }

  // A drag from the table orbits and keeps the selection as it is.
  Click(onTable);
  ASSERT_EQ(Selected(), rString("Table"));
  r3dWindowData& wd = frame->GetWindowData();
  for (const QPoint from : {onTable, onBackground}) {
    SCOPED_TRACE(from.x());
    const double h = wd.GetHorizontalAngle();
    QTest::mousePress(panel, Qt::LeftButton, {}, from);
    for (int dx = 10; dx <= 80; dx += 10) QTest::mouseMove(panel, from + QPoint(dx, 0), 20);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, from + QPoint(80, 0), 20);
    EXPECT_TRUE(zsapptest::WaitForFrame(panel));
    EXPECT_GT(std::fabs(wd.GetHorizontalAngle() - h), 10.0);
    EXPECT_EQ(Selected(), rString("Table"));
    EXPECT_EQ(manager->GetStackDepth(), 0);
  }
  zsapptest::Screenshot(window.get(), "clickselect-5-orbited");
  EXPECT_FALSE(manager->IsWorldModified());
}

TEST_F(ClickSelect, AClickOnATextSelectsTheComponentItBelongsTo) {
  const QImage plain = Grab();
  rSimNode* table = nullptr;
  ASSERT_NO_FATAL_FAILURE(ClickTheTable(plain, table));
  int half = 0;

  // A text of the table's, written over the background: its anchor on the
  // ray through a background pixel, as far from the eye as the table.
  const QPoint onBackground = Inside(Grab(), [](QRgb p) { return Near(p, kBackground, 6); }, half);
  ASSERT_GE(half, 30) << "no room for a text on the background";
  r3dWindowData& wd = frame->GetWindowData();
  rDsgGroup* element = table->Visualization();
  ASSERT_TRUE(wd.UpdateRay(onBackground.x() - 20, onBackground.y() + 10, r3dWindowData::UpdateRayOnly));
  const rMatrix& world = element->GetWorldMatrix();
  const double far = (world.GetP() - wd.GetRayOrigin()).Length();
  rMatrix toLocal = world;
  ASSERT_TRUE(toLocal.Invert());
  const rVector anchor = toLocal.Transform(wd.GetRayOrigin() + wd.GetRayDirection() * far);
  rTSmartRefPtr<rFont2D> font(new rFont2D(rString(), 24, true));
  auto* text = new rText2DSet;
  text->AddText("HHHH", anchor);
  text->SetFont(font.Get());
  if (!element->GetGeoContainer()) element->AllocGeometry()->AllocContainer();
  element->GetGeoContainer()->AddSet(text);
  panel->update();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  const QImage written = Grab();
  zsapptest::Screenshot(window.get(), "clickselect-text");
  // A white pixel of the glyphs with white around it.
  QPoint onGlyph(-1, -1);
  const auto white = [&](int x, int y) {
    const QRgb p = written.pixel(x, y);
    return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
  };
  for (int y = onBackground.y() - half + 1; y < onBackground.y() + half - 1 && onGlyph.x() < 0; ++y)
    for (int x = onBackground.x() - half + 1; x < onBackground.x() + half - 1; ++x)
      if (white(x, y) && white(x + 1, y) && white(x, y + 1)) {
        onGlyph = QPoint(x, y);
        break;
      }
  ASSERT_GE(onGlyph.x(), 0) << "the text is not drawn";
  Click(onGlyph);
  EXPECT_EQ(Selected(), rString("Table"));
  // Beside the text the background clears the selection again.
  Click(QPoint(onBackground.x() - 20, onBackground.y() + 25));
  EXPECT_EQ(resources->Count(), 0);
  element->GetGeoContainer()->RemoveSet(text);
  delete text;
}

// A text of the table's whose point lies just left of the view is not
// written, and a click on the background where its glyphs would stand
// selects nothing: the view shows nothing there.
TEST_F(ClickSelect, AClickBesideTheViewsEdgeTakesNoTextTheViewDoesNotShow) {
  const QImage plain = Grab();
  rSimNode* table = nullptr;
  ASSERT_NO_FATAL_FAILURE(ClickTheTable(plain, table));

  // A row whose left strip shows only the background.
  const QRect strip(0, 0, 90, 30);
  int row = -1;
  for (int y = strip.height(); y < plain.height() && row < 0; ++y) {
    bool background = true;
    for (int dy = -strip.height(); dy <= 2 && background; ++dy)
      for (int x = 0; x < strip.width() && background; ++x) background = Near(plain.pixel(x, y + dy), kBackground, 6);
    if (background) row = y;
  }
  ASSERT_GE(row, 0) << "no background along the view's left edge";
  r3dWindowData& wd = frame->GetWindowData();
  rDsgGroup* element = table->Visualization();
  const rMatrix& world = element->GetWorldMatrix();
  rMatrix toLocal = world;
  ASSERT_TRUE(toLocal.Invert());
  auto pointAt = [&](int x) {
    EXPECT_TRUE(wd.UpdateRay(x, row, r3dWindowData::UpdateRayOnly));
    const double far = (world.GetP() - wd.GetRayOrigin()).Length();
    return toLocal.Transform(wd.GetRayOrigin() + wd.GetRayDirection() * far);
  };
  rTSmartRefPtr<rFont2D> font(new rFont2D(rString(), 24, true));
  auto* text = new rText2DSet;
  text->AddText("HHHHHHHHHHHHHHHHHHHHHHHH", pointAt(20));
  text->SetFont(font.Get());
  if (!element->GetGeoContainer()) element->AllocGeometry()->AllocContainer();
  element->GetGeoContainer()->AddSet(text);
  auto clicks = [&] {
    int selected = 0;
    for (int x = 4; x < strip.width(); x += 12)
      for (int y = row - 20; y <= row - 4; y += 8) {
        Click(QPoint(x, y));
        selected += resources->Count();
        resources->Clear();
      }
    return selected;
  };
  // Inside the view the text shows, and a click on it takes the table.
  panel->update();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  QImage written = Grab();
  zsapptest::Screenshot(window.get(), "clickselect-text-left-inside");
  auto whites = [&](const QImage& img) {
    int n = 0;
    for (int y = row - strip.height(); y <= row; ++y)
      for (int x = 0; x < strip.width(); ++x) {
        const QRgb p = img.pixel(x, y);
        n += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
      }
    return n;
  };
  EXPECT_GT(whites(written), 30);
  EXPECT_GT(clicks(), 0);
  // Its point 20 pixels left of the view: nothing shows, nothing is taken.
  text->SetPosition(pointAt(-20));
  panel->update();
  ASSERT_TRUE(zsapptest::WaitForFrame(panel));
  written = Grab();
  zsapptest::Screenshot(window.get(), "clickselect-text-left-outside");
  EXPECT_EQ(whites(written), 0);
  EXPECT_EQ(clicks(), 0) << "a click on the background took the text";
  element->GetGeoContainer()->RemoveSet(text);
  delete text;
}

}  // namespace
