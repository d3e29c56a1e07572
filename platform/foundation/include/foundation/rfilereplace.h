#pragma once
// Replacing a file as a whole: the new content goes to a temporary file in the
// same folder, which is flushed to disk and then renamed over the old one. A
// write that fails or is interrupted leaves the old file as it was.
#include <functional>

#include "foundation/rstring.h"

class rStream;

// Calls write with a stream over the temporary file. The replacement happens
// only when write returns normally and the stream is still good; otherwise the
// temporary file is removed and the answer is false, with the reason in error
// (when given). An rException thrown by write counts as a failure too.
bool rReplaceFile(const char* path, const std::function<void(rStream&)>& write, rString* error = nullptr);
