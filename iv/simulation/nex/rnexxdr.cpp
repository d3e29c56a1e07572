/*
 * Turns the link's records into XDR bytes and back. One filter serves both directions, as the
 * stream's operation picks which, so the order of calls in a filter is the wire layout. Record
 * filters chain smaller ones and stop at the first failure, which leaves the fields decoded before
 * it already changed. Counted data is consumed to its full count even where a text ends early, so
 * the next field starts at the right byte. rNexXdrBuffer supplies a memory stream over bytes it
 * owns.
 */
#include "simulation/nex/rnexxdr.h"

#include <rpc/rpc.h>

#include <cstring>

namespace {

bool NexXdrCount(XDR* x, std::uint32_t* count) {
  u_int c = *count;
  if (!xdr_u_int(x, &c)) return false;
  *count = c;
  return true;
}

// Received arrays grow with what arrives, never with the count a peer
// names: a count asking for more than the record holds fails when its bytes
// run out, and the call then gets the runtime's GARBAGE_ARGS reply.
template <class T, class Filter>
bool NexXdrNumbers(XDR* x, std::vector<T>* v, Filter filter) {
  if (x->x_op == XDR_FREE) {
    v->clear();
    return true;
  }
  std::uint32_t n = std::uint32_t(v->size());
  if (!NexXdrCount(x, &n)) return false;
  if (x->x_op == XDR_DECODE) {
    v->clear();
    // With a count of 1000 but 16 bytes left, two doubles are stored and the third filter call
    // fails; v keeps the two.
    for (std::uint32_t i = 0; i < n; ++i) {
      T value{};
      if (!filter(x, &value)) return false;
      v->push_back(value);
    }
    return true;
  }
  for (std::uint32_t i = 0; i < n; ++i)
    if (!filter(x, &(*v)[i])) return false;
  return true;
}

bool NexXdrUShort(XDR* x, std::uint16_t* v) {
  u_short s = *v;
  if (!xdr_u_short(x, &s)) return false;
  *v = s;
  return true;
}

bool NexXdrDouble(XDR* x, double* v) { return xdr_double(x, v); }

// A state code: an XDR enum on the wire, one byte in memory.
bool NexXdrCode(XDR* x, std::uint8_t* code) {
  enum_t e = *code;
  if (!xdr_enum(x, &e)) return false;
  *code = std::uint8_t(e);
  return true;
}

}  // namespace

bool XdrNexInt(XDR* x, std::int32_t* v) {
  int i = *v;
  if (!xdr_int(x, &i)) return false;
  *v = i;
  return true;
}

bool XdrNexText(XDR* x, std::string* text) {
  if (x->x_op == XDR_FREE) {
    text->clear();
    return true;
  }
  if (x->x_op == XDR_ENCODE) {
    // The terminating zero travels with the text.
    std::uint32_t n = std::uint32_t(std::strlen(text->c_str())) + 1;
    if (!NexXdrCount(x, &n)) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
      // The unsigned char cast keeps bytes above 127 positive on the wire. "AB" travels as 3, 65,
      // 66, 0 at four bytes each, 16 in all.
      int c = i + 1 < n ? int((unsigned char)(*text)[i]) : 0;
      if (!xdr_int(x, &c)) return false;
    }
    return true;
  }
  std::uint32_t n = 0;
  if (!NexXdrCount(x, &n)) return false;
  text->clear();
  bool ended = false;
  for (std::uint32_t i = 0; i < n; ++i) {
    int c = 0;
    if (!xdr_int(x, &c)) return false;
    // Later values are still read but no longer stored; stopping here would leave them to be taken
    // for the next field.
    if (c == 0) ended = true;
    if (!ended) text->push_back(char(c));
  }
  return true;
}

bool XdrNexString(XDR* x, std::string* text) {
  if (x->x_op == XDR_FREE) {
    text->clear();
    return true;
  }
  std::uint32_t n = std::uint32_t(text->size());
  if (!NexXdrCount(x, &n)) return false;
  if (x->x_op == XDR_DECODE) {
    // Read a piece at a time (each a multiple of four bytes, so the padding
    // comes only after the last), growing with what arrived.
    constexpr std::uint32_t kPiece = 4096;
    text->clear();
    char piece[kPiece];
    for (std::uint32_t left = n; left > 0;) {
      // For n = 4099 the pieces are 4096 and 3 bytes, and the last call also consumes one byte of
      // padding.
      const std::uint32_t k = left < kPiece ? left : kPiece;
      if (!xdr_opaque(x, piece, k)) return false;
      text->append(piece, k);
      left -= k;
    }
    // Cuts at the first zero, after all n bytes are consumed. c_str() ends in a zero even when
    // none arrived, so strlen stays within the string.
    text->resize(std::strlen(text->c_str()));
    return true;
  }
  if (n == 0) return true;
  return xdr_opaque(x, text->data(), n);
}

bool XdrNexFrameData(XDR* x, NexFrameData* f) {
  return xdr_double(x, &f->x) && xdr_double(x, &f->y) && xdr_double(x, &f->z) && xdr_double(x, &f->a) &&
         xdr_double(x, &f->b) && xdr_double(x, &f->c);
}

bool XdrNexStatus(XDR* x, NexStatusReply* r) { return XdrNexInt(x, &r->status) && XdrNexText(x, &r->message); }

bool XdrNexFrameReply(XDR* x, NexFrameReply* r) { return XdrNexStatus(x, &r->head) && XdrNexFrameData(x, &r->frame); }

bool XdrNexIndexedFrame(XDR* x, NexIndexedFrame* r) {
  return XdrNexInt(x, &r->number) && XdrNexFrameData(x, &r->frame);
}

// Fixed size on the wire: 4 bytes for the type, 12 axes of 8 + 4, then two pairs of 4 + 4, 164 in
// all.
bool XdrNexPosition(XDR* x, NexPosition* p) {
  if (!XdrNexInt(x, &p->type)) return false;
  for (NexAxis& a : p->axes)
    if (!xdr_double(x, &a.value) || !NexXdrCode(x, &a.state)) return false;
  return XdrNexInt(x, &p->s.value) && NexXdrCode(x, &p->s.state) && XdrNexInt(x, &p->t.value) &&
         NexXdrCode(x, &p->t.state);
}

bool XdrNexNamePair(XDR* x, NexNamePair* p) { return XdrNexText(x, &p->module) && XdrNexText(x, &p->name); }

bool XdrNexPositionReply(XDR* x, NexPositionReply* r) {
  return XdrNexStatus(x, &r->head) && XdrNexNamePair(x, &r->names) && XdrNexPosition(x, &r->position);
}

bool XdrNexNamedPosition(XDR* x, NexNamedPosition* r) {
  return XdrNexNamePair(x, &r->names) && XdrNexPosition(x, &r->position);
}

bool XdrNexVariableText(XDR* x, NexVariableText* r) {
  return XdrNexText(x, &r->scope) && XdrNexText(x, &r->name) && XdrNexText(x, &r->value);
}

bool XdrNexStateRecord(XDR* x, NexStateRecord* r) {
  u_int mask = r->mask;
  if (!xdr_u_int(x, &mask)) return false;
  r->mask = mask;
  // words1 travels before outputs. Both hold 16-bit values, so swapping them would still decode
  // but fill the wrong array.
  return xdr_double(x, &r->time) && NexXdrNumbers(x, &r->joints, NexXdrDouble) &&
         NexXdrNumbers(x, &r->frame1, NexXdrDouble) && NexXdrNumbers(x, &r->frame2, NexXdrDouble) &&
         NexXdrNumbers(x, &r->frame3, NexXdrDouble) && NexXdrNumbers(x, &r->words1, NexXdrUShort) &&
         NexXdrNumbers(x, &r->outputs, NexXdrUShort);
}

// storage_ must keep its size from here on, since the stream points into it; a filter that needs
// more than capacity bytes returns false.
rNexXdrBuffer::rNexXdrBuffer(std::size_t capacity) : storage_(capacity), xdr_(new XDR) {
  xdrmem_create(xdr_, reinterpret_cast<char*>(storage_.data()), u_int(storage_.size()), XDR_ENCODE);
}

// Decodes from a copy, so the caller's bytes need not outlive this call.
rNexXdrBuffer::rNexXdrBuffer(const std::vector<std::uint8_t>& bytes) : storage_(bytes), xdr_(new XDR) {
  xdrmem_create(xdr_, reinterpret_cast<char*>(storage_.data()), u_int(storage_.size()), XDR_DECODE);
}

rNexXdrBuffer::~rNexXdrBuffer() {
  xdr_destroy(xdr_);
  delete xdr_;
}

std::vector<std::uint8_t> rNexXdrBuffer::Bytes() const {
  return std::vector<std::uint8_t>(storage_.begin(), storage_.begin() + xdr_getpos(xdr_));
}

bool rNexXdrBuffer::AtEnd() const { return xdr_getpos(xdr_) == storage_.size(); }
