/*
 * Hands stored route texts to the executor, which schedules the start of an action, the wait for
 * it, or both. Without an executor, Execute does nothing. Reading and writing meet in the child
 * name: SerializeAs must get the name the element constructor looked for, or a saved route cannot
 * be read back.
 */
#include "simulation/wex/language/rwexactionstatements.h"

#include <memory>

#include "simulation/wex/language/rwexruntime.h"

rWexRouteStatement::rWexRouteStatement(const rXMLTree::Element* element, rWexRoutine* routine, const char* child)
    : rWexStatement(routine) {
  if (!element) throw rStorableException("Missing statement element");
  route = rStoreString(&element->RequiredSubElement(child));
}

rWexRouteStatement::~rWexRouteStatement() = default;

rXMLTree::Element* rWexRouteStatement::SerializeAs(const char* element, const char* child) const {
  auto e = std::make_unique<rXMLTree::Element>(element);
  e->AppendText("\n");
  rXMLTree::Element* r = route.Serialize();
  r->SetName(child);
  e->Append(r);
  e->AppendText("\n");
  return e.release();
}

void rWexRemoteCallStatement::Execute() {
  if (rWexRuntime* executor = GetExecutor()) executor->ScheduleRemoteActionCall(route.c_str());
}

void rWexRemoteWaitStatement::Execute() {
  if (rWexRuntime* executor = GetExecutor()) executor->ScheduleRemoteActionWait(route.c_str());
}

void rWexGripperStatement::Execute() {
  rWexRuntime* executor = GetExecutor();
  if (!executor) return;
  executor->ScheduleRemoteActionCall(route.c_str());
  executor->ScheduleRemoteActionWait(route.c_str());
}

void rWexGripperStatement::RemapStatement() {
  rWexRuntime* executor = GetExecutor();
  // Without an executor the old route is not kept but cleared, so the statement needs another
  // remap once it has one.
  route = rStoreString(executor ? executor->FindPublishedStandardAction(StandardAction()) : rString());
}
