// Links: the transforms their offset, joint and pivot expressions give, when
// those take effect (evaluation or update), copies and class sharing,
// migration from another node, and their keys in the token text.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "foundation/rmatrix.h"
#include "foundation/rstream.h"
#include "../nodefixture.h"
#include "rt/rtvariable.h"
#include "scene/rexpressionvariable.h"
#include "scene/rmathnode.h"
#include "scene/rsharedexpressions.h"
#include "scene/rtransforms.h"
#include "simulation/kinetra.h"
#include "simulation/resource/rlayoutreader.h"
#include "simulation/resource/rsimgroup.h"
#include "simulation/resource/rsimlayoutloader.h"
#include "simulation/resource/rsimlink.h"
#include "simulation/resource/rsimnodeclass.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimworld.h"

using namespace nodefx;

namespace {

// A rotation of deg degrees about z followed by nothing else, placed at
// (x, y, z): the columns N, O, A and the position written out by hand.
rMatrix RzAt(double deg, double x, double y, double z) {
  // Only the upper-left 2×2 block and the position are written; the z row and column keep what the
  // default constructor gives, so the helper counts on rMatrix() being the identity. For deg = 90
  // the N column becomes (0, 1, 0) and O becomes (-1, 0, 0).
  const double r = deg * M_PI / 180.0;
  rMatrix m;
  m(0, 0) = std::cos(r);
  m(1, 0) = std::sin(r);
  m(0, 1) = -std::sin(r);
  m(1, 1) = std::cos(r);
  m.SetPosition(x, y, z);
  return m;
}

::testing::AssertionResult Near(const rMatrix& have, const rMatrix& want) {
  // An exact comparison would fail on rounding: cos(90°) computed from M_PI is about 6e-17 rather
  // than 0. On a mismatch both matrices go into the failure text.
  if (have.Equals(want, 1e-9, 1e-9)) return ::testing::AssertionSuccess();
  rMemoryStream s;
  s << "have " << have << "\nwant " << want;
  return ::testing::AssertionFailure() << s.GetText();
}

// The kind decides which casts Add may make: a joint text needs Kinematic or Pivot, a pivot text
// needs Pivot.
enum Kind { Plain, Kinematic, Pivot };

// Returns a new link without a parent, so the caller must delete it or add it to a tree. The
// default branch serves Pivot and keeps every path returning a link.
rSimLink* MakeLink(Kind kind) {
  switch (kind) {
    case Plain:
      return new rSimLink;
    case Kinematic:
      return new rSimKinLink;
    default:
      return new rSimPivotLink;
  }
}

// A world with one component "Robot" that has the joint variable J1.
struct LinkTest : ::testing::Test {
  // The tests step this simulation with Update; robot hangs in its world, so expressions are
  // evaluated in a real component and not on loose nodes.
  Kinetra sim;
  rSimResource* robot = new rSimResource;
  // Kept as a typed pointer so that a test can turn the joint directly with SetValue, in degrees
  // wherever the expression is Rz(J1).
  rTVariable<double>* j1 = new rTVariable<double>("J1");

  void SetUp() override {
    robot->SetName("Robot");
    robot->GetVariableSpace()->Add(j1);
    sim.GetWorld()->AddLastChild(robot);
  }

  // A link under parent with the given expression texts (null: left empty).
  rSimLink* Add(rSimNode* parent, Kind kind, const char* name, const char* offset, const char* joint = nullptr,
                const char* pivot = nullptr) {
    // The link joins its parent before its texts are set, so it already belongs to a component
    // whose variables include J1. The returned pointer is for access; the link stays in the tree
    // unless a test deletes it.
    rSimLink* link = MakeLink(kind);
    link->SetName(name);
    parent->AddLastChild(link);
    if (offset) link->GetOffset()->SetExpression(offset);
    // The cast is unchecked and also serves pivot links, which are kinematic links with one more
    // expression. Null skips the setter, whereas "" is passed on as an empty expression.
    if (joint) static_cast<rSimKinLink*>(link)->GetJoint()->SetExpression(joint);
    if (pivot) static_cast<rSimPivotLink*>(link)->GetPivot()->SetExpression(pivot);
    return link;
  }
};

TEST_F(LinkTest, PlacementGivesTheProductOfItsExpressions) {
  struct Case {
    const char* what;
    Kind kind;
    const char* offset;
    const char* joint;
    const char* pivot;
    double j1;
    rMatrix want;
  };
  // The pivot case worked through: Tx(10) · Rz(90) · Ty(5) first turns the point (0, 5, 0) into
  // (-5, 0, 0) and moves it to (5, 0, 0); P⁻¹ = Ty(-5) then gives (5, -5, 0). In the O · J case
  // with Rz(90), the joint's 10 along x ends up along y for the same reason.
  const Case cases[] = {
      {"empty offset: the default matrix", Plain, "", nullptr, nullptr, 0, rMatrix()},
      {"offset alone", Plain, "Tx(10)", nullptr, nullptr, 0, RzAt(0, 10, 0, 0)},
      {"a vector offset converts", Plain, "Vec(1, 2, 3)", nullptr, nullptr, 0, RzAt(0, 1, 2, 3)},
      {"offset over the component's variables", Plain, "Tz(5) * Rz(J1)", nullptr, nullptr, 90, RzAt(90, 0, 0, 5)},
      {"O then J", Kinematic, "Tz(100)", "Rz(J1)", nullptr, 90, RzAt(90, 0, 0, 100)},
      {"J acts along the turned axes: O · J", Kinematic, "Rz(90)", "Tx(J1)", nullptr, 10, RzAt(90, 0, 10, 0)},
      {"empty joint", Kinematic, "Tx(3)", "", nullptr, 0, RzAt(0, 3, 0, 0)},
      {"P⁻¹ · O · J · P", Pivot, "Tx(10)", "Rz(J1)", "Ty(5)", 90, RzAt(90, 5, -5, 0)},
      {"identity pivot: O · J", Pivot, "Tx(10)", "Rz(J1)", "", 90, RzAt(90, 10, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // J1 must hold the case's value before Evaluate, which computes the joint from it.
    j1->SetValue(c.j1);
    rSimLink* link = Add(robot, c.kind, "L", c.offset, c.joint, c.pivot);
    EXPECT_EQ(link->GetResource(), robot);
    link->Evaluate(nullptr, true);
    EXPECT_TRUE(Near(link->Transform()->GetLocalMatrix(), c.want));
    EXPECT_TRUE(link->Transform()->IsChanged());
    // Each update step gives the same product from the cached matrices.
    link->SetFinalized(true);
    // Overwriting the transform with another matrix proves that the match below comes from
    // UpdateNode and is not left over from Evaluate. Plain links are not compared after the
    // update.
    link->Transform()->SetLocalMatrix(rMatrix(0.0));
    link->UpdateNode(0.0, rSimNode::UpdateFull);
    if (c.kind != Plain) {
      EXPECT_TRUE(Near(link->Transform()->GetLocalMatrix(), c.want));
    }
    // The component outlives the loop, so each case removes its link before the next one adds
    // another "L" to it.
    delete link;
  }
}

TEST_F(LinkTest, AJointChangeMovesTheChildAtTheNextUpdate) {
  rSimLink* base = Add(robot, Kinematic, "Base", "Tz(100)", "Rz(J1)");
  rSimLink* tool = Add(base, Plain, "Tool", "Tx(50)");
  EXPECT_EQ(tool->GetResource(), robot);  // handed down by the parent link
  // The order matters: evaluation fills the matrices, finalization lets a kinematic link follow
  // its joint during updates, and the update then brings the world matrices up to date.
  robot->EvaluateNodeTree(true);
  robot->FinalizeFunctions();
  sim.Update();
  EXPECT_TRUE(Near(tool->Transform()->GetWorldMatrix(), RzAt(0, 50, 0, 100)));

  // Setting the variable alone moves nothing. After the update the base has turned by 90°, so the
  // tool's offset of 50 along x points along y in the world, still at height 100.
  j1->SetValue(90);
  EXPECT_TRUE(Near(base->Transform()->GetLocalMatrix(), RzAt(0, 0, 0, 100)));  // not yet
  sim.Update();
  EXPECT_TRUE(Near(base->Transform()->GetLocalMatrix(), RzAt(90, 0, 0, 100)));
  EXPECT_TRUE(Near(tool->Transform()->GetWorldMatrix(), RzAt(90, 0, 50, 100)));
}

TEST_F(LinkTest, ACopiedComponentsLinksReadTheCopysVariables) {
  Add(robot, Kinematic, "Base", "Tz(100)", "Rz(J1)");
  // The original is left at 90 and the copy is set to -90 below. If the copied joint still read
  // the original's J1, the base would turn the wrong way and the comparison would fail.
  j1->SetValue(90);
  // The clone gets no parent, so the unique_ptr is its sole owner and deletes the copied tree.
  std::unique_ptr<rSimNode> copy(robot->CloneTree(nullptr));
  auto* copied = static_cast<rSimResource*>(copy.get());
  rSimNode* base = copied->GetFirstChild();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetResource(), copied);
  static_cast<rTVariable<double>*>(copied->GetVariableSpace()->Find("J1"))->SetValue(-90);
  copied->EvaluateNodeTree(true);
  EXPECT_TRUE(Near(base->Transform()->GetLocalMatrix(), RzAt(-90, 0, 0, 100)));
}

TEST_F(LinkTest, UpdatesUseTheCachedOffsetAndRespectFinalization) {
  // Before finalization a kinematic link keeps its transform; a pivot link
  // follows its joint at once.
  for (Kind kind : {Kinematic, Pivot}) {
    SCOPED_TRACE(kind == Pivot ? "pivot" : "kinematic");
    j1->SetValue(0);
    rSimLink* link = Add(robot, kind, "L", "Tx(1)", "Rz(J1)");
    // Evaluated at J1 = 0, both kinds start from a plain Tx(1). SetFinalized is deliberately not
    // called before the update that follows.
    link->Evaluate(nullptr, true);
    j1->SetValue(90);
    link->UpdateNode(0.0, rSimNode::UpdateFull);
    // The pivot text was left out, so the pivot link's product is just O · J: turned by 90° at x =
    // 1. The kinematic link still shows the evaluated matrix.
    EXPECT_TRUE(Near(link->Transform()->GetLocalMatrix(), kind == Pivot ? RzAt(90, 1, 0, 0) : RzAt(0, 1, 0, 0)));
    delete link;
  }

  // A new offset waits for the next evaluation; a new joint value does not.
  rSimLink* link = Add(robot, Kinematic, "K", "Tx(1)", "Rz(J1)");
  // J1 is still 90 from the loop, so the link starts out turned. Setting J1 to 0 later makes the
  // joint's effect visible separately from that of the offset.
  link->Evaluate(nullptr, true);
  link->FinalizeFunctions();
  link->GetOffset()->SetExpression("Tx(2)");
  j1->SetValue(0);
  link->UpdateNode(0.0, rSimNode::UpdateFull);
  // The rotation is gone but x is still 1: the update read the joint afresh and multiplied it with
  // the cached offset matrix. Recalculate then picks up Tx(2).
  EXPECT_TRUE(Near(link->Transform()->GetLocalMatrix(), RzAt(0, 1, 0, 0)));
  link->Recalculate();
  EXPECT_TRUE(Near(link->Transform()->GetLocalMatrix(), RzAt(0, 2, 0, 0)));
}

TEST_F(LinkTest, ExpressionsOfTheWrongTypeReachTheCaller) {
  rSimLink* link = Add(robot, Kinematic, "K", nullptr);
  // Setting the text stands outside the try block, so the mismatch is expected from Recalculate
  // and not from SetExpression.
  link->GetOffset()->SetExpression("J1");  // a number, not a matrix
  try {
    link->Recalculate();
    ADD_FAILURE() << "no type mismatch";
  } catch (const rTypeMismatchException& e) {
    EXPECT_NE(std::string(e.what()).find("must be of type"), std::string::npos) << e.what();
  }

  // A text that does not compile stands for the default matrix.
  rSimLink* broken = Add(robot, Plain, "B", nullptr);
  // The inner quotes belong to the stream, because ReadValue expects a quoted token. The text it
  // holds, Tx(, never closes its call.
  rMemoryStream text("\"Tx(\"");
  broken->GetOffset()->ReadValue(&text);
  // Unlike the type mismatch above, a text that failed to compile does not throw here; the
  // expression only reports it through IsInError.
  broken->Recalculate();
  EXPECT_TRUE(Near(broken->Transform()->GetLocalMatrix(), rMatrix()));
  EXPECT_TRUE(broken->GetOffset()->IsInError());
}

TEST_F(LinkTest, CopiesShareOrOwnTheClassAndKeepTheExpressions) {
  auto* pivot = static_cast<rSimPivotLink*>(Add(robot, Pivot, "P", "Tx(1)", "Rz(J1)", "Ty(2)"));
  pivot->Evaluate(nullptr, true);
  // The pivot matrix has to differ from the default one; otherwise the check below that the copy
  // has not evaluated its own would prove nothing.
  ASSERT_FALSE(pivot->GetPivotMatrix() == rMatrix());

  // A shared clone refers to the same class object, so neither link is unique while both exist. It
  // has no component yet; its expression texts and offset matrix come along, its pivot matrix does
  // not.
  std::unique_ptr<rSimNode> shared(pivot->SharedClone(false));
  auto* s = dynamic_cast<rSimPivotLink*>(shared.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Class(), pivot->Class());
  EXPECT_FALSE(s->IsUnique());
  EXPECT_FALSE(pivot->IsUnique());
  EXPECT_EQ(s->GetResource(), nullptr);
  EXPECT_TRUE(s->GetPivotMatrix() == rMatrix());  // until the copy is evaluated
  EXPECT_STREQ(s->GetPivot()->GetExpression().c_str(), "Ty(2)");
  EXPECT_STREQ(s->GetJoint()->GetExpression().c_str(), "Rz(J1)");
  EXPECT_TRUE(s->GetOffsetMatrix() == pivot->GetOffsetMatrix());

  // A plain Clone gets a class of its own, so it does not count as another user of the original's
  // class.
  std::unique_ptr<rSimNode> own(pivot->Clone());
  EXPECT_NE(own->Class(), pivot->Class());
  EXPECT_TRUE(own->IsUnique());
  EXPECT_STREQ(static_cast<rSimLink*>(own.get())->GetOffset()->GetExpression().c_str(), "Tx(1)");

  // Making a shared link unique gives it a class and holder of its own.
  s->MakeUnique(true);
  EXPECT_NE(s->Class(), pivot->Class());
  EXPECT_TRUE(s->IsUnique());
  EXPECT_TRUE(pivot->IsUnique());

  // A link of a component that a behaviour holds is contained, and still
  // gives shared copies (a held component does not).
  rFxBehaviour holder;
  // The holder is a local object while robot lives in the fixture, so it has to be taken off again
  // before the test ends, or robot would keep a dangling pointer.
  robot->SetHolder(&holder);
  EXPECT_TRUE(pivot->IsContained());
  std::unique_ptr<rSimNode> held(pivot->SharedClone(false));
  EXPECT_NE(held, nullptr);
  EXPECT_EQ(robot->SharedClone(false), nullptr);
  robot->SetHolder(nullptr);
  EXPECT_FALSE(pivot->IsContained());

  // The expressions are node variables of the link.
  EXPECT_EQ(pivot->GetVarSpace()->Find("Offset"), pivot->GetOffset());
  EXPECT_EQ(pivot->GetVarSpace()->Find("Joint"), pivot->GetJoint());
  EXPECT_EQ(pivot->GetVarSpace()->Find("Pivot"), pivot->GetPivot());
  // The lookup reaches beyond the link's own three expressions to the variables of its component,
  // which is how a text such as Rz(J1) finds its joint value.
  EXPECT_EQ(pivot->GetVarSpace()->Find("J1"), j1);
  EXPECT_EQ(pivot->GetLinkType(), 2);
  EXPECT_EQ(pivot->GetJointType(), 1);
  EXPECT_EQ(pivot->GetNodeType(), 0x8000);
  EXPECT_EQ(pivot->Visualization()->GetLevel(), 0x8000);
}

TEST_F(LinkTest, MigrationTakesOverOnlyFromLinks) {
  rSimLink* kin = Add(robot, Kinematic, "Arm", "Tx(1)", "Rz(J1)");
  Add(kin, Plain, "Hand", "Ty(1)");
  // The class pointer is fetched now because a successful migration deletes the source, after
  // which kin must not be used. The class itself survives and is taken over by the new link.
  rSimNodeClass* cls = kin->Class();

  auto* pivot = new rSimPivotLink;
  ASSERT_TRUE(pivot->MigrateFromNode(kin));  // deletes kin
  // The new link takes the old one's place in the tree, along with its name, class and children.
  // That also gives the raw pointer an owner: it now belongs to robot's tree.
  EXPECT_EQ(robot->GetFirstChild(), pivot);
  EXPECT_STREQ(pivot->GetName(nullptr), "Arm");
  EXPECT_EQ(pivot->Class(), cls);
  EXPECT_EQ(pivot->GetResource(), robot);
  EXPECT_STREQ(pivot->GetOffset()->GetExpression().c_str(), "Tx(1)");
  EXPECT_STREQ(pivot->GetJoint()->GetExpression().c_str(), "Rz(J1)");
  EXPECT_STREQ(pivot->GetPivot()->GetExpression().c_str(), "");
  ASSERT_NE(pivot->GetFirstChild(), nullptr);
  EXPECT_STREQ(pivot->GetFirstChild()->GetName(nullptr), "Hand");

  // From a plain link: the offset only.
  rSimLink* plain = Add(robot, Plain, "Fixed", "Tz(4)");
  // A plain link has no joint to hand over, so the joint expression stays empty.
  auto* pivot2 = new rSimPivotLink;
  ASSERT_TRUE(pivot2->MigrateFromNode(plain));
  EXPECT_STREQ(pivot2->GetOffset()->GetExpression().c_str(), "Tz(4)");
  EXPECT_STREQ(pivot2->GetJoint()->GetExpression().c_str(), "");

  // Nothing migrates from a node that is not a link.
  auto* group = new rSimGroup;
  group->SetName("G");
  robot->AddLastChild(group);
  // A refused node never enters a tree, so the unique_ptr must own it. The group must stay under
  // robot, since a refusal may neither delete nor move the source.
  std::unique_ptr<rSimPivotLink> refused(new rSimPivotLink);
  EXPECT_FALSE(refused->MigrateFromNode(group));
  EXPECT_EQ(group->GetParent(), robot);
  EXPECT_EQ(refused->GetParent(), nullptr);
  EXPECT_EQ(refused->GetOffset()->GetExpression(), rString(""));
}

TEST_F(LinkTest, BlocksListTheirExpressionsAfterTheBehaviours) {
  Add(robot, Pivot, "P", "Tx(10)", "Rz(J1)", "Ty(5)");
  // Writes only the link's subtree. The expected text fixes the order of the keys: name, id and
  // class block first, then offset, joint and pivot.
  std::string text = WriteTree(robot->GetFirstChild());
  EXPECT_EQ(text,
            "Node \"rSimPivotLink\"\n{\nName \"P\"\nId 1\nNodeClass \n{\nId 1\nName \"\"\n}\n"
            "Offset \"Tx(10)\"\nJointTransform \"Rz(J1)\"\nPivotOffset \"Ty(5)\"\n}\n");
}

TEST_F(LinkTest, ReadsCurrentAndOlderKeys) {
  struct Case {
    const char* what;
    Kind kind;
    const char* block;
    rMatrix want;
    const char* message;  // expected among the posted texts, or null
  };
  // The older form is a list of statements whose value is whatever RESULT was assigned: "a =
  // Tz(100); RESULT = a;" yields Tz(100), and with J1 = 90 the joint adds the turn. In the
  // plain-link case the unknown key is reported and its braces are skipped, while the offset read
  // before it still counts.
  const Case cases[] = {
      {"current keys", Pivot, "{\nOffset \"Tx(10)\"\nJointTransform \"Rz(J1)\"\nPivotOffset \"Ty(5)\"\n}\n",
       RzAt(90, 5, -5, 0), nullptr},
      {"older statements deliver RESULT", Kinematic,
       "{\nOffsetExpression \"a = Tz(100); RESULT = a;\"\nJointExpression \"RESULT = Rz(J1);\"\n}\n",
       RzAt(90, 0, 0, 100), nullptr},
      {"older pivot key", Pivot, "{\nOffset \"Tx(10)\"\nJointTransform \"Rz(J1)\"\nPivotExpression \"RESULT = Ty(5);\"\n}\n",
       RzAt(90, 5, -5, 0), nullptr},
      {"a joint key is unknown to a plain link", Plain, "{\nOffset \"Tx(1)\"\nJointTransform { \"Rz(J1)\" }\n}\n",
       RzAt(0, 1, 0, 0), "Unknown token encountered: JointTransform"},
  };
  j1->SetValue(90);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxMessages messages;
    rSimLink* link = MakeLink(c.kind);
    // The link is in the component before its block is read, so the texts read next can refer to
    // J1.
    robot->AddLastChild(link);
    ReadInto(*link, c.block, &messages);
    link->Evaluate(nullptr, true);
    EXPECT_TRUE(Near(link->Transform()->GetLocalMatrix(), c.want));
    if (c.message) {
      // The assertion ends the test on an empty list, which keeps the access to texts[0] below
      // valid.
      ASSERT_FALSE(messages.texts.empty());
      EXPECT_NE(messages.texts[0].find(c.message), std::string::npos) << messages.texts[0];
    } else {
      EXPECT_TRUE(messages.texts.empty());
    }
    delete link;
  }
}

TEST_F(LinkTest, ComponentsOfOneClassParseEachLinkTextOnce) {
  // Base turns by J1, the arm on it by twice J1; three copies sharing the
  // classes, each with a J1 of its own, saved and loaded as a layout.
  rSimLink* base = Add(robot, Kinematic, "Base", "Tz(100)", "Rz(J1)");
  Add(base, Kinematic, "Arm", "Tx(50)", "Rz(J1*2)");
  j1->SetValue(10);
  robot->EvaluateNodeTree(true);
  // With the original at 10, the copies get J1 = 20, 30 and 40, so a link that reads another
  // component's variable shows a wrong angle.
  for (int k = 1; k <= 3; ++k) {
    auto* copy = static_cast<rSimResource*>(robot->SharedCloneTree(sim.GetWorld(), true));
    copy->SetName(("Copy " + std::to_string(k)).c_str());
    static_cast<rTVariable<double>*>(copy->GetVariableSpace()->Find("J1"))->SetValue(10.0 * (k + 1));
  }
  rMemoryStream text;
  rSimLayoutLoader::Write(&text, sim.GetWorld(), nullptr);
  Kinetra loaded;
  // Reading uses a second stream built from the written text, so it starts at the beginning
  // whatever position the writing stream is at.
  rMemoryStream in(text.GetText());
  rLayoutReader::Read(&in, loaded.GetWorld(), nullptr);

  auto J1Of = [](rSimNode* c) {
    return static_cast<rTVariable<double>*>(static_cast<rSimResource*>(c)->GetVariableSpace()->Find("J1"));
  };
  // Expected angles come from the component's current J1, so the same check serves before and
  // after a change. For J1 = 20 the base must be turned by 20° at z = 100 and the arm by 40° at x
  // = 50.
  auto Check = [&](rSimNode* c) {
    const double j = J1Of(c)->GetValue();
    SCOPED_TRACE(c->GetName(nullptr) + std::string(", J1 ") + std::to_string(j));
    auto* b = static_cast<rSimKinLink*>(c->GetFirstChild());
    auto* arm = static_cast<rSimKinLink*>(b->GetFirstChild());
    EXPECT_TRUE(Near(b->Transform()->GetLocalMatrix(), RzAt(j, 0, 0, 100)));
    EXPECT_TRUE(Near(arm->Transform()->GetLocalMatrix(), RzAt(2 * j, 50, 0, 0)));
  };
  rSimNode* first = loaded.GetWorld()->GetFirstChild();
  ASSERT_NE(first, nullptr);
  auto* firstBase = static_cast<rSimKinLink*>(first->GetFirstChild());
  auto* firstArm = static_cast<rSimKinLink*>(firstBase->GetFirstChild());
  int components = 0;
  for (rSimNode* c = first; c; c = c->GetNextSibling(), ++components) {
    auto* b = static_cast<rSimKinLink*>(c->GetFirstChild());
    auto* arm = static_cast<rSimKinLink*>(b->GetFirstChild());
    // Comparing pointers shows that sharing survived the round trip: all components use one class
    // object for the base and one for the arm, while each joint has its own expression root.
    EXPECT_EQ(b->Class(), firstBase->Class());
    EXPECT_EQ(arm->Class(), firstArm->Class());
    if (c != first) {
      EXPECT_NE(b->GetJoint()->GetRoot(), firstBase->GetJoint()->GetRoot());  // a tree of its own
    }
    // Runs before any update of the loaded world, so reading the layout must already leave the
    // links evaluated.
    Check(c);
  }
  EXPECT_EQ(components, 4);
  // One parsed form per text of each link's class.
  EXPECT_EQ(firstBase->GetLinkClass()->GetSharedExpressions()->Count(), 2);
  EXPECT_EQ(firstArm->GetLinkClass()->GetSharedExpressions()->Count(), 2);

  // A joint change moves only the links of its own component.
  rSimNode* third = first->GetNextSibling()->GetNextSibling();
  // This is the copy loaded with J1 = 30. At -35 its arm must turn by -70°, while the other three
  // are checked against their unchanged values.
  J1Of(third)->SetValue(-35);
  loaded.Update();
  for (rSimNode* c = first; c; c = c->GetNextSibling()) Check(c);
}

TEST_F(LinkTest, AFailedStreamIsAStreamingError) {
  // Both blocks stop right after a key, so the stream runs out where a value is expected: once at
  // the offset, which a link of any kind has, and once at the joint of a kinematic link.
  for (const char* block : {"{\nOffset ", "{\nOffset \"Tx(1)\"\nJointTransform "}) {
    SCOPED_TRACE(block);
    rSimKinLink link;
    std::string thrown = ThrownText([&] { ReadInto(link, block); });
    EXPECT_NE(thrown.find("Streaming error"), std::string::npos) << thrown;
  }
}

}  // namespace
