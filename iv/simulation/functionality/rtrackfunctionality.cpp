#include "simulation/functionality/rtrackfunctionality.h"

#include <algorithm>

#include "foundation/rassert.h"
#include "foundation/rdialog.h"
#include "foundation/rstream.h"
#include "foundation/rstring.h"
#include "foundation/rtokenblock.h"
#include "scene/rtrackvariable.h"
#include "scene/rvariablespace.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/functionality/rtsimsignal.h"
#include "simulation/resource/rsimresource.h"

namespace {

rString ScopedName(const char* owner, const char* name) { return rString(owner ? owner : "") + "::" + name; }

// The source and lines the player's unanswered states are reported under.
constexpr const char* kSourcePath = "iv/simulation/functionality/rtrackfunctionality";
constexpr int kTurnOnPlayingLine = 156;
constexpr int kHaltedEventLine = 288;

// Variable flags of the player's parameters: reconfigure on change, shown.
constexpr unsigned kParameterFlags = 131;

// Opens a batch on the component's variable space, when there is one, for as
// long as it lives: listeners hear of the changes once, together.
class Batch {
public:
  explicit Batch(rSimResource* component) : space_(component ? component->GetVariableSpace() : nullptr) {
    if (space_) space_->BatchBegin();
  }
  ~Batch() {
    if (space_) space_->BatchEnd();
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

private:
  rVariableSpace* space_;
};

}  // namespace

rTrackFunctionality::rTrackFunctionality()
    : enabled_("Enabled"), activationType_("ActivationType"), startTime_("StartTime"), cycleTime_("CycleTime") {
  ClearFlag(FlagOn);
  event_.SetHolder(this);
  activationType_.AddStep(rString("TIME"));
  activationType_.AddStep(rString("SIGNAL"));
  activationType_.SetValue(rString("TIME"));
  cycleTime_.SetValue(1.0);
}

rTrackFunctionality::rTrackFunctionality(const rTrackFunctionality& o)
    : rFunctionality(o),
      state_(o.state_),
      event_(),
      enabled_(o.enabled_),
      activationType_(o.activationType_),
      startTime_(o.startTime_),
      cycleTime_(o.cycleTime_) {
  event_.SetHolder(this);
  // The base copy took the name without naming the variables.
  if (const char* name = o.GetName()) SetName(name);
  trackNames_ = o.CurrentTrackNames();
  copiedNames_ = o.GetPlayedNames();
  UpdateTrackTimes();
}

rTrackFunctionality::~rTrackFunctionality() = default;

void rTrackFunctionality::SetName(const char* name) {
  rFunctionality::SetName(name);
  enabled_.SetName(ScopedName(GetName(), "Enabled").c_str());
  activationType_.SetName(ScopedName(GetName(), "ActivationType").c_str());
  startTime_.SetName(ScopedName(GetName(), "StartTime").c_str());
  cycleTime_.SetName(ScopedName(GetName(), "CycleTime").c_str());
}

double rTrackFunctionality::Now() const {
  rSimEngine* engine = event_.GetEngine();
  return engine ? engine->GetTime() : 0.0;
}

void rTrackFunctionality::SetEnabled(bool on) {
  Batch batch(GetResource());
  enabled_.SetValue(on);
}

// --- the tracks ---

void rTrackFunctionality::AddTrackVariable(rTrackVariable* track) {
  if (!track) return;
  tracks_.emplace_back(track);
  foundAs_.push_back(track->GetName());
  const rString& name = track->GetName();
  if (!name.IsEmpty() && trackNames_.Find(name) < 0) trackNames_.Add(name);
  UpdateTrackTimes();
}

void rTrackFunctionality::RemoveTrackVariable(rTrackVariable* track) {
  auto it = track ? std::find(tracks_.begin(), tracks_.end(), rTSmartPtr<rTrackVariable>(track)) : tracks_.end();
  if (it != tracks_.end()) {
    const std::size_t i = std::size_t(it - tracks_.begin());
    tracks_.erase(it);
    int n = trackNames_.Find(foundAs_[i]);
    if (n >= 0) trackNames_.RemoveAt(n);
    foundAs_.erase(foundAs_.begin() + std::ptrdiff_t(i));
  }
  UpdateTrackTimes();
}

void rTrackFunctionality::RemoveAllTrackVariables() {
  tracks_.clear();
  foundAs_.clear();
  copiedNames_.Clear();
  trackNames_.Clear();
  UpdateTrackTimes();
}

rTrackVariable* rTrackFunctionality::GetTrack(int i) const { return tracks_[std::size_t(i)].Get(); }

rTQTable<rString> rTrackFunctionality::CurrentTrackNames() const {
  // A track renamed since it was found is looked up again by its new name:
  // under the old one it would be lost at the next Evaluate, and with it from
  // the next save.
  rTQTable<rString> names = trackNames_;
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    rTrackVariable* t = tracks_[i].Get();
    if (!t || t->GetName() == foundAs_[i]) continue;
    const int n = names.Find(foundAs_[i]);
    if (n >= 0) names[n] = t->GetName();
  }
  return names;
}

rTQTable<rString> rTrackFunctionality::GetPlayedNames() const {
  // Each track under the name it has now (a rename after the play began must
  // not save the player under the old one); a deleted track writes nothing.
  rTQTable<rString> names = copiedNames_;
  for (const auto& entry : tracks_)
    if (rTrackVariable* t = entry.Get()) names.Add(t->GetName());
  return names;
}

void rTrackFunctionality::UpdateTrackTimes() {
  timelineStart_ = 0.0;
  timelineEnd_ = 0.0;
  for (const auto& entry : tracks_) {
    rTrackVariable* t = entry.Get();
    if (!t || t->GetKeyCount() == 0) continue;
    timelineEnd_ = std::max(timelineEnd_, t->GetEndTime());
    timelineStart_ = std::min(timelineStart_, t->GetStartTime());
  }
  timelineLength_ = timelineEnd_ - timelineStart_;
  double cycle = cycleTime_.GetValue();
  rate_ = cycle != 0.0 ? timelineLength_ / cycle : 0.0;
}

// --- set-up ---

void rTrackFunctionality::Associate() {
  rSimResource* component = GetResource();
  if (!rASSERT(component)) return;
  rFunctionality::Associate();
  rVariableSpace* space = component->GetVariableSpace();
  for (rVariable* v : {static_cast<rVariable*>(&enabled_), static_cast<rVariable*>(&activationType_),
                       static_cast<rVariable*>(&startTime_), static_cast<rVariable*>(&cycleTime_)}) {
    v->SetFlag(kParameterFlags);
    space->AddVar(v);
  }
  // The values read with the block (or set before) stay: only the on state
  // is taken into Enabled.
  Batch batch(component);
  enabled_.SetValue(TestFlag(FlagOn));
}

void rTrackFunctionality::UnAssociate() {
  rSimResource* component = GetResource();
  if (!rASSERT(component)) return;
  rVariableSpace* space = component->GetVariableSpace();
  space->Remove(&enabled_, false);
  space->Remove(&activationType_, false);
  space->Remove(&startTime_, false);
  space->Remove(&cycleTime_, false);
  rFunctionality::UnAssociate();
}

void rTrackFunctionality::Evaluate() {
  rFunctionality::Evaluate();
  trackNames_ = CurrentTrackNames();
  tracks_.clear();
  foundAs_.clear();
  copiedNames_.Clear();
  if (rSimResource* component = GetResource()) {
    rVariableSpace* space = component->GetVariableSpace();
    for (int i = 0; i < trackNames_.Count(); ++i)
      if (auto* track = dynamic_cast<rTrackVariable*>(space->Find(trackNames_[i].c_str()))) {
        tracks_.emplace_back(track);
        foundAs_.push_back(trackNames_[i]);
      }
  }
  UpdateTrackTimes();
  Turn(enabled_.GetValue());
}

void rTrackFunctionality::Configure(rSimEngine*) {
  UpdateTrackTimes();
  Turn(enabled_.GetValue());
}

// --- the run ---

void rTrackFunctionality::Open(rSimEngine* engine) {
  event_.SetEngine(engine);
  event_.SetHolder(this);
  state_ = Idle;
  if (IsTimeActivated() && engine) {
    playStart_ = 0.0;
    lastUpdate_ = 0.0;
    event_.Schedule(rSimEvent::Processing, startTime_.GetValue());
  }
}

void rTrackFunctionality::Close(rSimEngine*) {
  if (event_.IsScheduled() && event_.GetEngine()) event_.GetEngine()->RemoveEvent(&event_);
  state_ = Idle;
  position_ = 0.0;
  playStart_ = 0.0;
  lastUpdate_ = 0.0;
  elapsed_ = 0.0;
}

void rTrackFunctionality::BeginPlay(double now) {
  playStart_ = now;
  lastUpdate_ = now;
  elapsed_ = 0.0;
  // Every play covers the whole timeline, however the last one ended.
  position_ = timelineStart_;
  state_ = Playing;
}

void rTrackFunctionality::ReportState(const char* what, int line) const {
  // The place is named by the player's source, whatever tree it was built
  // in; nothing else changes, the state stays as it was.
  const rString text = Format("FILE:%s \nLINE:%d \nMSG :'%s'", kSourcePath, line, what);
  dIzuzDialog::GetGlobal()->Message(text.c_str(), "FUNCTIONALITY NOT IMPLEMENTED YET", dIzuzDialog::Information,
                                    dIzuzDialog::ButtonsOK);
}

double rTrackFunctionality::ProcessEvent(rSimEvent* event, rSimEvent::Type* next) {
  rSimEvent::Type type = rSimEvent::Idle;
  double delay = 0.0;
  if (event == &event_ && TestFlag(FlagOn)) {
    switch (state_) {
      case Idle:
        BeginPlay(Now());
        // Back when the cycle ends.
        type = rSimEvent::Processing;
        delay = cycleTime_.GetValue();
        break;
      case Playing:
        // The cycle has ended; a play does not repeat by itself.
        state_ = Idle;
        break;
      case Halted:
        ReportState("Process Event : m_track_state = HALTED", kHaltedEventLine);
        break;
    }
  }
  if (next) *next = type;
  return delay;
}

void rTrackFunctionality::Update(double time) {
  if (!TestFlag(FlagOn) || state_ != Playing || !event_.GetEngine()) return;
  if (rate_ != 0.0 && playStart_ + cycleTime_.GetValue() > time) {
    position_ += (time - lastUpdate_) * rate_;
    lastUpdate_ = time;
  } else {
    position_ = timelineEnd_;
  }
  Batch batch(GetResource());
  for (const auto& entry : tracks_)
    if (rTrackVariable* t = entry.Get()) t->SetTime(position_);
}

void rTrackFunctionality::Turn(bool on) {
  if (enabled_.GetValue() != on) SetEnabled(on);
  if (TestFlag(FlagOn) == on) return;
  rSimEngine* engine = event_.GetEngine();
  const double now = Now();
  if (on) {
    SetFlag(FlagOn);
    switch (state_) {
      case Halted:
        state_ = Playing;
        if (!event_.IsScheduled() && engine) {
          // The play goes on for what was left of its cycle: its start moves
          // by the time it stood, so a play halted several times still lasts
          // one cycle in all.
          playStart_ = now - elapsed_;
          lastUpdate_ = now;
          event_.Schedule(rSimEvent::Processing, playStart_ + cycleTime_.GetValue());
        }
        break;
      case Playing:
        ReportState("Turn(true) : m_track_state = EXECUTING", kTurnOnPlayingLine);
        break;
      case Idle:
        if (IsTimeActivated() && !event_.IsScheduled() && engine) {
          const double start = startTime_.GetValue();
          if (start >= now)
            event_.Schedule(rSimEvent::Processing, start);
          else if (start + cycleTime_.GetValue() > now)
            // A play that would still be running starts now, for a full cycle.
            event_.Schedule(rSimEvent::Processing, now);
        }
        break;
    }
  } else {
    ClearFlag(FlagOn);
    if (state_ == Playing) {
      state_ = Halted;
      if (engine) elapsed_ = now - playStart_;
      event_.Disable();
    }
  }
  rFunctionality::Turn(on);
}

void rTrackFunctionality::ProcessSignal(rSimSignal* signal) {
  if (!TestFlag(FlagOn) || activationType_.GetValue() != "SIGNAL") return;
  int code = 2;
  if (auto* number = dynamic_cast<rTSimSignal<int>*>(signal)) code = number->GetValue();
  switch (code) {
    case 3:
      state_ = Halted;
      break;
    case 4:
      state_ = Playing;
      break;
    default: {
      state_ = Idle;
      event_.Disable();
      if (rSimEngine* engine = event_.GetEngine()) {
        const double now = engine->GetTime();
        playStart_ = now;
        lastUpdate_ = now;
        event_.Schedule(rSimEvent::Processing, now);
      }
      break;
    }
  }
}

// --- the block ---

bool rTrackFunctionality::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Enabled " << (enabled_.GetValue() ? 1 : 0) << "\n";
  *s << "ActivationType ";
  activationType_.GetValue().Write(*s);
  *s << "\n";
  *s << "StartTime " << startTime_.GetValue() << "\n";
  *s << "CycleTime " << cycleTime_.GetValue() << "\n";
  *s << "Tracks\n{\n";
  const rTQTable<rString> played = GetPlayedNames();
  for (int i = 0; i < played.Count(); ++i) {
    played[i].Write(*s);
    *s << "\n";
  }
  *s << "}\n";
  return s->Assert();
}

bool rTrackFunctionality::ReadToken(rStream* s, rString& key) {
  switch (key.KeyIndex("Enabled:ActivationType:StartTime:CycleTime:Tracks")) {
    case 1: {
      int on = 0;
      *s >> on;
      if (s->Assert()) enabled_.SetValue(on != 0);
      return s->Assert();
    }
    case 2: {
      rString type;
      *s >> type;
      if (s->Assert()) activationType_.SetValue(type);
      return s->Assert();
    }
    case 3:
    case 4: {
      double v = 0.0;
      *s >> v;
      if (s->Assert()) (key == "StartTime" ? startTime_ : cycleTime_).SetValue(v);
      return s->Assert();
    }
    case 5: {
      rTokenBlock block(s);
      if (!block.Open()) return false;
      rStringToken token;
      while (block.Next(token)) {
        // A quoted name is read as the string's writer wrote it, escapes
        // undone, so that a backslash or a quote in it comes back as it was;
        // a bare word loses its quote characters.
        rString name;
        if (!token.IsQuoted() || !rString::Unquote(token.Str(), name)) {
          std::string bare = token.Str();
          bare.erase(std::remove(bare.begin(), bare.end(), '"'), bare.end());
          name = rString(bare.c_str());
        }
        trackNames_.Add(name);
      }
      return block.IsClosed() && s->Assert();
    }
    default:
      return rFunctionality::ReadToken(s, key);
  }
}
