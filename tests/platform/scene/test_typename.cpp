/*
 * Checks that rRuntimeClassName spells template names in one fixed way: a comma without a space
 * between arguments, and a space between closing angle brackets, also when nested three deep.
 */
#include <gtest/gtest.h>

#include "scene/rtypename.h"

template <class A, class B, class C>
struct Triple {};
template <class A>
struct Wrap {};
struct Gear {};

// Stored type names must not change with the compiler's demangler.
TEST(rRuntimeClassName, GivesTheStoredFormOfTemplateNames) {
  EXPECT_STREQ(rRuntimeClassName(typeid(Gear)), "Gear");
  EXPECT_STREQ(rRuntimeClassName(typeid(Wrap<Gear>)), "Wrap<Gear>");
  EXPECT_STREQ(rRuntimeClassName(typeid(Triple<Gear, Gear, Wrap<Gear>>)), "Triple<Gear,Gear,Wrap<Gear> >");
  EXPECT_STREQ(rRuntimeClassName(typeid(Wrap<Wrap<Wrap<Gear>>>)), "Wrap<Wrap<Wrap<Gear> > >");
}
