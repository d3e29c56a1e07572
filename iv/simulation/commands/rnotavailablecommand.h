#pragma once
// rNotAvailableCommand: stands in the command table for a command whose
// function another part of the system provides later. Constructed with the
// name of the missing function; running it posts "<name> is not available
// yet." on the command manager's warning output and ends. It changes
// nothing: no world change, no undo step, the undo history stays.
#include "foundation/rstring.h"
#include "service/rcommand.h"

class rNotAvailableCommand : public rCommand {
public:
  explicit rNotAvailableCommand(const char* function = nullptr);
  ~rNotAvailableCommand() override;

  const rString& GetFunction() const { return function_; }
  // The text the command reports.
  rString GetNotice() const;

  bool UndoInvalidate() override { return false; }
  bool UndoSupported() override { return false; }
  rCommandMemento* CreateMemento() override { return nullptr; }

  void StartState();

private:
  rString function_;
};
