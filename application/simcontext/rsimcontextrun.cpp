// rSimContext: the run loop on the GUI thread (running, stepping, reset and
// the timers) and the clock texts.
#include <QLabel>
#include <QTimer>
#include <cstdio>

#include "simcontext/rsimcontext.h"
#include "simulation/engine/rsimengine.h"

// --- stepping and timers ----------------------------------------------------------------------

void rSimContext::SetRunning(bool run) {
  running_ = run;
  if (timeFormat_ >= 0 && timeFormat_ <= 4) simRuntime_ = RunTimeLimits[timeFormat_];
  if (run) {
    Simulation.Run(simRuntime_);
    stepTimer_->start();
    animationTimer_->stop();
  } else {
    Simulation.Halt();
    animationTimer_->start();
  }
}

void rSimContext::SetSimStep(double step) {
  simStep_ = step;
  Simulation.SetAnimationInterval(step);
}

void rSimContext::SimReset() {
  Simulation.Halt();
  Simulation.Reset();
  Simulation.Update();
  UpdateClock();
  if (SimTimeStaticText) SimTimeStaticText->setText(simTimeString_);
}

void rSimContext::ResetSimulation() {
  SetRunning(false);
  SimReset();
  // The reset took back the halt that stopping asked for: the step timer
  // would otherwise tick on over an empty engine.
  stepTimer_->stop();
  Render();
}

void rSimContext::SimUpdate() { Simulation.Update(); }

void rSimContext::SimRefresh() { Simulation.Refresh(); }

void rSimContext::OnSimulationStep() {
  stepTimer_->stop();
  const bool more = Simulation.Simulate();
  switch (Simulation.GetStopState()) {
    case Kinetra::StopEnd:
    case Kinetra::StopHalt:
    case Kinetra::StopAnimation:
    case Kinetra::StopBudget:
      UpdateClock();
      break;
    default:
      break;
  }
  if (SimTimeLabel) SimTimeLabel->setText(simTimeString_);
  if (SimTimeStaticText) SimTimeStaticText->setText(simTimeString_);
  if (more) stepTimer_->start();
}

void rSimContext::OnAnimationTimer() {
  if (!Simulation.GetAnimateNowPending()) return;
  Simulation.SetAnimateNowPending(false);
  Simulation.Update();
  Render();
}

// Nothing arms the refresh timer; kept for the component's interface.
void rSimContext::OnRefreshTimer() {}

void rSimContext::OnSimAnimate(Kinetra*) { Render(); }

// --- clock ------------------------------------------------------------------------------------

void rSimContext::ShowClock() {
  UpdateClock();
  if (SimTimeLabel) SimTimeLabel->setText(simTimeString_);
  if (SimTimeStaticText) SimTimeStaticText->setText(simTimeString_);
}

const char* rSimContext::ClockHint(int format) {
  static const char* const hints[5] = {"Minutes : Seconds : Milliseconds", "Hours : Minutes : Seconds",
                                       "Days : Hours : Minutes", "Months : Days : Hours", "Years : Months : Days"};
  return format >= 0 && format <= 4 ? hints[format] : nullptr;
}

void rSimContext::UpdateClock() {
  // Each field is taken after the larger units are removed, so the first
  // field wraps. A field counts the units removed: the truncated product
  // with the reciprocal falls one short at exact multiples (one year reads
  // 0.99999... years), the count does not.
  long double t = Simulation.GetEngine()->GetTime();
  auto take = [&t](long double unit) {
    int n = 0;
    while (t >= unit) {
      t -= unit;
      ++n;
    }
    return n;
  };
  const int years = take(31536000.0L);
  const int months = take(2628000.0L);
  const int days = take(86400.0L);
  const int hours = take(3600.0L);
  const int minutes = take(60.0L);
  const int seconds = int(t);
  t -= seconds;
  const int hundredths = int(t * 100.0L);

  int f[3];
  bool known = true;
  switch (timeFormat_) {
    case 0: f[0] = minutes, f[1] = seconds, f[2] = hundredths; break;
    case 1: f[0] = hours, f[1] = minutes, f[2] = seconds; break;
    case 2: f[0] = days, f[1] = hours, f[2] = minutes; break;
    case 3: f[0] = months, f[1] = days, f[2] = hours; break;
    case 4: f[0] = years, f[1] = months, f[2] = days; break;
    default: known = false; break;
  }
  if (known) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", f[0]);
    hourString_ = buf;
    std::snprintf(buf, sizeof buf, "%02d", f[1]);
    minuteString_ = buf;
    std::snprintf(buf, sizeof buf, "%02d", f[2]);
    secondString_ = buf;
  }
  simTimeString_ = hourString_ + ":" + minuteString_ + ":" + secondString_;
}
