#pragma once
// Firing a command by name with typed arguments. Each form builds an argument
// record on the heap and hands it to the manager, which frees it when the run
// ends; a name that resolves to nothing runs nothing (the record is freed
// here) and the caller is not told. The command runs inside the call, so the
// caller's objects named by reference live long enough, and a result the
// command writes (FireCommandWithInt) is there when the call returns.
#include "foundation/rstring.h"

class rCommandManager;
class rEventParam;
class rSimNode;
class rUri;
class rVector;

// Runs the named command with the given command type and argument record
// (taken over; may be null).
void FireCommand(rCommandManager& manager, const rString& name, int type, rEventParam* parameter);
void FireCommandWithUri(rCommandManager& manager, const rString& name, const rUri& address);
void FireCommandWithInt(rCommandManager& manager, const rString& name, int& slot);
void FireCommandWithTextAndNode(rCommandManager& manager, const rString& name, const char* text, rSimNode* node);
void FireCommandWithUriAndPoint(rCommandManager& manager, const rString& name, const rUri& address,
                                const rVector& point);
