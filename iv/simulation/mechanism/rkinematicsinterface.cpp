/*
 * Writes the functionality's block with the library location in its header, and supplies the
 * identity pose as the default forward result.
 */
#include "simulation/mechanism/rkinematicsinterface.h"

#include "foundation/rstream.h"

rMatrix rKinematicsInterface::Forward() {
  static const rMatrix identity;
  return identity;
}

bool rKinematicsInterface::Write(rStream* s) {
  *s << "Functionality \"" << GetTypeName() << "\" ";
  library_.Write(s);
  *s << "\n{\n";
  if (!WriteContent(s)) return false;
  *s << "}\n";
  return s->GetError() == rStream::NoError;
}
