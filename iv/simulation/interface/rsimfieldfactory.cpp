/*
 * Creates interface fields from their class names, as needed when a section is built from text.
 * The caller's list decides which names are allowed, and the position of the name in the full
 * section list then selects the class.
 */
#include "simulation/interface/rsimfieldfactory.h"

#include "foundation/rstring.h"
#include "simulation/control/rsimjointexportfield.h"
#include "simulation/interface/rsimcompatibilityfield.h"
#include "simulation/interface/rsimexportfield.h"
#include "simulation/interface/rsimhierarchyfield.h"
#include "simulation/interface/rsiminterfacefield.h"
#include "simulation/interface/rsimsignalfield.h"
#include "simulation/interface/rsimwexfield.h"

namespace {

// The order is tied to the case numbers in rNewInterfaceField. A new class goes at the end with a
// new case; inserting one earlier would shift the names after it to the wrong classes.
const char kSectionList[] =
    "rSimFlowField:rSimSignalField:rSimHierarchyField:rSimConfigureField:rSimJointExportField:"
    "rSimToolExportField:rBoolCompatibilityField:rIntCompatibilityField:rDoubleCompatibilityField:"
    "rStringCompatibilityField:rBitCompatibilityField:rSimBitExpressionCompatibilityField:rSimWexField:"
    "rSimBaseExportField";

// Leaves out the compatibility fields and rSimBaseExportField. Each name must also stand in
// kSectionList, or creation returns null.
const char kSingleSectionList[] =
    "rSimFlowField:rSimSignalField:rSimHierarchyField:rSimConfigureField:rSimJointExportField:"
    "rSimToolExportField:rSimWexField";

}  // namespace

const char* rInterfaceFieldClassList(rFieldList list) {
  return list == rFieldList::Section ? kSectionList : kSingleSectionList;
}

rSimInterfaceField* rNewInterfaceField(const rString& className, rFieldList list) {
  // KeyIndex counts from 1, so a smaller result means the name is not allowed in this list.
  if (className.KeyIndex(rInterfaceFieldClassList(list)) < 1) return nullptr;
  // Section list positions, whatever list the name was found in.
  switch (className.KeyIndex(kSectionList)) {
    case 1: return new rSimFlowField;
    case 2: return new rSimSignalField;
    // Example: rSimWexField is seventh in the single-section list but thirteenth in the section
    // list, so it arrives at case 13 from either.
    case 3: return new rSimHierarchyField;
    case 4: return new rSimConfigureField;
    case 5: return new rSimJointExportField;
    case 6: return new rSimToolExportField;
    case 7: return new rBoolCompatibilityField;
    case 8: return new rIntCompatibilityField;
    case 9: return new rDoubleCompatibilityField;
    case 10: return new rStringCompatibilityField;
    case 11: return new rBitCompatibilityField;
    case 12: return new rSimBitExpressionCompatibilityField;
    case 13: return new rSimWexField;
    case 14: return new rSimBaseExportField;
    default: return nullptr;
  }
}
