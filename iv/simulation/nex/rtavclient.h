#pragma once
// rTavClient: calls the controller's Tav program over TCP and turns every
// reply into a small result code, keeping the controller's message. Used on
// the GUI thread only, under the owning connection's call lock.
#include <cstdint>
#include <string>

#include "simulation/nex/rnexrecords.h"

namespace nex {
// Result codes of every client call.
enum Result : int {
  Ok = 0,
  NoConnection = -100,
  NoHost = -102,
  CallFailed = -103,
  InvalidArgument = -104,
  Refused = -105,
};
// The call time-out in seconds; tests shorten it (SetCallTimeout).
double CallTimeout();
// Seconds, floored at 0.1 and capped at 25; returns the previous value.
double SetCallTimeout(double seconds);
}  // namespace nex

class rTavClient {
public:
  // Connects to the Tav program on host (name or dotted address) through
  // its portmapper; registration is the text procedure 1 sends. Both are cut
  // to 63 characters. The name look-up, the portmapper's answer and the
  // connection take connectSeconds at most in all (0 or anything not
  // positive: the call time-out).
  rTavClient(const char* host, const char* registration, double connectSeconds = 0.0);
  // Ends the registration (procedure 12) and closes the connection.
  ~rTavClient();
  rTavClient(const rTavClient&) = delete;
  rTavClient& operator=(const rTavClient&) = delete;

  // Calls from here on take at most seconds in all, sending, waiting and
  // reading however the reply's bytes come (less than the call time-out; 0
  // or anything not positive: the time-out again).
  void SetCallBudget(double seconds);
  // The last call got a reply (false without a connection).
  bool LastCallAnswered() const;
  // A call got no reply in its time, or the connection broke: the
  // connection was closed, and every call fails at once from then on.
  bool IsBroken() const;

  // 0, NoConnection or NoHost; never changes after construction.
  int GetStatus() const { return status_; }
  const char* GetLastMessage() const { return lastMessage_.c_str(); }

  int Register(const char* text);
  int Unregister();
  int GetTool(int n, double frame[6]);
  int SetTool(int n, const double frame[6]);
  int GetBase(int n, double frame[6]);
  int SetBase(int n, const double frame[6]);
  int GetCurrentTool(double frame[6]);
  int GetCurrentBase(double frame[6]);
  int ReadPosition(const char* module, const char* name, NexPosition* position);
  int WritePosition(const char* module, const char* name, const NexPosition* position);
  int Procedure14();
  int Procedure15();
  int Procedure16();
  int Procedure17();
  int Procedure18();
  int MovePtp(const NexPosition* position);
  int MoveLin(const NexPosition* position);
  int MoveHome();
  int WriteVariable(const char* scope, const char* name, const char* value);
  // value receives the reply's message text.
  int ReadVariable(const char* scope, const char* name, std::string& value);
  // The reply text from its 16th ("$PRO_NAME[]") or 15th character on;
  // empty when the read failed or the text is shorter.
  std::string GetProgramName();
  std::string GetProgramState();
  std::string GetProgramMode();

  struct Handle;

private:
  int Simple(unsigned procedure);
  int FrameGet(unsigned procedure, const int* n, double* frame);
  int FrameSet(unsigned procedure, int n, const double* frame);
  int Move(unsigned procedure, const NexPosition* position);
  std::string ReadFrom(const char* name, std::size_t from);
  std::string host_;
  std::string registration_;
  std::string lastMessage_;
  int status_ = nex::NoConnection;
  Handle* handle_ = nullptr;
};
