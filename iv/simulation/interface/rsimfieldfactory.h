#pragma once
// The interface field kinds by class name, as section blocks and the
// single-section form of an interface block name them. The section knows
// fourteen names, in this order: rSimFlowField, rSimSignalField,
// rSimHierarchyField, rSimConfigureField, rSimJointExportField,
// rSimToolExportField, rBoolCompatibilityField, rIntCompatibilityField,
// rDoubleCompatibilityField, rStringCompatibilityField,
// rBitCompatibilityField, rSimBitExpressionCompatibilityField, rSimWexField,
// rSimBaseExportField. The single-section form knows only the first six and
// rSimWexField.
class rSimInterfaceField;
class rString;

enum class rFieldList { Section, SingleSection };

// A new field of that class, default-constructed; null for a name the list
// does not hold.
rSimInterfaceField* rNewInterfaceField(const rString& className, rFieldList list);

// The colon-separated list of names.
const char* rInterfaceFieldClassList(rFieldList list);
