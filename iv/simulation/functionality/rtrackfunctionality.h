#pragma once
// rTrackFunctionality: plays the track variables (rTrackVariable) of its
// component. The tracks share one timeline, from the smallest first key time
// (at most 0) to the largest last key time (at least 0); one play runs that
// timeline once in CycleTime seconds of simulated time, advancing on every
// animation update. A play starts at StartTime ("TIME" activation) or when a
// signal reaches the player ("SIGNAL" activation); turning the player off
// halts a play and turning it on resumes it for the rest of its cycle. An
// integer signal of 3 halts and of 4 resumes; any other signal restarts.
//
// The player's parameters live in the component's variable space as
// "<name>::Enabled", "<name>::ActivationType", "<name>::StartTime" and
// "<name>::CycleTime". Its block, after the base keys:
//
//   Enabled 1
//   ActivationType "TIME"
//   StartTime 0
//   CycleTime 1
//   Tracks
//   {
//   "<track variable name>"
//   }
//
// The names in Tracks are kept as read; Evaluate looks them up in the
// component and plays those that are track variables (the others wait until
// a variable of that name appears). The block writes the tracks played, each
// under the name it has when written.
#include <cstddef>
#include <vector>

#include "rt/rtqtable.h"
#include "rt/rtsmartptr.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rsimevent.h"
#include "simulation/functionality/rfunctionality.h"

class rTrackVariable;

class rTrackFunctionality : public rFunctionality {
public:
  enum State : unsigned char { Idle = 0, Playing = 1, Halted = 2 };

  // Switched off; "TIME" activation at 0 over a cycle of 1 s.
  rTrackFunctionality();
  // The base behaviour, the four parameters, the play state and the track
  // names; the track list is rebuilt from the names on the copy's own
  // component (Evaluate).
  rTrackFunctionality(const rTrackFunctionality& o);
  ~rTrackFunctionality() override;

  const char* GetTypeName() const override { return "rTrackFunctionality"; }
  void SetName(const char* name) override;
  void Evaluate() override;
  void Associate() override;
  void UnAssociate() override;
  void Configure(rSimEngine* engine) override;
  void Open(rSimEngine* engine) override;
  void Close(rSimEngine* engine) override;
  void Turn(bool on) override;
  void Reschedule(rSimResource*) override {}
  void ProcessSignal(rSimSignal* signal) override;
  double ProcessEvent(rSimEvent* event, rSimEvent::Type* next) override;
  void Update(double time) override;
  rFunctionality* Clone() override { return new rTrackFunctionality(*this); }
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

  // --- the tracks played ---
  // Appends a track (null is ignored) and keeps its name with the stored
  // names.
  void AddTrackVariable(rTrackVariable* track);
  // Removes the first occurrence of the track and its name.
  void RemoveTrackVariable(rTrackVariable* track);
  void RemoveAllTrackVariables();
  void UpdateTrackTimes();
  int GetTrackCount() const { return int(tracks_.size()); }
  // The track of entry i, or null once that variable was deleted.
  rTrackVariable* GetTrack(int i) const;
  const rTQTable<rString>& GetTrackNames() const { return trackNames_; }
  // The names the block's Tracks list holds: the current names of the tracks
  // played that still exist (for a copy not evaluated yet, its source's).
  rTQTable<rString> GetPlayedNames() const;
  // The names Evaluate looks the tracks up by: those read, each track played
  // under the name it has now.
  rTQTable<rString> CurrentTrackNames() const;

  // --- parameters and play state ---
  rTVariable<bool>& GetEnabled() { return enabled_; }
  rTStepVariable<rString>& GetActivationType() { return activationType_; }
  rTVariable<double>& GetStartTime() { return startTime_; }
  rTVariable<double>& GetCycleTime() { return cycleTime_; }
  State GetState() const { return state_; }
  double GetPosition() const { return position_; }
  double GetTimelineStart() const { return timelineStart_; }
  double GetTimelineEnd() const { return timelineEnd_; }
  double GetRate() const { return rate_; }
  rSimEvent& GetEvent() { return event_; }

private:
  bool IsTimeActivated() const { return activationType_.GetValue() == "TIME"; }
  double Now() const;
  // Sets Enabled inside a batch of the component's variable space.
  void SetEnabled(bool on);
  // A play begins now, from the timeline's start.
  void BeginPlay(double now);
  // Tells the user, in a box with one OK button through the installed
  // dialog, where the state machine has no answer; line names the place.
  void ReportState(const char* what, int line) const;

  State state_ = Idle;
  rSimEvent event_;
  rTQTable<rString> trackNames_;
  // Not owned: a track variable deleted while played empties its entry
  // rather than leaving a pointer to freed memory.
  std::vector<rTSmartPtr<rTrackVariable>> tracks_;
  // The name each entry of tracks_ was found or added under, so that a
  // rename can be followed in trackNames_.
  std::vector<rString> foundAs_;
  // A copy plays none of its source's tracks (they belong to another
  // component) but writes their names, as they were when it was made, until
  // its own component's are found by Evaluate.
  rTQTable<rString> copiedNames_;
  rTVariable<bool> enabled_;
  rTStepVariable<rString> activationType_;
  rTVariable<double> startTime_;
  rTVariable<double> cycleTime_;
  double playStart_ = 0.0;
  double elapsed_ = 0.0;
  double position_ = 0.0;
  double lastUpdate_ = 0.0;
  double timelineStart_ = 0.0;
  double timelineEnd_ = 0.0;
  double timelineLength_ = 0.0;
  double rate_ = 0.0;
};
