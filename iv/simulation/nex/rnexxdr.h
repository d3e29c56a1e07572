#pragma once
// The wire records of the controller link and their XDR filters. Texts the
// workstation sends travel as counted arrays of XDR ints (one per character,
// the terminating zero included); the texts it receives are used up to their
// first zero. A received array takes memory only for the bytes that came,
// so a count asking for more than the record holds is refused as
// undecodable.
#include <cstdint>
#include <string>
#include <vector>

#include "simulation/nex/rnexrecords.h"

struct __rpc_xdr;
typedef struct __rpc_xdr XDR;

// ControllerState as decoded, with the arrays as long as they arrived.
struct NexStateRecord {
  std::uint32_t mask = 0;
  double time = 0.0;
  std::vector<double> joints;
  std::vector<double> frame1;
  std::vector<double> frame2;
  std::vector<double> frame3;
  std::vector<std::uint16_t> words1;
  std::vector<std::uint16_t> outputs;
};

struct NexFrameData {
  double x = 0, y = 0, z = 0, a = 0, b = 0, c = 0;
};
struct NexStatusReply {
  std::int32_t status = 0;
  std::string message;
};
struct NexFrameReply {
  NexStatusReply head;
  NexFrameData frame;
};
struct NexIndexedFrame {
  std::int32_t number = 0;
  NexFrameData frame;
};
struct NexNamePair {
  std::string module;
  std::string name;
};
struct NexPositionReply {
  NexStatusReply head;
  NexNamePair names;
  NexPosition position;
};
struct NexNamedPosition {
  NexNamePair names;
  NexPosition position;
};
struct NexVariableText {
  std::string scope;
  std::string name;
  std::string value;
};

// The XDR filters: encode, decode and free as the stream's operation says.
// Strings and vectors own their storage, so freeing only clears them.
bool XdrNexInt(XDR* x, std::int32_t* v);
bool XdrNexText(XDR* x, std::string* text);
bool XdrNexString(XDR* x, std::string* text);
bool XdrNexFrameData(XDR* x, NexFrameData* f);
bool XdrNexStatus(XDR* x, NexStatusReply* r);
bool XdrNexFrameReply(XDR* x, NexFrameReply* r);
bool XdrNexIndexedFrame(XDR* x, NexIndexedFrame* r);
bool XdrNexPosition(XDR* x, NexPosition* p);
bool XdrNexNamePair(XDR* x, NexNamePair* p);
bool XdrNexPositionReply(XDR* x, NexPositionReply* r);
bool XdrNexNamedPosition(XDR* x, NexNamedPosition* r);
bool XdrNexVariableText(XDR* x, NexVariableText* r);
bool XdrNexStateRecord(XDR* x, NexStateRecord* r);

// Byte helpers for tests and the loopback peer.
class rNexXdrBuffer {
public:
  // Encodes into a buffer of capacity bytes, or decodes bytes.
  explicit rNexXdrBuffer(std::size_t capacity);
  explicit rNexXdrBuffer(const std::vector<std::uint8_t>& bytes);
  ~rNexXdrBuffer();
  rNexXdrBuffer(const rNexXdrBuffer&) = delete;
  rNexXdrBuffer& operator=(const rNexXdrBuffer&) = delete;
  XDR* Get() { return xdr_; }
  // The bytes encoded so far.
  std::vector<std::uint8_t> Bytes() const;
  // Decoding used every byte.
  bool AtEnd() const;

private:
  std::vector<std::uint8_t> storage_;
  XDR* xdr_;
};

// The encoded form of value (empty when it does not encode).
template <class T>
std::vector<std::uint8_t> NexEncode(bool (*filter)(XDR*, T*), const T& value) {
  rNexXdrBuffer b(1u << 20);
  if (!filter(b.Get(), const_cast<T*>(&value))) return {};
  return b.Bytes();
}
// False unless bytes decode whole into value.
template <class T>
bool NexDecode(bool (*filter)(XDR*, T*), const std::vector<std::uint8_t>& bytes, T& value) {
  rNexXdrBuffer b(bytes);
  return filter(b.Get(), &value) && b.AtEnd();
}
