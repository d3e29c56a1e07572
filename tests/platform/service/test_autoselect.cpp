// Pick commands: what a click and a rubber band pick (faces by the view's
// ray, frames by their screen position), how the select types and the
// modifier keys change the selection, and how a run ends.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editscene.h"
#include "scene/rframe.h"
#include "scene/rgeocontainer.h"
#include "scene/rlineset.h"
#include "service/rautoselectcommand.h"
#include "service/rvisualselection.h"

namespace {

using editscene::kLeft;
using rCE = rCommandEvent;
constexpr int kShift = rCE::Shift;
constexpr int kCtrl = rCE::Ctrl;

const char* const kPickItemsClass = "PickItems";

// A pick command whose filter and level the tests set; it counts the
// candidates it was offered and what changed.
struct TestPicker : rAutoSelectCommand {
  int GetPickFilter() override { return filter; }
  int GetPickLevel() override { return level; }
  bool Filter(rHitEntry& entry, rHitInfo&) override {
    offered.push_back(entry);
    return !refuse || entry.element != refuse;
  }
  void SelectChange(rHitInfo& hit, bool added) override { changes.push_back({hit.GetElement(), added}); }
  int filter = PickFaces;
  int level = 16;
  rDsgElement* refuse = nullptr;
  std::vector<rHitEntry> offered;
  std::vector<std::pair<rDsgElement*, bool>> changes;
};

struct AutoPickFixture : editscene::Scene {
  rHitInfoSelection items{kPickItemsClass};
  TestPicker picker;
  rClickSelectCommand click;
  rRectSelectCommand rect;
  rDsgElement* left = nullptr;   // box at x = -3
  rDsgElement* right = nullptr;  // box at x = +3
  struct Changes : rEventClient {
    void On(rSelection*) { ++n; }
    int n = 0;
  } changes;

  AutoPickFixture() {
    left = boxes.AddBox("left", -3.0, 0.0, 0.0);
    right = boxes.AddBox("right", 3.0, 0.0, 0.0);
    manager.GetSelectionPool()->Register(&items);
    manager.GetSelectionPool()->SetCurrent(&items);
    manager.RegisterCommand("selClickSelect", &click);
    manager.RegisterCommand("selRectSelect", &rect);
    picker.SetSelectType(0, "selClickSelect", rAutoSelectCommand::Replace);
    picker.SetSelectType(2, "selRectSelect", rAutoSelectCommand::Replace);
    picker.SetSelectType(3, "selRectSelect", rAutoSelectCommand::Add);
    Connect(items.GetSelectionChangedEvent(), &changes, &Changes::On, &changes);
  }
  ~AutoPickFixture() {
    manager.Abort();
    manager.GetSelectionPool()->UnRegister(&items);
  }
  // The top face of a box (z = 1, depth 9): 300 / 9 pixels per unit.
  static int XOf(double x) { return int(std::lround(400.0 + x * 300.0 / 9.0)); }
  void Click(double x, int state = 0) {
    Send(rCE::Press, XOf(x), 300, kLeft | state);
    Send(rCE::Release, XOf(x), 300, kLeft | state | rCE::Click);
  }
  std::vector<rDsgElement*> Selected() const {
    std::vector<rDsgElement*> out;
    for (int i = 0; i < items.Count(); ++i) out.push_back(items.GetItemElement(i));
    return out;
  }
};

}  // namespace

TEST(AutoSelect, ClicksFollowTheModifiers) {
  AutoPickFixture f;
  ASSERT_TRUE(f.manager.Execute(&f.picker));
  using V = std::vector<rDsgElement*>;
  struct Step {
    const char* what;
    double x;  // 0: on nothing
    int state;
    V after;
  };
  const Step steps[] = {
      {"a plain click picks", -3.0, 0, V{f.left}},
      {"a plain click replaces", 3.0, 0, V{f.right}},
      {"shift adds", -3.0, kShift, V{f.right, f.left}},
      {"ctrl adds, and again changes nothing", -3.0, kCtrl, V{f.right, f.left}},
      {"shift+ctrl toggles off", 3.0, kShift | kCtrl, V{f.left}},
      {"shift+ctrl toggles on", 3.0, kShift | kCtrl, V{f.left, f.right}},
      {"a modified click on nothing keeps", 0.0, kShift, V{f.left, f.right}},
      {"a plain click on nothing clears", 0.0, 0, V{}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    f.Click(s.x, s.state);
    EXPECT_EQ(f.Selected(), s.after);
  }
  EXPECT_TRUE(f.picker.IsActive());
}

TEST(AutoSelect, PickRecordsAndTheLastPick) {
  AutoPickFixture f;
  rHitInfo hit;
  ASSERT_TRUE(f.picker.StartPick(&f.view, AutoPickFixture::XOf(3.0), 300, hit));
  EXPECT_EQ(hit.GetElement(), f.right);
  EXPECT_EQ(hit.GetGeoSet(), boxscene::Scene::MeshOf(f.right));
  EXPECT_GE(hit.GetPrimitive(), 0);
  EXPECT_NEAR(hit.GetPoint().z, 1.0, 1e-9);
  EXPECT_NEAR(hit.GetPoint().x, 3.0, 0.05);
  ASSERT_NE(f.picker.GetLastPick(), nullptr);
  EXPECT_EQ(f.picker.GetLastPick()->GetElement(), f.right);
  // A filter that refuses the first candidate gets the next; none left:
  // no pick, and no last pick.
  f.picker.refuse = f.right;
  EXPECT_FALSE(f.picker.StartPick(&f.view, AutoPickFixture::XOf(3.0), 300, hit));
  EXPECT_EQ(f.picker.GetLastPick(), nullptr);
  EXPECT_EQ(hit.GetElement(), nullptr);
  // The pick level bounds the climb to the reported group; it never drops
  // the candidate (the mesh element is no group).
  f.picker.refuse = nullptr;
  f.picker.level = 0;
  f.picker.offered.clear();
  ASSERT_TRUE(f.picker.StartPick(&f.view, AutoPickFixture::XOf(3.0), 300, hit));
  EXPECT_EQ(hit.GetElement(), f.right);
  EXPECT_EQ(f.picker.offered[0].group, nullptr);
  f.picker.level = 1;
  f.picker.offered.clear();
  ASSERT_TRUE(f.picker.StartPick(&f.view, AutoPickFixture::XOf(3.0), 300, hit));
  EXPECT_EQ(f.picker.offered[0].group, f.right->parent);
  // A pick handed in from outside the view replaces the last pick whole;
  // a null element forgets it.
  f.picker.SetPick(f.left);
  ASSERT_NE(f.picker.GetLastPick(), nullptr);
  EXPECT_EQ(f.picker.GetLastPick()->GetElement(), f.left);
  EXPECT_EQ(f.picker.GetLastPick()->GetGeoSet(), nullptr);
  EXPECT_EQ(f.picker.GetLastPick()->GetPrimitive(), -1);
  f.picker.SetPick(nullptr);
  EXPECT_EQ(f.picker.GetLastPick(), nullptr);
}

TEST(AutoSelect, RubberBandPicksWhatLiesInside) {
  struct Case {
    const char* what;
    int x0, x1;   // the band spans these columns, rows 200..400
    int state;
    bool startWithLeft;  // left selected before the drag
    std::vector<const char*> after;
  };
  const int l = AutoPickFixture::XOf(-3.0), r = AutoPickFixture::XOf(3.0);
  const Case cases[] = {
      {"both boxes", l - 60, r + 60, 0, false, {"left", "right"}},
      {"only the right one wholly inside", 450, r + 60, 0, true, {"right"}},
      {"dragged right to left, the same", r + 60, 450, 0, true, {"right"}},
      {"shift adds with type 3", 450, r + 60, kShift, true, {"left", "right"}},
      {"a band around nothing replaces with nothing", 390, 410, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AutoPickFixture f;
    ASSERT_TRUE(f.manager.Execute(&f.picker));
    if (c.startWithLeft) f.Click(-3.0);
    f.Send(rCE::Press, c.x0, 200, kLeft | c.state);
    f.Send(rCE::Move, (c.x0 + c.x1) / 2, 300, kLeft | c.state);
    // The band shows while the drag runs.
    EXPECT_EQ(f.boxes.world.GetChildCount(), 3);
    f.Send(rCE::Move, c.x1, 400, kLeft | c.state);
    f.Send(rCE::Release, c.x1, 400, kLeft | c.state);
    EXPECT_EQ(f.boxes.world.GetChildCount(), 2);
    std::vector<const char*> names;
    for (rDsgElement* e : f.Selected()) names.push_back(e->GetName().c_str());
    ASSERT_EQ(names.size(), c.after.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_STREQ(names[i], c.after[i]);
  }
}

TEST(AutoSelect, SelectTypesAndTheirModes) {
  struct Case {
    const char* what;
    const char* command;  // for type 0 ("" leaves it unset)
    int mode;
    std::vector<bool> afterClicks;  // right selected after each plain click on it
  };
  const Case cases[] = {
      {"registered replace", "selClickSelect", rAutoSelectCommand::Replace, {true, true}},
      {"toggle", "selClickSelect", rAutoSelectCommand::Toggle, {true, false}},
      {"add", "selClickSelect", rAutoSelectCommand::Add, {true, true}},
      {"a command that is not registered applies the mode itself", "noSuchCommand",
       rAutoSelectCommand::Toggle, {true, false}},
      {"unset falls back to replace", "", 0, {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AutoPickFixture f;
    f.picker.SetSelectType(0, c.command, c.mode);
    EXPECT_EQ(f.picker.GetSelectTypeMode(0), c.mode);
    ASSERT_TRUE(f.manager.Execute(&f.picker));
    for (bool expected : c.afterClicks) {
      f.Click(3.0);
      EXPECT_EQ(f.items.FindElement(f.right) >= 0, expected);
    }
  }
}

TEST(AutoSelect, FramesPickWithinTheRadius) {
  AutoPickFixture f;
  // A frame set under its own element; frames at (0, 2, 0) and (0, -2, 0).
  auto* holder = new rDsgElement("frames");
  holder->AllocGeometry();
  auto* set = new rFrameSet;
  holder->GetGeoContainer()->AddSet(set);
  f.boxes.world.AddLastChild(holder);
  rFrame near("near"), far("far");
  rMatrix m;
  m.SetPosition(0.0, 2.0, 0.0);
  near.SetMatrix(m);
  m.SetPosition(0.0, -2.0, 0.0);
  far.SetMatrix(m);
  set->AddFrame(&near);
  set->AddFrame(&far);
  f.picker.filter = rAutoSelectCommand::PickFrames | rAutoSelectCommand::PickFaces;
  f.app.SetPickRadius(4);
  // (0, 2, 0) shows at (400, 240); radius 4 + 3 pixels.
  struct Case {
    int dx;
    rFrame* frame;
  };
  for (const Case& c : {Case{0, &near}, Case{7, &near}, Case{8, nullptr}, Case{-6, &near}}) {
    SCOPED_TRACE(c.dx);
    rHitInfo hit;
    const bool found = f.picker.StartPick(&f.view, 400 + c.dx, 240, hit);
    EXPECT_EQ(found, c.frame != nullptr);
    EXPECT_EQ(hit.GetFrame(), c.frame);
    if (!c.frame) continue;
    EXPECT_EQ(hit.GetGeoSet(), set);
    EXPECT_EQ(hit.GetElement(), holder);
    EXPECT_EQ(hit.GetPrimitive(), -1);
    EXPECT_NEAR(hit.GetPoint().y, 2.0, 1e-12);
  }
  // Frames come before the face under them.
  rMatrix onBox;
  onBox.SetPosition(3.0, 0.0, 1.0);
  near.SetMatrix(onBox);
  rHitInfo hit;
  ASSERT_TRUE(f.picker.StartPick(&f.view, AutoPickFixture::XOf(3.0), 300, hit));
  EXPECT_EQ(hit.GetFrame(), &near);
  // A frame pick goes into the selection as a frame item with its flag.
  ASSERT_TRUE(f.manager.Execute(&f.picker));
  f.Click(3.0);
  ASSERT_EQ(f.items.Count(), 1);
  EXPECT_EQ(f.items.GetItem(0)->GetFrame(), &near);
  EXPECT_TRUE(near.TestFlag(rFrame::Highlight));
  EXPECT_EQ(f.items.GetItemName(0), "near");
  set->RemoveFrame(&near);
  set->RemoveFrame(&far);
}

TEST(AutoSelect, RightPressOrEscapeEndsTheCommand) {
  for (int ending = 0; ending < 2; ++ending) {
    AutoPickFixture f;
    ASSERT_TRUE(f.manager.Execute(&f.picker));
    f.Click(3.0);
    if (ending == 0)
      f.Send(rCE::Press, 10, 10, rCE::RightButton);
    else
      f.Key(27);
    EXPECT_FALSE(f.picker.IsActive());
    EXPECT_EQ(f.items.Count(), 1);  // ending does not change the selection
  }
}

TEST(AutoSelect, ClickRunOfTheDefaultCommandActsOnThePress) {
  AutoPickFixture f;
  f.items.SetCommand("Select", &f.picker, 0);
  f.manager.SetDefaultCommand("::Select");
  f.Send(rCE::Press, AutoPickFixture::XOf(3.0), 300);
  f.Send(rCE::Release, AutoPickFixture::XOf(3.0), 300, kLeft | rCE::Click);
  EXPECT_EQ(f.Selected(), std::vector<rDsgElement*>{f.right});
  EXPECT_FALSE(f.picker.IsActive());
  EXPECT_EQ(f.manager.GetStackDepth(), 0);
}

TEST(AutoSelect, LinesPickByTheirScreenDistance) {
  AutoPickFixture f;
  // A line from (-1, 3, 0) to (1, 3, 0): row 300 - 3 * 30 = 210, columns 370 .. 430.
  auto* holder = new rDsgElement("wire");
  holder->AllocGeometry();
  auto* lines = new rLineSet;
  lines->NewLine(lines->AddPoint(rVector(-1.0, 3.0, 0.0)), lines->AddPoint(rVector(1.0, 3.0, 0.0)));
  holder->GetGeoContainer()->AddSet(lines);
  f.boxes.world.AddLastChild(holder);
  f.picker.filter = rAutoSelectCommand::PickLines;
  f.app.SetPickRadius(4);
  struct Case {
    int x, y;
    bool found;
    double pointX;
  };
  for (const Case& c : {Case{415, 210, true, 0.5}, Case{415, 214, true, 0.5}, Case{415, 215, false, 0.0},
                        Case{434, 210, true, 1.0}, Case{436, 210, false, 0.0}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    rHitInfo hit;
    EXPECT_EQ(f.picker.StartPick(&f.view, c.x, c.y, hit), c.found);
    if (!c.found) continue;
    EXPECT_EQ(hit.GetElement(), holder);
    EXPECT_EQ(hit.GetGeoSet(), lines);
    EXPECT_EQ(hit.GetPrimitive(), 0);
    EXPECT_NEAR(hit.GetPoint().x, c.pointX, 1e-9);
    EXPECT_NEAR(hit.GetPoint().y, 3.0, 1e-9);
  }
  // Faces only: the line is no candidate.
  f.picker.filter = rAutoSelectCommand::PickFaces;
  rHitInfo hit;
  EXPECT_FALSE(f.picker.StartPick(&f.view, 415, 210, hit));
}
