#pragma once
// The exceptions a command throws to end its run with a text. The command
// manager catches them (as rException), shows GetError on its error event and
// ends the command.
#include "foundation/rexception.h"

// A command could not go on; the text says why.
class rCommandException : public rException {
public:
  explicit rCommandException(rString message, rString detail = rString())
      : rException(std::move(message)), detail_(std::move(detail)) {}
  const char* GetType() const override { return "Command Error"; }
  // A second text for the log; empty unless the thrower gave one.
  const rString& GetDetail() const { return detail_; }

private:
  rString detail_;
};

// A command met input it cannot work with ("No WindowData", "No items
// selected" ...).
class rCommandFailureException : public rCommandException {
public:
  explicit rCommandFailureException(rString message) : rCommandException(std::move(message)) {}
  const char* GetType() const override { return "Command Internal Failure"; }
};
