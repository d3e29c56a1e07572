/*
 * Filters the times and speeds that behaviours are about to schedule with, and words the messages
 * about the ones it turns down. rCheckWait first tests a value against the engine's clock through
 * rWaitMovesClock and only then falls back on fixed limits, while rCheckSpeed looks at finiteness
 * alone. What has already been reported is remembered by the engine, through FirstReport, and not
 * here; without an engine each bad value is reported.
 */
#include "simulation/engine/rsimwait.h"

#include <cmath>

#include "foundation/rstring.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimengine.h"

namespace {

rString Who(const rSimNamed* owner) {
  if (!owner) return rString(rxlt("The simulation"));
  const char* componentName = nullptr;
  const char* name = nullptr;
  owner->GetReportNames(componentName, name);
  return rString(rxlt("Component '%1', behaviour '%2'", componentName ? componentName : "", name ? name : ""));
}

rString Value(double value) { return Format("%g", value); }

}  // namespace

bool rIsFiniteValue(double value) { return std::isfinite(value); }

// A null array counts as having nothing wrong, as does a count of zero or less. For {1, NaN,
// infinity} the answer is 1.
int rFirstNonFinite(const double* values, int count) {
  for (int i = 0; values && i < count; ++i)
    if (!rIsFiniteValue(values[i])) return i;
  return -1;
}

void rReportRefusedValue(const rSimNamed* owner, const char* what, double value) {
  if (rIsFiniteValue(value))
    rMessageContext::Get()->AddError(rString(rxlt("%1: %2 %3 is negative and is not used", Who(owner).c_str(),
                                                  what ? what : "", Value(value).c_str())));
  else
    rMessageContext::Get()->AddError(rString(rxlt("%1: %2 %3 is not a finite number and is not used",
                                                  Who(owner).c_str(), what ? what : "", Value(value).c_str())));
}

// The sum is compared because a double near 1e9 moves in steps of about 1.2e-7: there a wait of
// 1e-8 leaves now + wait equal to now. Zero and negative waits fail the same comparison.
bool rWaitMovesClock(double now, double wait) { return std::isfinite(wait) && now + wait > now; }

double rCheckWait(const rSimNamed* owner, const char* what, double value, rSimEngine* engine, rWaitKind kind) {
  if (rWaitMovesClock(engine ? engine->GetTime() : 0.0, value)) return value;
  // Infinity would pass the comparison with MinWait, so finiteness is tested as well; NaN fails
  // both.
  if (value >= rSimEngine::MinWait && std::isfinite(value)) return value;
  if (kind == rWaitKind::Delay && value == 0.0) return 0.0;
  const bool report = !engine || engine->FirstReport(owner, what);
  if (!std::isfinite(value)) {
    const rString text(rxlt("%1: %2 %3 is not a usable time; nothing is scheduled and the run is halted",
                            Who(owner).c_str(), what ? what : "", Value(value).c_str()));
    if (engine)
      engine->ReportFault(text);  // halts even when reported before
    else
      rMessageContext::Get()->AddError(text);
    return -1.0;
  }
  if (report)
    rMessageContext::Get()->AddWarning(rString(rxlt("%1: %2 %3 is below the shortest wait; %4 s is used",
                                                    Who(owner).c_str(), what ? what : "", Value(value).c_str(),
                                                    Value(rSimEngine::MinWait).c_str())));
  return rSimEngine::MinWait;
}

double rCheckSpeed(const rSimNamed* owner, const char* what, double value, double stopped, rSimEngine* engine) {
  if (std::isfinite(value)) return value;
  if (!engine || engine->FirstReport(owner, what))
    rMessageContext::Get()->AddWarning(rString(rxlt("%1: %2 %3 is not a finite number; the path stands still",
                                                    Who(owner).c_str(), what ? what : "", Value(value).c_str())));
  return stopped;
}
