#pragma once
// What the factories share about names read from files that reach the
// plug-in loader. Class, behaviour and attribute names are only ever looked
// up as libraries in the trusted plug-in folders (rDllLoader); a name that
// is a library location (a path or URI) and does not load from there is
// refused: the readers report it and skip its block.
#include "foundation/rstring.h"

class rStream;

namespace rSimPlugins {

// True when name is a library location (it holds a path separator, a dot or
// a URI scheme) rather than a plain class name; "a::b" is a class name.
bool IsLibraryLocation(const rString& name);

// Posts "Library '<location>' was not loaded: only plug-ins in the trusted
// plug-in folders are loaded" as an error on the stream's message context,
// with reason (by default the plug-in loader's reason for its last refusal)
// as its detail.
void ReportRefused(rStream* s, const rString& location, const rString& reason = rString());

}  // namespace rSimPlugins
