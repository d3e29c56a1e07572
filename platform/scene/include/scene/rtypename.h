#pragma once
// The stored type name of a variable class, from its run-time type
// information: "rTPointerVariable<rSimNode,rSimNode,rTSmartPtr<rSimNode> >"
// (no blank after a comma, one blank between closing brackets), the form
// files carry. The text lives as long as the library.
#include <typeinfo>

const char* rRuntimeClassName(const std::type_info& type);
