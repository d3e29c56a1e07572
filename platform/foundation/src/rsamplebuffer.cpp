#include "foundation/rsamplebuffer.h"

#include <algorithm>
#include <cstring>
#include <string>

rString rDataChunk::String(int start, int n) const {
  int size = GetSize();
  if (start < 0) start = 0;
  if (start > size) start = size;
  if (n < 0 || n > size - start) n = size - start;
  return rString(bytes_.data() + start, std::size_t(n));
}

rSampleBuffer::rSampleBuffer(rStream* stream, int n) : wrapped_(stream) {
  if (!wrapped_) {
    SetError(OpenError, "No stream to read");
    SetOpen(false);
    return;
  }
  rStream& w = *wrapped_;
  SetBinary(w.binary_);
  SetUriText(w.uri_);
  SetDescription(w.description_);
  SetNumberFormat(w.numberFormat_);
  contexts_ = w.contexts_;
  line_ = w.line_;
  column_ = w.column_;
  if (w.signatureChecked_) {
    // Already past the start: the signature, if any, stays recorded.
    signatureChecked_ = true;
    signature_ = w.signature_;
  } else {
    // The sample must show the raw first bytes; this stream skips the
    // signature line on its own first read instead.
    skipSignature_ = w.skipSignature_;
    w.skipSignature_ = false;
  }
  if (w.GetError()) SetError(w.GetError(), w.GetErrorText());
  if (!w.IsOpen()) SetOpen(false);

  // Read ahead in steps, so that a sample size larger than the stream
  // costs only what the stream holds.
  const std::size_t want = std::size_t(std::max(n, 0));
  constexpr std::size_t kStep = 64 * 1024;
  std::string bytes;
  while (bytes.size() < want) {
    const std::size_t had = bytes.size();
    const std::size_t step = std::min(kStep, want - had);
    bytes.resize(had + step);
    const std::size_t got = w.ReadBytes(bytes.data() + had, step);
    bytes.resize(had + got);
    if (got < step) break;
  }
  sample_ = rDataChunk(std::move(bytes));
}

rSampleBuffer::~rSampleBuffer() {
  Close();
  delete wrapped_;
}

std::size_t rSampleBuffer::DoRead(void* buf, std::size_t n) {
  auto* out = static_cast<char*>(buf);
  std::size_t got = 0;
  std::size_t left = std::size_t(sample_.GetSize()) - replayed_;
  if (left > 0) {
    got = std::min(n, left);
    std::memcpy(out, sample_.GetBytes() + replayed_, got);
    replayed_ += got;
  }
  if (got < n && wrapped_) {
    got += wrapped_->ReadBytes(out + got, n - got);
    if (wrapped_->GetError()) SetError(wrapped_->GetError(), wrapped_->GetErrorText());
  }
  return got;
}

std::size_t rSampleBuffer::DoWrite(const void*, std::size_t) {
  SetError(WriteError, "A sample buffer is read only");
  return 0;
}

void rSampleBuffer::DoClose() {
  if (wrapped_) wrapped_->Close();
}
