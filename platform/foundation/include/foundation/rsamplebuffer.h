#pragma once
// Sniffing the first bytes of a stream before choosing its reader:
//
//   auto* buffer = new rSampleBuffer(stream, 12);   // takes the stream over
//   if (buffer->GetSample().String(0, 11) == "#!COMPONENT") ...
//   stream = buffer;                                // read and delete this one
//
// The sample shows the raw bytes (a signature line included); the buffer then
// replays them followed by the rest of the wrapped stream, as a stream with
// the wrapped stream's kind (text or binary), address, contexts and position.
#include <cstddef>
#include <string>

#include "foundation/rstream.h"

// Bytes read ahead.
class rDataChunk {
public:
  rDataChunk() = default;
  explicit rDataChunk(std::string bytes) : bytes_(std::move(bytes)) {}
  int GetSize() const { return int(bytes_.size()); }
  const char* GetBytes() const { return bytes_.data(); }
  // Bytes [start, start + n) as text, clipped to the chunk.
  rString String(int start, int n) const;

private:
  std::string bytes_;
};

class rSampleBuffer : public rStream {
public:
  // Reads up to n bytes ahead; owns stream from now on (null gives an empty,
  // failed stream).
  rSampleBuffer(rStream* stream, int n);
  ~rSampleBuffer() override;

  const rDataChunk& GetSample() const { return sample_; }
  rStream* GetWrapped() const { return wrapped_; }

protected:
  std::size_t DoRead(void* buf, std::size_t n) override;
  std::size_t DoWrite(const void* data, std::size_t n) override;
  void DoClose() override;

private:
  rStream* wrapped_;
  rDataChunk sample_;
  std::size_t replayed_ = 0;
};
