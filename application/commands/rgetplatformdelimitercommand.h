#pragma once
// "GetPlatformDelimiter": answers the list separator of the user's locale
// (the default column delimiter of table exports). Argument: rString&.
#include "foundation/rstring.h"
#include "rt/rtcommand.h"

class rGetPlatformDelimiterCommand : public rTCommand1<rString&> {
public:
  rGetPlatformDelimiterCommand();

  // The list separator of a locale with the given decimal separator: ";"
  // where numbers are written with a decimal comma (a comma there would cut
  // every number in two), "," elsewhere; the default ";" when the locale
  // gave no decimal separator (null or empty).
  static rString SeparatorFor(const char* decimalPoint, const rString& fallback = ";");

private:
  void Run();
  rString default_;
};
