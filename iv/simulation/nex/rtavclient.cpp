#include "simulation/nex/rtavclient.h"

struct rTavClient::Handle {};

namespace {
double g_callTimeout = 25.0;
}

double nex::CallTimeout() { return g_callTimeout; }

double nex::SetCallTimeout(double seconds) {
  double previous = g_callTimeout;
  if (!(seconds >= 0.1)) seconds = 0.1;  // also NaN
  if (seconds > 25.0) seconds = 25.0;
  g_callTimeout = seconds;
  return previous;
}

rTavClient::rTavClient(const char* host, const char* registration)
    : host_(host ? std::string(host).substr(0, 63) : std::string()),
      registration_(registration ? std::string(registration).substr(0, 63) : std::string()) {
  status_ = host_.empty() ? nex::NoHost : nex::NoConnection;
}
rTavClient::~rTavClient() = default;
int rTavClient::Register(const char*) { return nex::NoConnection; }
int rTavClient::Unregister() { return nex::NoConnection; }
int rTavClient::GetTool(int, double*) { return nex::NoConnection; }
int rTavClient::SetTool(int, const double*) { return nex::NoConnection; }
int rTavClient::GetBase(int, double*) { return nex::NoConnection; }
int rTavClient::SetBase(int, const double*) { return nex::NoConnection; }
int rTavClient::GetCurrentTool(double*) { return nex::NoConnection; }
int rTavClient::GetCurrentBase(double*) { return nex::NoConnection; }
int rTavClient::ReadPosition(const char*, const char*, NexPosition*) { return nex::NoConnection; }
int rTavClient::WritePosition(const char*, const char*, const NexPosition*) { return nex::NoConnection; }
int rTavClient::Procedure14() { return nex::NoConnection; }
int rTavClient::Procedure15() { return nex::NoConnection; }
int rTavClient::Procedure16() { return nex::NoConnection; }
int rTavClient::Procedure17() { return nex::NoConnection; }
int rTavClient::Procedure18() { return nex::NoConnection; }
int rTavClient::MovePtp(const NexPosition*) { return nex::NoConnection; }
int rTavClient::MoveLin(const NexPosition*) { return nex::NoConnection; }
int rTavClient::MoveHome() { return nex::NoConnection; }
int rTavClient::WriteVariable(const char*, const char*, const char*) { return nex::NoConnection; }
int rTavClient::ReadVariable(const char*, const char*, std::string&) { return nex::NoConnection; }
std::string rTavClient::GetProgramName() { return {}; }
std::string rTavClient::GetProgramState() { return {}; }
std::string rTavClient::GetProgramMode() { return {}; }
