// The command string grammar: name, optional parameter in parentheses,
// optional "=" and number.
#include <gtest/gtest.h>

#include "commands/rcommandstring.h"

namespace {

struct Case {
  const char* text;
  const char* name;
  int number;
  const char* parameter;
};

TEST(CommandString, SplitsIntoNameNumberAndParameter) {
  const Case cases[] = {
      {"simCreateFunctionality(rSimGrabber)=13", "simCreateFunctionality", 13, "rSimGrabber"},
      {"geoFeatureMerge=31", "geoFeatureMerge", 31, ""},
      {"simPlugPlay", "simPlugPlay", -1, ""},
      {"", "", -1, ""},
      // Blanks around the name go; those inside the parentheses stay.
      {" \t simPlugPlay\r\n", "simPlugPlay", -1, ""},
      {"\n geoCreateFeature ( a b\t) = 4", "geoCreateFeature", 4, " a b\t"},
      // An "=" before "(" belongs to the name; the number is looked for only
      // after ")".
      {"a=1(p)", "a=1", -1, "p"},
      {"a=1(p)=2", "a=1", 2, "p"},
      // "(" without ")": no name at all.
      {"simCreate(rSimGrabber=3", "", -1, ""},
      // The number reads like atol.
      {"cmd=", "cmd", 0, ""},
      {"cmd=  -7x", "cmd", -7, ""},
      {"cmd=+12", "cmd", 12, ""},
      {"cmd=abc", "cmd", 0, ""},
      {"cmd=1=2", "cmd", 1, ""},
      {"cmd(x)y=5", "cmd", 5, "x"},
      // Only the first ")" closes the parameter.
      {"cmd(a)b)=5", "cmd", 5, "a"},
      {"cmd()=3", "cmd", 3, ""},
      // A number beyond int saturates instead of overflowing.
      {"cmd=99999999999999999999", "cmd", 2147483647, ""},
  };
  for (const Case& c : cases) {
    rString name("junk"), parameter("junk");
    int number = 99;
    ExtractCommandInfo(rString(c.text), name, number, parameter);
    EXPECT_EQ(name, rString(c.name)) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
    EXPECT_EQ(parameter, rString(c.parameter)) << c.text;
  }
}

}  // namespace
