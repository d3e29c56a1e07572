#pragma once
// Widgets bound to commands keep plain rCommand pointers (commands are
// members of their owners, not shared). A command may die while a widget is
// still bound to it; a watch on one of its events tells the widget, which then
// forgets the command instead of running a freed one.
#include <functional>
#include <utility>

#include "rt/rtcmdevent.h"

class rCommandDeathWatch : public rConnection {
public:
  // The watch belongs to client and is made through the event's table like
  // every connection; onDead runs once, when the event dies. onDead must not
  // disconnect the client's links (it runs inside the event's destructor);
  // it only forgets the command.
  static void Watch(rCmdEvent& event, rEventClient* client, std::function<void()> onDead) {
    event.AddConnection(new rCommandDeathWatch(&event, client, std::move(onDead)));
  }
  int Dispatch() override { return 0; }
  void OnSourceDead(const rEventSource* source) override {
    const bool mine = source == GetSource();
    rConnection::OnSourceDead(source);
    if (mine && onDead_) onDead_();
  }

private:
  rCommandDeathWatch(rEventSource* source, rEventClient* client, std::function<void()> onDead)
      : rConnection(source, client), onDead_(std::move(onDead)) {}
  std::function<void()> onDead_;
};
