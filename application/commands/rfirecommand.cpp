/*
 * Turns a command name and its arguments into one run through the manager. The typed forms pack
 * their arguments into a record and pass it on with type 0; FireCommand alone resolves the name
 * and settles who owns the record.
 */
#include "commands/rfirecommand.h"

#include <memory>

#include "foundation/ruri.h"
#include "foundation/rvector.h"
#include "rt/rtcmdevent.h"
#include "service/rcommandmanager.h"

void FireCommand(rCommandManager& manager, const rString& name, int type, rEventParam* parameter) {
  // Owned from the start, so the early return below frees it; release() gives it up just as
  // Execute takes it over.
  std::unique_ptr<rEventParam> record(parameter);
  rCommand* command = manager.ResolveCommand(name.c_str());
  if (!command) return;
  manager.Execute(command, type, record.release());
}

void FireCommandWithUri(rCommandManager& manager, const rString& name, const rUri& address) {
  FireCommand(manager, name, 0, new rTEventParam1<const rUri&>(address));
}

void FireCommandWithInt(rCommandManager& manager, const rString& name, int& slot) {
  FireCommand(manager, name, 0, new rTEventParam1<int&>(slot));
}

void FireCommandWithTextAndNode(rCommandManager& manager, const rString& name, const char* text, rSimNode* node) {
  FireCommand(manager, name, 0, new rTEventParam2<const char*, rSimNode*>(text, node));
}

void FireCommandWithUriAndPoint(rCommandManager& manager, const rString& name, const rUri& address,
                                const rVector& point) {
  FireCommand(manager, name, 0, new rTEventParam2<const rUri&, const rVector&>(address, point));
}
