#include "simulation/functionality/rsimlogicadapter.h"

#include "foundation/rstream.h"

rSimLogicAdapter::rSimLogicAdapter() = default;

rSimLogicAdapter::rSimLogicAdapter(const rSimLogicAdapter& o)
    : rFunctionality(o), rLogicLibraryUser(), library_(o.library_) {}

rSimLogicAdapter::~rSimLogicAdapter() = default;

void rSimLogicAdapter::SetLibraryLocation(const rString& location, const rString&) {
  library_.SetUri(rUri(location));
}

bool rSimLogicAdapter::Write(rStream* s) {
  // The loader reads the library location right after the type.
  *s << "Functionality \"" << GetTypeName() << "\" ";
  library_.Write(s);
  *s << "\n{\n";
  if (!WriteContent(s)) return false;
  *s << "}\n";
  return s->Assert();
}
