#include "foundation/rrecchunk.h"

#include <new>

namespace {
constexpr std::size_t kAlign = alignof(std::max_align_t);
std::size_t RoundUp(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
}  // namespace

// A chunk starts with this header; its records follow at an aligned offset.
struct rRecChunk::Chunk {
  Chunk* next;
};

// A freed record holds the link to the next freed one.
struct rRecChunk::FreeRecordLink {
  FreeRecordLink* next;
};

rRecChunk::rRecChunk(std::size_t recordSize, int recordsPerChunk)
    : recordSize_(RoundUp(recordSize < sizeof(FreeRecordLink) ? sizeof(FreeRecordLink) : recordSize)),
      perChunk_(recordsPerChunk < 1 ? 1 : recordsPerChunk) {}

rRecChunk::~rRecChunk() {
  while (chunks_) {
    Chunk* next = chunks_->next;
    ::operator delete(static_cast<void*>(chunks_));
    chunks_ = next;
  }
}

void* rRecChunk::AllocRecord() {
  if (!free_) {
    const std::size_t header = RoundUp(sizeof(Chunk));
    // operator new aligns for max_align_t, and header and stride are multiples of it.
    char* block = static_cast<char*>(::operator new(header + recordSize_ * std::size_t(perChunk_)));
    Chunk* chunk = new (block) Chunk{chunks_};
    chunks_ = chunk;
    ++chunkCount_;
    // Thread the new records onto the free list, first record on top.
    for (int i = perChunk_ - 1; i >= 0; --i)
      free_ = new (block + header + recordSize_ * std::size_t(i)) FreeRecordLink{free_};
  }
  FreeRecordLink* record = free_;
  free_ = record->next;
  return record;
}

void rRecChunk::FreeRecord(void* record) {
  if (!record) return;
  free_ = new (record) FreeRecordLink{free_};
}
