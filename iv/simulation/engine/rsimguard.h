#pragma once
// rSimGuarded: runs one call into a behaviour (an Open, Halt, Close, an
// update or a synchronization tick) so that an exception from it never
// leaves the run or the reset around it. What it threw is posted as an error
// that names who failed and, with an engine, marks the run faulted, so the
// top object halts it (rSimEngine::ReportFault). The other behaviours of the
// walk still get their call.
//
// A failed internal check under the test handler (rAssertFailure) is not
// caught: it goes on to the test, as everywhere else.
#include <exception>
#include <utility>

#include "foundation/rassert.h"
#include "foundation/rstring.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "simulation/engine/rsimengine.h"

namespace rsimguard_detail {
inline void Report(rSimEngine* engine, const rString& who, const rString& what) {
  const rString text(rxlt("%1: %2", who.c_str(), what.c_str()));
  if (engine)
    engine->ReportFault(text);
  else
    rMessageContext::Get()->AddError(text);
}
}  // namespace rsimguard_detail

// Runs call; what it throws (but rAssertFailure) is handed to report as its
// text. Answers false when it threw. The one place that says which
// exceptions a run catches.
template <class Call, class Report>
bool rSimCatch(Call&& call, Report&& report) {
  try {
    std::forward<Call>(call)();
    return true;
  } catch (const rAssertFailure&) {
    throw;
  } catch (const rException& e) {
    report(rString(e.GetError()));
  } catch (const std::exception& e) {
    report(rString(e.what()));
  } catch (...) {
    report(rString(rxlt("unknown error")));
  }
  return false;
}

// `who` is a callable answering an rString ("Component 'C', behaviour 'B'
// (Close)"), asked only when the call threw. Answers false when it threw.
template <class Who, class Call>
bool rSimGuarded(rSimEngine* engine, Who&& who, Call&& call) {
  return rSimCatch(std::forward<Call>(call),
                   [&](const rString& what) { rsimguard_detail::Report(engine, who(), what); });
}
