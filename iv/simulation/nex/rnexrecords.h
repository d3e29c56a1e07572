#pragma once
// The in-memory records of the controller link: the state record that a
// controller pushes to the workstation and the robot position that the Tav
// program reads, writes and moves to. The wire forms live in rnexxdr.h.
#include <cstdint>

namespace nex {

// Program numbers and versions of the two programs.
constexpr std::uint32_t kTavProgram = 0x20000002u;
constexpr std::uint32_t kTavVersion = 1;
constexpr std::uint32_t kStateProgram = 0x20000010u;
constexpr std::uint32_t kStateVersion = 1;

// Bits of ControllerState::mask.
enum StateMask : std::uint32_t {
  MaskJoints = 1,        // joints carries new values
  MaskJointsAgain = 2,   // apply the last joint values again
  MaskOutputs = 4,       // outputs carries the 1024 output bits
  MaskFrame1 = 8,
  MaskFrame2 = 16,
  MaskFrame3 = 32,
};

constexpr int kAxisCount = 12;
constexpr int kOutputWords = 64;
constexpr int kFrameValues = 6;

// Position kind that the workstation interprets (x, y, z, a, b, c, e1..e6).
constexpr int kPositionE6 = 4;

// A peer that closes its TCP connection must not end the process: the RPC
// runtime writes to its sockets with plain writes, so a broken pipe would
// raise SIGPIPE. Sets SIGPIPE to be ignored when it still has its default
// action (a handler the program installed stays); the client and the server
// call it before they open a socket. Any thread.
void IgnoreBrokenPipes();

}  // namespace nex

struct ControllerState {
  std::uint32_t mask = 0;
  double time = 0.0;
  std::uint16_t outputs[nex::kOutputWords] = {};
  double joints[nex::kAxisCount] = {};
  double frame1[nex::kFrameValues] = {};
  double frame2[nex::kFrameValues] = {};
  double frame3[nex::kFrameValues] = {};
  // IPv4 address of the sender, first octet in the most significant byte.
  std::uint32_t sender = 0;
};

// Copies from source the parts its mask marks (joints also for "apply again",
// since the source then holds the last joints received), then always mask,
// sender and time.
void MergeControllerState(ControllerState& target, const ControllerState& source);

// A robot position as the client hands it in and out; every state code is
// one byte (the workstation sends only codes 0 to 255).
struct NexAxis {
  double value = 0.0;
  std::uint8_t state = 0;
};
struct NexCoded {
  std::int32_t value = 0;
  std::uint8_t state = 0;
};
struct NexPosition {
  std::int32_t type = 0;
  NexAxis axes[nex::kAxisCount];
  NexCoded s;
  NexCoded t;
};
