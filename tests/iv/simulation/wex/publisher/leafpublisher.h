#pragma once
// A publisher with routines of its own, standing in for a program executor:
// it lists its routines ("Main" first) to every query it is not the origin
// of, starts them by name, and answers whether it is busy, remembering the
// origins that asked while it was. Signals it receives (a waiting origin
// being resumed) are counted, and may run a hook.
#include <functional>
#include <string>
#include <vector>

#include "simulation/wex/publisher/rwexpublisher.h"

namespace wexpub {

struct LeafPublisher : rWexPublisher {
  explicit LeafPublisher(std::vector<std::string> routines = {"Main"}) : routines(std::move(routines)) {}

  int Own(const rWexRouteTrace& trace) const { return NotFirstRoute(trace) ? int(routines.size()) : 0; }

  int GetPublishedActionCount(rWexRouteTrace& trace) override {
    if (BeginRoute(trace)) return 0;
    const int n = Own(trace) + CountListedActions(trace);
    EndRoute(trace);
    return n;
  }

  rString GetPublishedAction(int index, int& base, rWexRouteTrace& trace) override {
    if (BeginRoute(trace)) return rString();
    rString found;
    int own = Own(trace);
    if (index >= base && index < base + own) {
      found = GetFullRouteName(trace) + rString(routines[std::size_t(index - base)].c_str());
    } else {
      base += own;
      found = FindListedAction(index, base, trace);
    }
    EndRoute(trace);
    return found;
  }

  bool ExecutePublishedAction(const char* route, rWexRouteTrace& trace) override {
    if (BeginRoute(trace)) return false;
    bool reached = false;
    rString head, rest;
    if (ExtractRoutePoint(route, head, rest)) {
      if (rWexPublisher* p = FindListedPublisher(head)) reached = p->ExecutePublishedAction(rest.c_str(), trace);
    } else if (Has(route)) {
      started.push_back(route);
      running = true;
      reached = true;
    }
    EndRoute(trace);
    return reached;
  }

  bool IsActionCompleted(const char* route, bool& completed, rWexRouteTrace& trace) override {
    if (BeginRoute(trace)) return false;
    bool reached = false;
    rString head, rest;
    if (ExtractRoutePoint(route, head, rest)) {
      if (rWexPublisher* p = FindListedPublisher(head)) reached = p->IsActionCompleted(rest.c_str(), completed, trace);
    } else if (Has(route)) {
      completed = !running;
      if (running) AddWaitingOrigin(GetRoutePendingExecutor(trace));
      reached = true;
    }
    EndRoute(trace);
    return reached;
  }
  using rWexPublisher::ExecutePublishedAction;
  using rWexPublisher::GetPublishedAction;
  using rWexPublisher::GetPublishedActionCount;
  using rWexPublisher::IsActionCompleted;

  void ProcessSignal(rSimSignal*) override {
    ++signals;
    if (onSignal) onSignal();
  }

  // The running action ends.
  void Finish() {
    running = false;
    PublishedActionCompleted();
  }

  bool Has(const char* name) const {
    for (auto& r : routines)
      if (r == name) return true;
    return false;
  }

  std::vector<std::string> routines;
  std::vector<std::string> started;
  bool running = false;
  int signals = 0;
  std::function<void()> onSignal;
};

}  // namespace wexpub
