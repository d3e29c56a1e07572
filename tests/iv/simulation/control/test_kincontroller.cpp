// The kinematic controller's node-tree kinematics and token keys, and the
// base frame's token form.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../mechanism/kinchainfixture.h"
#include "../mechanism/kinsupport.h"
#include "foundation/rstream.h"
#include "rt/rtcmdevent.h"
#include "scene/rcmdevent.h"
#include "scene/rvariable.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/functionality/rfunctionalityfactory.h"
#include "simulation/mechanism/rkinematicsinterface.h"
#include "simulation/mechanism/rmechanism.h"
#include "foundation/rassert.h"

using chainfx::Cell;

namespace {
// Tests the kinematic controller together with base frames, mechanisms and the kinematics
// interface, mostly on a prepared robot cell. The token tests write an object to a memory stream,
// read the text into a second object and compare the two, so the reading and writing sides have to
// change together. At supplies the poses, a default matrix with only its position set.
rMatrix At(double x, double y, double z) {
  rMatrix m;
  m.SetPosition(x, y, z);
  return m;
}
}  // namespace

TEST(KinController, FactoryMakesAnImplicitMapAndJointsRebuildTheNodeTree) {
  rFunctionalityFactory factory;
  std::unique_ptr<rFunctionality> made(factory.NewInstance("rSimKinController"));
  auto* plain = dynamic_cast<rSimKinController*>(made.get());
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->GetContainer().IsImplicit());

  Cell cell;
  // The track holds a node-tree kinematics since its Evaluate.
  rFwdKinematics* before = cell.trackCtrl->GetContainer().GetKinematics();
  ASSERT_NE(dynamic_cast<rNodeTreeKinematics*>(before), nullptr);
  cell.trackCtrl->AddJoint(chainfx::Joint("T2"));
  // The kinematics is fetched again because adding a joint may replace the object, so the earlier
  // pointer must not be used from here on.
  rFwdKinematics* after = cell.trackCtrl->GetContainer().GetKinematics();
  EXPECT_NE(dynamic_cast<rNodeTreeKinematics*>(after), nullptr);
  // The track's first joint and the new T2 make two, so the node-tree kinematics has to cover
  // both.
  EXPECT_EQ(after->GetJointCount(), 2);
  // A solver in the container is left alone.
  cell.robotCtrl->AddJoint(chainfx::Joint("J4"));
  EXPECT_EQ(cell.robotCtrl->GetContainer().GetKinematics(), cell.solver);
}

TEST(KinController, KeysOfNeitherContainerNorJointsReachTheBehaviourReader) {
  rSimKinController c(true);
  rString key("Name");
  // The stream holds just the value, since ReadToken gets the key already taken off the stream.
  rMemoryStream s("\"Drive\"");
  ASSERT_TRUE(c.ReadToken(&s, key));
  EXPECT_STREQ(c.GetName(), "Drive");
}

TEST(BaseFrame, TokenFormRoundTrips) {
  Cell cell;
  struct Case {
    const char* what;
    const char* expression;
    int priority;
  };
  for (const Case& c : {Case{"plain", "", 0}, Case{"parametric", "Tz(0.5)", -3}}) {
    SCOPED_TRACE(c.what);
    rSimBaseFrame f;
    f.SetName("Table");
    // The frame is given the flange as its node here. The frame that reads the text gets no node,
    // so it has to find the flange from what was written.
    f.Resolve(cell.robotCtrl, cell.robotCtrl->GetNodeResolver(), nullptr, cell.flange);
    f.SetPosition(At(1, 2, 3));
    if (*c.expression) f.SetExpression(c.expression);
    f.SetPriority(c.priority);
    rMemoryStream out;
    ASSERT_TRUE(f.Write(out));
    const std::string text = out.GetText();
    // Both keys are optional: Transform appears only with an expression and Priority only when it
    // is not 0. The plain case therefore writes neither, the parametric one both.
    EXPECT_EQ(text.find("Transform ") != std::string::npos, *c.expression != 0);
    EXPECT_EQ(text.find("Priority") != std::string::npos, c.priority != 0);

    rSimBaseFrame g;
    rMemoryStream in(text);
    // Read starts at the brace, so the keyword and the class name are taken off the stream first.
    rString keyword, cls;
    in >> keyword >> cls;
    ASSERT_TRUE(g.Read(in));
    g.Resolve(cell.robotCtrl, cell.robotCtrl->GetNodeResolver(), nullptr);
    g.Evaluate();
    EXPECT_EQ(g.GetName(), "Table");
    EXPECT_EQ(g.GetNode(), cell.flange);
    EXPECT_EQ(g.GetPriority(), c.priority);
    EXPECT_EQ(g.GetExpression(), f.GetExpression());
    // The pose has passed through text, and in the parametric case through the expression, so it
    // is compared with a tolerance instead of exactly.
    EXPECT_LT(kintest::Distance(g.GetPosition(), f.GetPosition()).position, 1e-12);
  }
}

TEST(BaseFrame, ABlockWithoutBraceLeavesTheDefaults) {
  rSimBaseFrame f;
  // A name and sixteen numbers follow, but no brace. Read has to fail without taking over the name
  // X or the 5 in the last row.
  rMemoryStream in("Frame \"X\" 1 0 0 0 0 1 0 0 0 0 1 0 5 0 0 1");
  EXPECT_FALSE(f.Read(in));
  EXPECT_EQ(f.GetName(), "");
  EXPECT_EQ(f.GetPosition(), rMatrix());
}

TEST(Mechanism, TokenFormAndComponentCheck) {
  Cell cell;
  auto* m = new rMechanism;
  // Neither node set: only the offset line.
  rMemoryStream bare;
  ASSERT_TRUE(m->WriteContent(&bare));
  EXPECT_EQ(bare.GetText().find("RootNode"), std::string::npos);
  EXPECT_NE(bare.GetText().find("FlangeOffset "), std::string::npos);
  // Resolving needs a component around the mechanism, so before AddFunctionality it ends in an
  // assertion.
  EXPECT_THROW(m->Resolve(), rAssertFailure);

  cell.robot->AddFunctionality(m);
  m->Resolve();
  m->RootNode().Set(cell.robot);
  m->FlangeNode().Set(cell.flange);
  m->FlangeOffset().SetValue(At(0, 0, 0.25));
  rMemoryStream out;
  ASSERT_TRUE(m->WriteContent(&out));
  auto* n = new rMechanism;
  cell.robot->AddFunctionality(n);
  n->Resolve();
  // The offset read is told to its listeners once.
  int offsetChanges = 0;
  rEventClient client;
  struct Counter {
    int* n;
    int On(rVariable*) { return ++*n; }
  } counter{&offsetChanges};
  // The listener is connected before reading starts, so a second notification for the same offset
  // would show up in the count.
  Connect(n->FlangeOffset().changeEvent, &counter, &Counter::On, &client);
  // WriteContent puts out keys and values without a block around them, so the loop reads keys
  // until the stream reports an error at the end of the text.
  rMemoryStream in(out.GetText());
  rString key;
  while ((in >> key, in.GetError() == rStream::NoError)) ASSERT_TRUE(n->ReadToken(&in, key)) << key.c_str();
  EXPECT_EQ(n->GetRootNode(), cell.robot);
  EXPECT_EQ(n->GetFlangeNode(), cell.flange);
  EXPECT_EQ(n->FlangeOffset().GetValue(), At(0, 0, 0.25));
  EXPECT_EQ(offsetChanges, 1);
}

TEST(KinematicsInterface, AloneItReachesNothingAndNamesItsLibrary) {
  rKinematicsInterface k;
  EXPECT_FALSE(k.Inverse(At(1, 2, 3)));
  EXPECT_EQ(k.Forward(), rMatrix());
  EXPECT_EQ(k.Clone(), nullptr);
  k.Library().SetUri(rUri("file:///opt/logic/libarm.so"));
  rMemoryStream out;
  ASSERT_TRUE(k.Write(&out));
  // Searching backwards from position 0 can only match at the very start, so this checks the
  // header, which names rKinematics and not the C++ class.
  EXPECT_EQ(out.GetText().rfind("Functionality \"rKinematics\" \"", 0), 0u) << out.GetText();
  // Only the end of the library path is compared, which leaves open how its directory part is
  // written.
  EXPECT_NE(out.GetText().find("libarm.so\"\n{\n"), std::string::npos) << out.GetText();
}
