/*
 * Offers no global cache instance, and its flush does nothing.
 */
#include "foundation/rfilecache.h"

rFileCache* rFileCache::GetGlobal() { return nullptr; }

void rFileCache::Flush(bool /*discardAll*/, bool /*keepIndex*/) {}
