#pragma once
// The local cache of files fetched from web addresses (configured by the
// environment keys "Cache.LocalDir", "Cache.Life" and "Cache.Size").
//
// Web addresses are not opened yet, so no cache exists: GetGlobal answers
// null and callers skip the cache, as they must whenever it is absent. The
// class takes its content when http(s) roots are served.
class rFileCache {
public:
  // The process's cache, or null when there is none (always, for now).
  static rFileCache* GetGlobal();

  // Writes the cache's pending state out (the program's exit passes false,
  // true); the switches take their full meaning with the cache's content.
  void Flush(bool discardAll, bool keepIndex);

  rFileCache(const rFileCache&) = delete;
  rFileCache& operator=(const rFileCache&) = delete;

private:
  rFileCache() = default;
};
