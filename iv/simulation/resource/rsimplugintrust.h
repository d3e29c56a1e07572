#pragma once
// What the factories share about names read from files that reach the
// plug-in loader. Class, behaviour and attribute names are only ever looked
// up as libraries in the trusted plug-in folders (rDllLoader). The trust rule
// decides only which libraries may load; what a library that does not load
// does to the load is each loader's: a node class or an attribute library
// fails the load, a logic library that is refused fails it with "Error
// loading logic DLL: <location>", a behaviour library is an unknown type
// (reported, its block skipped). The messages built here say why a library
// did not load, to be carried beneath the loader's own text.
#include <cstdint>

#include "foundation/rstring.h"

class rMessage;
class rStream;
class rUri;

namespace rSimPlugins {

// True when name is a library location (it holds a path separator, a dot or
// a URI scheme) rather than a plain class name; "a::b" is a class name.
bool IsLibraryLocation(const rString& name);

// Posts "Library '<location>' was not loaded: only plug-ins in the trusted
// plug-in folders are loaded" as an error on the stream's message context,
// with reason (by default the plug-in loader's reason for its last refusal)
// as its detail.
void ReportRefused(rStream* s, const rString& location, const rString& reason = rString());

// Why a factory (rTDllFactory) made nothing, right after its NewInstance:
// its message ("Dll loading error", "Object instance creation error") with,
// for a library that did not load, the plug-in loader's reason as detail.
rMessage FactoryFailure(std::uint8_t status, const rString& factoryMessage);

// Why a logic-library location was not accepted (rComponentData::MapUri):
// "Dll loading error" with the reason and the location as detail (an archive
// entry, not a local file, no such file, or a file outside the trusted
// plug-in folders).
rMessage RefusedLocation(const rUri& location);

}  // namespace rSimPlugins
