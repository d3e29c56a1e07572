#pragma once
// rRecChunk: a pool of fixed-size records. Records are cut from chunks of a
// given number of records; freed records are kept for reuse, and destroying
// the pool frees every chunk at once (records still in use included: their
// owner destroys what they hold first). Records are aligned for any type.
// Not thread-safe: one pool belongs to one structure.
#include <cstddef>

class rRecChunk {
public:
  // recordSize bytes per record, recordsPerChunk records per chunk (at least 1).
  rRecChunk(std::size_t recordSize, int recordsPerChunk);
  ~rRecChunk();
  rRecChunk(const rRecChunk&) = delete;
  rRecChunk& operator=(const rRecChunk&) = delete;

  // A record of at least the record size; a new chunk is taken when no freed
  // record is left.
  void* AllocRecord();
  // Returns a record of this pool for reuse; null is ignored.
  void FreeRecord(void* record);

  std::size_t RecordSize() const { return recordSize_; }
  int RecordsPerChunk() const { return perChunk_; }
  int ChunkCount() const { return chunkCount_; }

private:
  struct Chunk;
  struct FreeRecordLink;
  std::size_t recordSize_;  // the stride: the asked size rounded up for alignment
  int perChunk_;
  int chunkCount_ = 0;
  Chunk* chunks_ = nullptr;
  FreeRecordLink* free_ = nullptr;
};
