#pragma once
// New identifiers for components saved under an identity of their own: 128
// random bits written as text in the usual grouped form,
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower-case hexadecimal). The bits
// come from a generator seeded once per thread from std::random_device, so
// two identifiers drawn by the same or by different threads differ.
#include "foundation/rstring.h"

class rUniqueID {
public:
  static rString Generate();
};
