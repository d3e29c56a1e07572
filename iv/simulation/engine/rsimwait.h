#pragma once
// rCheckWait: the one check of every period, interval, sample time and delay
// that a behaviour reads from its settings (or computes from them) before it
// queues its next event that far ahead. Simulated time must always move on:
// a wait of NaN or infinity cannot be queued at all, and a wait of 0 or a
// tiny one that the time's rounding swallows, repeated for ever, would keep
// the clock where it is and freeze the host. So:
//   - a finite value that moves the clock (the engine's time plus the value
//     is later than the engine's time; time 0 without an engine) is answered
//     unchanged, however short (rWaitMovesClock), as is a finite value of at
//     least rSimEngine::MinWait;
//   - a Delay of exactly 0 is answered as 0 (no wait: the next step follows
//     at once; a one-off, not a repetition);
//   - any other finite value (0, negative, one too small to move the clock)
//     is raised to MinWait, with a warning;
//   - NaN and infinity are refused: an error is posted and -1 answered; the
//     caller queues nothing. With an engine the run is halted as well
//     (rSimEngine::ReportFault).
// Reports name the component, the behaviour, the value's name and the value.
// With an engine each behaviour and value is reported once per run (until
// the engine's Reset), so a repeating event does not flood the messages.
//
// rCheckSpeed is its twin for speeds that waits are computed from: a finite
// value is answered unchanged (the caller keeps its own lower bound); NaN and
// infinity are answered as `stopped` with a warning (once per run with an
// engine).
//
// Without an engine (while reading a file) the checks only report. Intervals
// and speeds are read as written, whatever they are, and checked here when
// used; readers of values that nothing checks later (a robot target's joints)
// use rIsFiniteValue to refuse a non-finite value and keep the old one, with
// rReportRefusedValue's message.
#include "foundation/rstream.h"

class rSimEngine;
class rSimNamed;

enum class rWaitKind { Period, Delay };

// True when a wait of `wait` seconds queued at time `now` lands later than
// now: finite, positive and not lost in the time's rounding.
bool rWaitMovesClock(double now, double wait);

double rCheckWait(const rSimNamed* owner, const char* what, double value, rSimEngine* engine,
                  rWaitKind kind = rWaitKind::Period);

double rCheckSpeed(const rSimNamed* owner, const char* what, double value, double stopped, rSimEngine* engine);

// True for a finite value: one a reader may keep where nothing checks it when
// it is used (target joints and frames).
bool rIsFiniteValue(double value);

// The index of the first of count values that is not finite, -1 when all
// are (a frame's matrix, a list of joint values).
int rFirstNonFinite(const double* values, int count);

// Posts "<component, behaviour>: <what> <value> is not a finite number and is
// not used" (for a finite value, one that is refused for being negative: "is
// negative and is not used") as an error on the current message context.
void rReportRefusedValue(const rSimNamed* owner, const char* what, double value);

