/*
 * Folds partial controller records into a standing state, and keeps a broken connection from
 * ending the process. The two functions share no data. The merge takes no lock, so its caller must
 * keep target from concurrent use.
 */
#include "simulation/nex/rnexrecords.h"

#include <signal.h>

#include <cstring>
#include <mutex>

void MergeControllerState(ControllerState& target, const ControllerState& source) {
  if (source.mask & (nex::MaskJoints | nex::MaskJointsAgain))
    std::memcpy(target.joints, source.joints, sizeof target.joints);
  if (source.mask & nex::MaskOutputs) std::memcpy(target.outputs, source.outputs, sizeof target.outputs);
  if (source.mask & nex::MaskFrame1) std::memcpy(target.frame1, source.frame1, sizeof target.frame1);
  if (source.mask & nex::MaskFrame2) std::memcpy(target.frame2, source.frame2, sizeof target.frame2);
  if (source.mask & nex::MaskFrame3) std::memcpy(target.frame3, source.frame3, sizeof target.frame3);
  // Overwritten, not combined: after a record with mask 1 and then one with mask 8, mask is 8
  // while joints keeps the first record's values.
  target.mask = source.mask;
  target.sender = source.sender;
  target.time = source.time;
}

void nex::IgnoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction now {};
    if (sigaction(SIGPIPE, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
  });
}
