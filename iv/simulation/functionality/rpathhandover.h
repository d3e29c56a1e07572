#pragma once

#include <algorithm>

#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rconveyorpath.h"
#include "simulation/functionality/rsimconnection.h"

// Plans the last stretch of a part that moves forward towards the exit at
// `exitPos` with nobody ahead of it. Paths with an exit port share this: when
// the peer refuses the part, it creeps up to the exit as far as the peer's
// retry time allows; when the peer accepts, it runs to the exit and is handed
// over there (unless a sensor frame stops it first). `findNext` is the path's
// FindNextPosition, which fires the sensors passed on the way.
template <class FindNext>
double rPlanForwardHandover(rSimConnection& exit, rSimEvent* event, rConveyorPath::rMoveInfo* r,
                            double exitPos, double h, double speed, double fallbackRetry,
                            rSimEvent::Type* next, FindNext&& findNext) {
  const double now = r->startTime;
  const double current = r->startPos;
  double delay = 0.0;
  rFunctionality* peer = exit.GetConnection();
  double retry = -1.0;
  const bool accepted = peer && peer->CheckCapacity(event->GetPart(), exit.GetPort(), &retry);
  if (peer && !accepted) {
    const double stop = exitPos - h;
    const double need = (stop - current) / speed;
    if (retry >= 0.0 && retry >= need) {
      const double to = findNext(r, stop);
      delay = (to - current) / speed;
      r->endPos = to;
      r->endTime = now + delay;
    } else if (retry >= 0.0) {
      findNext(r, exitPos);
      r->endPos = exitPos;
      r->endTime = now;
      delay = need;
    } else if (stop > current) {
      const double to = findNext(r, stop);
      delay = (to - current) / speed;
      r->endPos = to;
      r->endTime = now + delay;
    } else {
      delay = fallbackRetry;
      r->endTime = now;
    }
    if (delay <= 0.0 && retry >= 0.0) {
      // Asked again no sooner than the engine's least wait: a receiver that
      // answers "at once" would otherwise be asked at the same instant for
      // ever. Without an estimate a wait of 0 is a sensor frame the part
      // stands on: it fires now and the part moves on at its next plan.
      delay = std::max(retry, rSimEngine::MinWait);
      r->endPos = current;
      r->endTime = now;
    }
  } else {
    bool hit = false;
    const double to = findNext(r, exitPos, &hit);
    delay = std::max((to - current) / speed, 0.0);
    r->endPos = to;
    r->endTime = now + delay;
    *next = hit ? rSimEvent::Processing : rSimEvent::Transfer;
  }
  return delay;
}

// The mirror of rPlanForwardHandover for a part moving backward to the exit
// at the start of the path (position 0).
template <class FindNext>
double rPlanBackwardHandover(rSimConnection& exit, rSimEvent* event, rConveyorPath::rMoveInfo* r,
                             double h, double speed, double fallbackRetry, rSimEvent::Type* next,
                             FindNext&& findNext) {
  const double now = r->startTime;
  const double current = r->startPos;
  double delay = 0.0;
  rFunctionality* peer = exit.GetConnection();
  double retry = -1.0;
  const bool accepted = peer && peer->CheckCapacity(event->GetPart(), exit.GetPort(), &retry);
  if (peer && !accepted) {
    const double stop = h;
    const double need = (current - stop) / speed;
    if (retry >= 0.0 && retry >= need) {
      const double to = findNext(r, stop);
      delay = (current - to) / speed;
      r->endPos = to;
      r->endTime = now + delay;
    } else if (retry >= 0.0) {
      findNext(r, 0.0);
      r->endPos = 0.0;
      r->endTime = now;
      delay = need;
    } else if (stop >= current) {
      delay = fallbackRetry;
      r->endTime = now;
    } else {
      const double to = findNext(r, stop);
      delay = (current - to) / speed;
      r->endPos = to;
      r->endTime = now + delay;
    }
    if (delay <= 0.0 && retry >= 0.0) {
      // Asked again no sooner than the engine's least wait: a receiver that
      // answers "at once" would otherwise be asked at the same instant for
      // ever. Without an estimate a wait of 0 is a sensor frame the part
      // stands on: it fires now and the part moves on at its next plan.
      delay = std::max(retry, rSimEngine::MinWait);
      r->endPos = current;
      r->endTime = now;
    }
  } else {
    bool hit = false;
    const double to = findNext(r, 0.0, &hit);
    delay = std::max((current - to) / speed, 0.0);
    r->endPos = to;
    r->endTime = now + delay;
    *next = hit ? rSimEvent::Processing : rSimEvent::Transfer;
  }
  return delay;
}
