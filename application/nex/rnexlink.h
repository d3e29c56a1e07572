#pragma once
// What the controller window asks of a robot's NEX link, and the small
// readings of the controller's answers that the window's program panel
// makes.
//
// rNexLink is the window's only way to the controller: rNex1ConnectionLink
// forwards to the connection behaviour of the bound component; tests and
// benchmarks put a scripted controller in its place (TFormNex::MakeLink).
// It is also the frame source of the frame lists, so bases, tools and
// positions travel the same way.
//
// Every answer of the controller is outside input: the readings below check
// what they take (the split at " = ", the range of numbers), and a bad
// answer reads as "no value" rather than a guess. GUI thread only.
#include <memory>
#include <vector>

#include "foundation/rstring.h"
#include "nex/rnexframelists.h"
#include "simulation/nex/rnexrecords.h"

class rNex1Connection;
class rSimRobotController;

class rNexLink : public rNexFrameSource {
 public:
  ~rNexLink() override;

  virtual bool IsConnected() = 0;
  virtual bool IsReceiving() = 0;
  // The link was dropped because the controller did not answer a call in
  // its time; false again once it connects.
  virtual bool WasDropped() { return false; }
  virtual void Connect() = 0;
  virtual void Disconnect() = 0;
  // The host the link calls when it connects (its "LocalIP").
  virtual rString GetHost() = 0;
  virtual rString GetProgramRoot() = 0;
  virtual rString GetProgramPath() = 0;
  virtual rSimRobotController* GetController() = 0;
  virtual void SetForwarding(bool on) = 0;
  // Tells the user that a start was stopped because the controller's program
  // state is not known yet.
  virtual void ReportStartStopped();

  // 0 none, 1 "P_RESET" ... 5 "P_FREE".
  virtual int PollProgramState() = 0;
  virtual double GetCycleTime() = 0;
  virtual void ResetCycleTime() = 0;
  virtual rString GetProgramName() = 0;
  virtual rString GetProgramMode() = 0;
  virtual int GetClientStatus() = 0;
  virtual rString GetLastMessage() = 0;

  // Result codes of the controller calls: 0 success, negative failures.
  virtual int ReadVariable(const char* scope, const char* name, rString& value) = 0;
  virtual int WriteVariable(const char* scope, const char* name, const char* value) = 0;
  virtual int ReadPositionRecord(const char* module, const char* name, NexPosition* position) = 0;
  virtual int WritePositionRecord(const char* module, const char* name, const NexPosition* position) = 0;
  virtual int GetBaseValue(int n, double frame[6]) = 0;
  virtual int SetBaseValue(int n, const double frame[6]) = 0;
  virtual int GetToolValue(int n, double frame[6]) = 0;
  virtual int SetToolValue(int n, const double frame[6]) = 0;
  virtual int GetCurrentTool(double frame[6]) = 0;
  virtual int GetCurrentBase(double frame[6]) = 0;
  virtual int MovePtp(const NexPosition* position) = 0;
  virtual int MoveLin(const NexPosition* position) = 0;
  virtual int MoveHome() = 0;
  virtual int Procedure14() = 0;
  virtual int Procedure16() = 0;
  virtual int Procedure17() = 0;

  // --- rNexFrameSource, on top of the calls above ---
  bool GetBase(int number, rMatrix& m) final;
  bool GetTool(int number, rMatrix& m) final;
  bool ReadPosition(const rString& module, const rString& variable, rMatrix& m, bool& e6pos) final;
  bool SetBase(int number, const rMatrix& m) final;
  bool SetTool(int number, const rMatrix& m) final;
};

// The link of a connection behaviour (not owned; it must outlive the link).
std::unique_ptr<rNexLink> rNewConnectionLink(rNex1Connection* connection);

// A position record's x, y, z, a, b, c as a matrix (a = R, b = P, c = W);
// false (m untouched) when a value is not finite.
bool rNexPositionToMatrix(const NexPosition& position, rMatrix& m);
// Sets x, y, z, a, b, c of the record from m.
void rNexMatrixToPosition(const rMatrix& m, NexPosition& position);

// --- readings of the controller's answers ---

// The value of an answer "<name> = <value>": the text after the first
// " = ", trimmed. False when the answer has no " = " or nothing after it.
bool rNexAssignedValue(const rString& answer, rString& value);
// The program override of a "$OV_PRO" answer: the whole number its value
// starts with, as the controller gives it (the speed bar keeps it within its
// range); false when the value starts with no number.
bool rNexOverrideOf(const rString& answer, int& percent);
// The place of a "$MODE_OP" answer ("#T1", "#T2", "#EX", "#AUT") as 0 to
// 3; -1 for any other value.
int rNexModeIndexOf(const rString& answer);
// The place of a program mode ("GO", "MSTEP", "ISTEP", with or without
// the name and "#" of the variable) as 0 to 2; -1 otherwise.
int rNexProgramModeIndexOf(const rString& mode);

// --- robot configurations ---

// One row of the configuration table: the status bits as text, the status
// value S, the turn value T and whether the last analysis found the
// configuration reachable.
struct rNexConfigurationRow {
  const char* bits;
  int s;
  int t = 0;
  bool reachable = false;
};
// The eight rows in the order of the robot's configurations.
std::vector<rNexConfigurationRow> rNexConfigurationTable();
// The reachable row nearest to the one whose S is s: the smallest
// (row of s) XOR i, the lowest i on ties; the row of an unknown s counts
// as -1. -1 when no row is reachable.
int rNexNearestReachableRow(const std::vector<rNexConfigurationRow>& rows, int s);

// --- program files ---

struct rNexProgramFile {
  rString caption;  // path below the folder without extension, lower-cased
  bool current = false;
};
// The ".dat" files below folder, sub-folders first (depth first), names in
// order; a file is current when its name before the first "." equals
// program exactly (program is lower-cased by the caller, so "Main.dat" is
// never current). Only regular files and real folders are walked (no
// links: a link to a parent folder would never end).
std::vector<rNexProgramFile> rNexListPrograms(const rString& folder, const rString& program);
