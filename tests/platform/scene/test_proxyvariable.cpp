// A proxy variable reads and writes the variable it stands for, tells that
// variable's listeners of a value read through it, and has no value once
// that variable died.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rstream.h"
#include "rt/rtvariable.h"
#include "scene/rproxyvariable.h"

namespace {

// Counts the change events of one variable from the moment of construction; values set earlier are
// not counted.
struct PxCounter {
  int count = 0;
  rEventClient client;
  explicit PxCounter(rVariable& v) { Connect(v.changeEvent, this, &PxCounter::On, &client); }
  void On(rVariable*) { ++count; }
};

TEST(ProxyVariable, StandsForItsTargetUntilItDies) {
  auto target = std::make_unique<rTVariable<double>>("Length");
  target->SetFlags(rVariable::DefaultFlags | rVariable::Rebuild);
  target->SetValue(2.5);
  PxCounter told(*target);
  rProxyVariable proxy("Robot::Length", target.get());
  std::unique_ptr<rVariable> copy(proxy.Clone());

  EXPECT_EQ(proxy.GetFlags(), target->GetFlags());
  EXPECT_EQ(proxy.GetValType(), target->GetValType());
  EXPECT_EQ(proxy.GetPtr(), target->GetPtr());
  rMemoryStream out;
  // Written through the clone rather than the proxy, so equal text shows that Clone kept the link
  // to the same target.
  ASSERT_TRUE(copy->WriteValue(&out));
  rMemoryStream expected;
  target->WriteValue(&expected);
  EXPECT_EQ(out.GetText(), expected.GetText());

  rMemoryStream in("7.25");
  ASSERT_TRUE(proxy.ReadValue(&in));
  EXPECT_DOUBLE_EQ(target->GetValue(), 7.25);
  // The single event comes from the read through the proxy, as SetValue(2.5) ran before the
  // counter was connected.
  EXPECT_EQ(told.count, 1);

  target.reset();
  // The cast gives both list entries the type rVariable*, which the braced list needs to deduce
  // its element type. Proxy and clone must each notice the target's death.
  for (rVariable* v : {static_cast<rVariable*>(&proxy), copy.get()}) {
    auto* p = dynamic_cast<rProxyVariable*>(v);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetTarget(), nullptr);
    EXPECT_EQ(p->GetPtr(), nullptr);
    EXPECT_EQ(p->GetValType(), nullptr);
    rMemoryStream none;
    EXPECT_FALSE(p->WriteValue(&none));
    // "1" is a readable number, so the refusal is due to the dead target and not to the text.
    rMemoryStream again("1");
    EXPECT_FALSE(p->ReadValue(&again));
  }
}

}  // namespace
