#pragma once
// Host names and IPv4 addresses for the network links of the program (the
// controller link registers with a controller by address). Addresses are
// numbers in host byte order with the first octet in the most significant
// byte, so 127.0.0.1 is 0x7F000001; 0 stands for "no address". Any thread.
#include <cstdint>

#include "foundation/rstring.h"

class rInternet {
public:
  // The process's instance; never destroyed.
  static rInternet* GetGlobal();

  // This machine's host name; empty when the system gives none.
  rString GetHostName() const;
  // The IPv4 address of a dotted text ("192.168.0.7") or of a host name.
  // A name with several addresses gives its first address outside
  // 127.0.0.0/8, else its first. 0 for an empty text, a text that is not a
  // host name (blanks, control characters, more than 253 characters, or
  // only digits and dots without being a dotted address) and a name that
  // does not resolve. Resolving a name may wait for the system's resolver.
  std::uint32_t GetHostByName(const char* name) const;
  // The same, waiting at most seconds for the resolver: 0 when it has not
  // answered by then (the look-up ends on its own thread and is dropped). A
  // dotted text or a refused one is answered at once.
  std::uint32_t GetHostByName(const char* name, double seconds) const;

  // "a.b.c.d" from the most significant octet down.
  static rString AddressText(std::uint32_t address);
};
