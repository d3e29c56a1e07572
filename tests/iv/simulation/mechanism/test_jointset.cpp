// Joint sets: their XML form (written, parsed as text and read back; short
// and long joint lists; unknown children), parameters replaced with the
// interpolator type, copies and assignment, the exact limit test, writing
// to and reading from the controller, and the controller state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../control/jointfixture.h"
#include "foundation/rstream.h"
#include "foundation/rxmltree.h"
#include "rt/rtvariable.h"
#include "simulation/kinetrainit.h"
#include "simulation/mechanism/rjointinterpolator.h"
#include "simulation/mechanism/rjointset.h"

using jointfx::Cell;

namespace {

// The set as XML text and parsed back from it.
std::unique_ptr<rXMLTree::Element> ThroughText(const rJointSet& set) {
  // release() gives the element up to the tree, so the pointer here is empty afterwards and must
  // not be used again.
  std::unique_ptr<rXMLTree::Element> element(set.Serialize());
  rXMLTree tree(element.release());
  tree.SetDeclaration(false);
  rXMLTree parsed;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. After
  // a parse error the helper still goes on to detach the root.
  EXPECT_TRUE(parsed.ReadText(tree.ToString())) << parsed.LastError();
  // The root has to be detached before parsed goes out of scope; from here the caller owns it.
  return std::unique_ptr<rXMLTree::Element>(parsed.DetachRoot());
}

// The caller owns the root. The tests pass Parse(...).get() straight into Read, where the
// temporary lives until the end of that full expression, so the pointer must not be kept beyond
// the statement.
std::unique_ptr<rXMLTree::Element> Parse(const char* text) {
  rXMLTree parsed;
  EXPECT_TRUE(parsed.ReadText(text)) << parsed.LastError();
  return std::unique_ptr<rXMLTree::Element>(parsed.DetachRoot());
}

}  // namespace

TEST(JointSetTest, RoundTripsAsXmlWithValuesTypeAndParameters) {
  // The tests that pick an interpolator by name run this first; the others leave it out.
  KinetraInit();
  Cell c({{"A", "", ""}, {"B", "", ""}, {"C", "", ""}});
  rJointSet set(c.controller);
  set.SetValue(0, 10.0);
  set.SetValue(1, 20.0);
  set.SetValue(2, 30.5);
  // The type comes before its parameters, since choosing a different type replaces them by
  // defaults.
  set.SetInterpolatorType("Joint");
  ASSERT_TRUE(set.SetParameter("JointSpeed", 40.0));
  ASSERT_TRUE(set.SetParameter("Synchronize", 0.0));

  std::unique_ptr<rXMLTree::Element> element(set.Serialize());
  EXPECT_EQ(element->GetName(), "Target");
  rXMLTree::Element* joints = element->FirstSubElementWithName("Joints");
  ASSERT_NE(joints, nullptr);
  int doubles = 0;
  // Children can be content other than elements, for which AsElement() gives null, so only real
  // elements are counted.
  for (const rXMLTree::Content* item : joints->GetChildren())
    if (const rXMLTree::Element* e = item->AsElement()) {
      EXPECT_EQ(e->GetName(), "DOUBLE");
      ++doubles;
    }
  EXPECT_EQ(doubles, 3);
  rXMLTree::Element* params = element->FirstSubElementWithName("Parameters");
  ASSERT_NE(params, nullptr);
  ASSERT_NE(params->FirstSubElement(), nullptr);
  // The interpolator has to be the first entry: values applied before the type would be lost when
  // the type brings in its defaults.
  EXPECT_STREQ(params->FirstSubElement()->GetAttribute("name"), "Interpolator");
  EXPECT_EQ(params->FirstSubElement()->GetText(), "Joint");

  rJointSet back(c.controller);
  ASSERT_TRUE(back.Read(ThroughText(set).get()));
  EXPECT_EQ(back.GetValue(0), 10.0);
  EXPECT_EQ(back.GetValue(2), 30.5);
  ASSERT_NE(back.GetInterpolatorType(), nullptr);
  EXPECT_EQ(back.GetInterpolatorType()->GetName(), "Joint");
  // The one variable a set has without a type, plus three that come with "Joint".
  EXPECT_EQ(back.GetVariables().Count(), 4);
  // The fallback -1 matches none of the expected values, so a missing parameter cannot pass.
  // JointForce was not set above, so its 100 is the default.
  EXPECT_EQ(back.GetParameter("JointSpeed", -1.0), 40.0);
  EXPECT_EQ(back.GetParameter("JointForce", -1.0), 100.0);
  EXPECT_EQ(back.GetParameter("Synchronize", -1.0), 0.0);
}

TEST(JointSetTest, ShortAndLongJointListsAndForeignElements) {
  Cell c({{"A", "", ""}, {"B", "", ""}, {"C", "", ""}});
  rJointSet set(c.controller);
  for (int i = 0; i < 3; ++i) set.SetValue(i, 9.0);
  // <X/> is skipped without using up a joint: 1 goes to joint 0, 2 to joint 1, and joint 2 keeps
  // its 9.
  ASSERT_TRUE(set.Read(Parse("<Target><Joints><DOUBLE>1</DOUBLE><X/><DOUBLE>2</DOUBLE></Joints></Target>").get()));
  EXPECT_EQ(set.GetValue(0), 1.0);
  EXPECT_EQ(set.GetValue(1), 2.0);
  EXPECT_EQ(set.GetValue(2), 9.0);
  // The root's name is not checked, as <T> is accepted too. The fourth value, 8, has no joint and
  // is dropped.
  ASSERT_TRUE(set.Read(
      Parse("<T><Joints><DOUBLE>5</DOUBLE><DOUBLE>6</DOUBLE><DOUBLE>7</DOUBLE><DOUBLE>8</DOUBLE></Joints></T>").get()));
  EXPECT_EQ(set.GetValue(2), 7.0);
  // Nothing known: false, nothing changes.
  EXPECT_FALSE(set.Read(Parse("<Target><Values/></Target>").get()));
  EXPECT_FALSE(set.Read(nullptr));
  EXPECT_EQ(set.GetValue(0), 5.0);
  // A value that is not a number keeps the old one.
  ASSERT_TRUE(set.Read(Parse("<Target><Joints><DOUBLE>abc</DOUBLE></Joints></Target>").get()));
  EXPECT_EQ(set.GetValue(0), 5.0);
}

TEST(JointSetTest, ChoosingATypeReplacesTheParametersByItsDefaults) {
  KinetraInit();
  // A second creator for the same interpolator class under another name. Class and defaults are
  // equal, so only the change of creator can explain a reset of the parameters.
  rMotionInterpolator::TCreator<rJointInterpolator> other("OtherJoint");
  Cell c({{"A", "", ""}});
  rJointSet set(c.controller);
  EXPECT_EQ(set.GetVariables().Count(), 1);
  set.SetInterpolatorType("Joint");
  set.SetParameter("JointSpeed", 10.0);
  // The same type again keeps what was set.
  set.SetInterpolatorType("Joint");
  EXPECT_EQ(set.GetVariables().Count(), 4);
  EXPECT_EQ(set.GetParameter("JointSpeed", -1.0), 10.0);
  // Another type starts from its defaults.
  set.SetInterpolatorType("OtherJoint");
  EXPECT_EQ(set.GetVariables().Count(), 4);
  EXPECT_EQ(set.GetParameter("JointSpeed", -1.0), 100.0);
  // The cast selects the overload taking a creator instead of a name. Null removes the type, and
  // its three parameters go with it.
  set.SetInterpolatorType(static_cast<rMotionInterpolator::Creator*>(nullptr));
  EXPECT_EQ(set.GetVariables().Count(), 1);
  EXPECT_EQ(set.FindParameter("JointSpeed"), nullptr);
}

TEST(JointSetTest, CopiesCloneAndAssignment) {
  KinetraInit();
  Cell c({{"A", "", ""}, {"B", "", ""}});
  rJointSet set(c.controller);
  set.SetValue(1, 3.0);
  set.SetMark(1, true);
  set.SetInterpolatorType("Joint");
  set.SetParameter("JointForce", 25.0);

  // The copy constructor takes values, marks and type but not the type's parameters: one variable
  // remains although the type is "Joint". Clone and Assign below carry the parameters too.
  rJointSet plain(set);
  EXPECT_EQ(plain.GetValue(1), 3.0);
  EXPECT_TRUE(plain.GetMark(1));
  EXPECT_EQ(plain.GetInterpolatorType(), set.GetInterpolatorType());
  EXPECT_EQ(plain.GetVariables().Count(), 1);

  std::unique_ptr<rJointSet> clone(set.Clone());
  EXPECT_EQ(clone->GetParameter("JointForce", -1.0), 25.0);
  EXPECT_EQ(clone->GetValue(1), 3.0);

  rJointSet other(c.controller);
  ASSERT_TRUE(other.Assign(&set));
  EXPECT_EQ(other.GetValue(1), 3.0);
  EXPECT_EQ(other.GetParameter("JointForce", -1.0), 25.0);

  Cell three({{"A", "", ""}, {"B", "", ""}, {"C", "", ""}});
  rJointSet wide(three.controller);
  wide.SetValue(0, 8.0);
  // Two joints do not fit a set of three, so both calls refuse and leave the 8 untouched.
  EXPECT_FALSE(wide.Assign(&set));
  EXPECT_FALSE(wide.AssignJointsOnly(&set));
  EXPECT_EQ(wide.GetValue(0), 8.0);
}

TEST(JointSetTest, TestLimitsIsExactWhereTheJointTolerates) {
  Cell c({{"A", "0", "90"}});
  rJointSet set(c.controller);
  struct Case {
    double v;
    bool set;
    bool joint;
  } cases[] = {{90.0, true, true}, {90.0 + 1e-9, false, true}, {-1e-9, false, true}, {91.0, false, false}};
  for (const Case& k : cases) {
    // The set stores the value unclamped, which is what lets TestLimits see 91 against a limit of
    // 90.
    set.SetValue(0, k.v);
    EXPECT_EQ(set.TestLimits(), k.set) << k.v;
    EXPECT_EQ(c.controller->GetJoint(0)->CheckLimits(k.v), k.joint) << k.v;
  }
}

TEST(JointSetTest, WritesToAndReadsFromTheController) {
  Cell c({{"A", "0", "90", 12.0}, {"B", "", ""}});
  c.controller->SetLimitMode(rSimController::LimitClamp);
  rJointSet set(c.controller);
  set.SetValue(0, 120.0);
  set.SetValue(1, -4.0);
  set.SetMark(0, true);
  // In clamp mode the 120 arrives at the joint as 90, while -4 arrives unchanged. Writing also
  // clears the set's marks.
  set.WriteToController(false);
  EXPECT_EQ(c.Value(0), 90.0);
  EXPECT_EQ(c.Value(1), -4.0);
  EXPECT_FALSE(set.GetMark(0));

  int told = 0;
  rEventClient client;
  struct Counter {
    int* n;
    int On(rVariable*) { return ++*n; }
  } counter{&told};
  // Connected after the first write, so that one is not counted; changing the set and writing it
  // must together give exactly one event.
  Connect(c.controller->GetJoint(1)->GetJointVar().changeEvent, &counter, &Counter::On, &client);
  set.SetValue(1, 2.0);
  set.WriteToController(true);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(c.Value(1), 2.0);

  set.SetMark(1, true);
  // Reading brings back the clamped 90, not the 120 once set, and clears the mark again.
  set.ReadFromController();
  EXPECT_EQ(set.GetValue(0), 90.0);
  EXPECT_FALSE(set.GetMark(1));
  c.controller->GetJoint(0)->InitialValue = 50.0;  // a saved state; the file said 12
  set.ReadInitValues();
  EXPECT_EQ(set.GetValue(0), 12.0);
}

TEST(JointSetTest, ControllerStateGrowsToTheJointItIsGiven) {
  rSimControllerState state;
  // Setting joint 3 of an empty state fills the gap with zeros: 0, 0, 0, 1.5.
  state.SetJointValue(3, 1.5);
  ASSERT_EQ(state.GetJointCount(), 4);
  EXPECT_EQ(state.GetJointValue(0), 0.0);
  EXPECT_EQ(state.GetJointValue(3), 1.5);
  // Appending gives 0, 0, 0, 1.5, 2.5; removing joint 0 shifts the rest down, so 2.5 ends up at
  // index 3.
  state.AddJoint(2.5);
  state.RemoveJoint(0);
  EXPECT_EQ(state.GetJointCount(), 4);
  EXPECT_EQ(state.GetJointValue(3), 2.5);
  // An index past the end is ignored.
  state.RemoveJoint(9);
  EXPECT_EQ(state.GetJointCount(), 4);
}
