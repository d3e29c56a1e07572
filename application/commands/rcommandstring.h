#pragma once
// The command string: how buttons, actions, fly-out entries and menu lines
// name a command.
//
//   name [ "(" parameter ")" ] [ "=" number ]
//
//   "simPlugPlay"                            name, no parameter, number -1
//   "geoFeatureMerge=31"                     name, number 31
//   "simCreateFunctionality(rSimGrabber)=13" name, parameter "rSimGrabber", 13
//
// The rules, in full (docs/commands.md, "Command strings and menu lines"):
// - without "(", the name is the text before the first "=" (all of it when
//   there is none), and the number follows that "=";
// - with "(", the parameter is the text up to the first ")" after it,
//   unchanged, the name the text before the "(", and the number follows the
//   first "=" after the ")"; an "=" before the "(" belongs to the name;
// - a "(" without a ")" leaves the name empty (it names no command);
// - the number reads like C's atol: blanks, a sign, digits, 0 without digits;
//   -1 when there is no "=";
// - the name loses blanks, tabs and line breaks at both ends; the parameter
//   never does.
#include "foundation/rstring.h"

struct rCommandInfo {
  rString name;
  int number = -1;
  rString parameter;
};

void ExtractCommandInfo(const rString& text, rString& name, int& number, rString& parameter);
rCommandInfo ExtractCommandInfo(const rString& text);

// The characters command strings and menu lines are trimmed of.
inline constexpr const char* kCommandTrimChars = " \t\n\r";
