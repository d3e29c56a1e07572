#pragma once
// "GetPlatformDelimiter": answers the list separator of the user's locale
// (the default column delimiter of table exports). Argument: rString&.
#include "foundation/rstring.h"
#include "rt/rtcommand.h"

class rGetPlatformDelimiterCommand : public rTCommand1<rString&> {
public:
  rGetPlatformDelimiterCommand();

private:
  void Run();
  rString default_;
};
