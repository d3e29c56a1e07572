// The joint manipulator: hover, press, release and drag events on a named
// mesh of a component switching behaviours, swapping materials and moving
// a joint of the component; its block and its copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../control/jointfixture.h"
#include "../specialfixture.h"
#include "scene/rgeocontainer.h"
#include "scene/rmaterial.h"
#include "scene/rpolymesh.h"
#include "scene/rrayhit.h"
#include "service/rcommandevent.h"
#include "service/rmatreader.h"
#include "service/rwindowdata.h"
#include "simulation/functionality/rjointmanipulator.h"

namespace {

class Switchable : public rFunctionality {
public:
  void Turn(bool on) override {
    if (on) SetFlag(FlagOn);
    else ClearFlag(FlagOn);
  }
  bool On() { return TestFlag(FlagOn); }
};

// A component with joint "J1" (-1000 .. 1000), meshes "Handle" and "Body", a
// switchable behaviour and a manipulator on the handle that moves J1.
struct Bench {
  Bench() {
    rSimResource* c = cell.component;
    c->SetGeometry(new rGeometry);
    rGeoContainer* geo = c->GetGeometry()->AllocContainer();
    handle = new rPolyMesh;
    handle->SetName("Handle");
    body = new rPolyMesh;
    body->SetName("Body");
    geo->AddSet(handle);
    geo->AddSet(body);
    motor = new Switchable;
    c->AddFunctionality(motor);
    manipulator = new rJointManipulator;
    c->AddFunctionality(manipulator);
    manipulator->SetReferenceName(rString("Handle"));
    manipulator->AddToggle(motor);
    manipulator->JointVariableName().SetValue("J1");
    on = rMatReader::FindMaterial("HandleOn", true);
    off = rMatReader::FindMaterial("HandleOff", true);
    manipulator->SetOnMaterial(on);
    manipulator->SetOffMaterial(off);
    manipulator->Resolve();
    manipulator->Open(nullptr);
  }
  std::uint8_t Event(int kind, int state, int x, rGeoSet* set = nullptr) {
    rCommandEvent event(kind, state, 0, x, 0);
    rRayHit hit(set);
    return manipulator->ProcessInteractive(&event, &window, &hit);
  }
  double J1() const { return cell.Value(0); }

  jointfx::Cell cell{{{"J1", "-1000", "1000"}}};
  rWindowData window;
  rPolyMesh* handle;
  rPolyMesh* body;
  Switchable* motor;
  rJointManipulator* manipulator;
  rMaterial* on;
  rMaterial* off;
};

constexpr int kHover = 0, kPress = 2, kRelease = 3, kMove = 4;
constexpr int kLeft = rCommandEvent::LeftButton, kMiddle = rCommandEvent::MiddleButton;

}  // namespace

TEST(JointManipulator, HoverPressReleaseAndDrag) {
  Bench b;
  ASSERT_NE(b.manipulator->GetJointVariable(), nullptr);
  EXPECT_TRUE(b.motor->On());  // the initial value
  EXPECT_EQ(b.handle->GetMaterial(), b.off);
  EXPECT_EQ(b.body->GetMaterial(), nullptr);

  EXPECT_EQ(b.Event(kHover, 0, 0, b.body), 0);
  EXPECT_EQ(b.manipulator->GetPicked(), nullptr);
  EXPECT_EQ(b.Event(kHover, 0, 10, b.handle), 65);  // picked and lit
  EXPECT_EQ(b.handle->GetMaterial(), b.on);

  EXPECT_EQ(b.Event(kPress, kLeft, 10, b.handle), 65);  // switched off
  EXPECT_FALSE(b.motor->On());
  EXPECT_EQ(b.handle->GetMaterial(), b.off);
  EXPECT_EQ(b.J1(), 0.0);

  // The left-button drag adds the horizontal movement since the last event.
  EXPECT_EQ(b.Event(kMove, kLeft, 25), 64);
  EXPECT_EQ(b.Event(kMove, kLeft, 20), 64);
  EXPECT_DOUBLE_EQ(b.J1(), 10.0);
  // Without the left button nothing moves and the event is not recorded.
  EXPECT_EQ(b.Event(kMove, 0, 500), 0);
  EXPECT_EQ(b.manipulator->GetLastEvent().GetX(), 20);

  EXPECT_EQ(b.Event(kRelease, kLeft, 20), 64);
  EXPECT_EQ(b.handle->GetMaterial(), b.off);
  EXPECT_EQ(b.manipulator->GetPicked(), b.handle);  // stays picked

  // A middle-button press both toggles and adds 90.
  EXPECT_EQ(b.Event(kPress, kMiddle, 20), 65);
  EXPECT_TRUE(b.motor->On());
  EXPECT_EQ(b.handle->GetMaterial(), b.on);
  EXPECT_DOUBLE_EQ(b.J1(), 100.0);
  EXPECT_EQ(b.Event(99, 0, 0), 0);
  EXPECT_EQ(b.Event(kHover, 0, 0), 0);  // a hover on nothing drops the pick
  EXPECT_EQ(b.Event(kRelease, 0, 0), 0);
}

TEST(JointManipulator, AnUnnamedSetIsNeverPicked) {
  // Without a reference name an unnamed mesh still does not react: it is
  // not picked, not lit, and a press on it switches nothing.
  Bench b;
  auto* plain = new rPolyMesh;
  b.cell.component->GetGeometry()->GetContainer()->AddSet(plain);
  b.manipulator->SetReferenceName(rString());
  EXPECT_EQ(b.Event(kHover, 0, 0, plain), 0);
  EXPECT_EQ(b.manipulator->GetPicked(), nullptr);
  EXPECT_EQ(plain->GetMaterial(), nullptr);
  EXPECT_EQ(b.Event(kPress, kLeft, 0, plain), 0);
  EXPECT_TRUE(b.motor->On());
}

TEST(JointManipulator, DragNeedsNoPickAndStartsFromTheLastEvent) {
  Bench b;
  // A press off the handle does nothing but record the event; the drag
  // after it moves the joint all the same.
  EXPECT_EQ(b.Event(kPress, kLeft, 100), 0);
  EXPECT_TRUE(b.motor->On());
  EXPECT_EQ(b.Event(kMove, kLeft, 130), 64);
  EXPECT_DOUBLE_EQ(b.J1(), 30.0);
  // A new drag whose first move follows no press starts at the last event.
  EXPECT_EQ(b.Event(kMove, kLeft, 100), 64);
  EXPECT_DOUBLE_EQ(b.J1(), 0.0);
  rWindowData* none = nullptr;
  rCommandEvent e(kMove, kLeft, 0, 0, 0);
  EXPECT_EQ(b.manipulator->ProcessInteractive(&e, none, nullptr), 8);
}

TEST(JointManipulator, WithoutTheNamedVariableTheJointStays) {
  Bench b;
  b.manipulator->JointVariableName().SetValue("NoSuchJoint");
  b.manipulator->Resolve();
  EXPECT_EQ(b.manipulator->GetJointVariable(), nullptr);
  b.Event(kHover, 0, 0, b.handle);
  EXPECT_EQ(b.Event(kPress, kMiddle, 0), 65);
  EXPECT_FALSE(b.motor->On());
  EXPECT_EQ(b.Event(kMove, kLeft, 40), 64);
  EXPECT_EQ(b.J1(), 0.0);
}

TEST(JointManipulator, BlockRoundTripAndCopies) {
  Bench b;
  b.manipulator->SetName("Crank");
  b.manipulator->SetReferenceMode(rFunctionalityToggler::GeometryMode);
  const std::string text = specialfx::Write(*b.manipulator);
  const std::string tail = "ReferenceMode Geometry\nReferenceName \"Handle\"\nOnMaterial \"HandleOn\"\n"
                           "OffMaterial \"HandleOff\"\nInitialValue 1\nToggles\n{\nFunc " +
                           std::to_string(b.motor->GetId()) + "\n}\nJointVariableName \"J1\"\n}\n";
  EXPECT_NE(text.find(tail), std::string::npos) << text;

  auto back = specialfx::Load(text, b.cell.component);
  ASSERT_NE(back, nullptr);
  auto* read = dynamic_cast<rJointManipulator*>(back.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->JointVariableName().GetValue(), "J1");
  EXPECT_EQ(read->GetOnMaterial(), b.on);
  EXPECT_EQ(read->GetReferenceMode(), rFunctionalityToggler::GeometryMode);
  read->Resolve();
  EXPECT_EQ(read->GetToggle(0), b.motor);
  EXPECT_EQ(specialfx::Write(*read), text);

  // A bad Toggles block fails the read.
  std::string bad = text;
  bad.replace(bad.find("Toggles\n{"), 9, "Toggles\nFunc");
  bool failed = false;
  try {
    failed = specialfx::Load(bad, b.cell.component) == nullptr;
  } catch (const std::exception&) {
    failed = true;
  }
  EXPECT_TRUE(failed);

  // A clone refers to the behaviours of the component it is resolved in.
  std::unique_ptr<rFunctionality> clone(b.manipulator->Clone());
  auto* copy = static_cast<rJointManipulator*>(clone.get());
  EXPECT_EQ(copy->JointVariableName().GetValue(), "J1");
  EXPECT_EQ(copy->GetToggle(0), nullptr);
  EXPECT_EQ(copy->GetStoredToggle(0), rFunctionality::StoredRef(b.motor->GetId()));
  EXPECT_EQ(copy->GetPicked(), nullptr);
}

// JointVariableName is written from the joint variable the manipulator moves:
// renamed after Resolve, the block names it as it is named now, so that the
// saved layout and a copy still move it; deleted, the block names none, so
// that a variable given its old name later is not moved in its place.
TEST(JointManipulator, WritesTheJointAsItIsNamedWhenWritten) {
  struct Case {
    const char* what;
    bool deleteJoint;
    const char* written;
  };
  const Case cases[] = {{"renamed", false, "Lift"}, {"deleted", true, ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bench b;
    rTVariable<double>* joint = b.manipulator->GetJointVariable();
    ASSERT_NE(joint, nullptr);
    if (k.deleteJoint) {
      delete b.cell.component->RemoveFunctionality(b.cell.controller);
      ASSERT_EQ(b.manipulator->GetJointVariable(), nullptr);
    } else {
      joint->SetName("Lift");
      joint->NotifyChange();
    }
    const std::string line = std::string("JointVariableName \"") + k.written + "\"\n";
    const std::string text = specialfx::Write(*b.manipulator);
    EXPECT_NE(text.find(line), std::string::npos) << text;

    std::unique_ptr<rFunctionality> clone(b.manipulator->Clone());
    EXPECT_EQ(static_cast<rJointManipulator*>(clone.get())->JointVariableName().GetValue(), k.written);

    // Read back onto the component, it moves the renamed joint.
    auto back = specialfx::Load(text, b.cell.component);
    ASSERT_NE(back, nullptr);
    back->Resolve();
    EXPECT_EQ(static_cast<rJointManipulator*>(back.get())->GetJointVariable(), k.deleteJoint ? nullptr : joint);
  }
}

// A name that found no variable at Resolve is written as read: the variable
// may be made after the manipulator is resolved.
TEST(JointManipulator, ANameNotFoundIsWrittenAsRead) {
  Bench b;
  b.manipulator->JointVariableName().SetValue("Later");
  b.manipulator->Resolve();
  ASSERT_EQ(b.manipulator->GetJointVariable(), nullptr);
  const std::string text = specialfx::Write(*b.manipulator);
  EXPECT_NE(text.find("JointVariableName \"Later\"\n"), std::string::npos) << text;
}
