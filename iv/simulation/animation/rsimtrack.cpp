/*
 * Plays keyframes onto a component: one track drives its local matrix, the other its visibility.
 * Each track is both a behaviour and an interpolator, and Open and Update both lead to GotoTime,
 * which evaluates the keys for the given time. The position track writes straight into the
 * component's matrix, so Associate must have bound it first. The visibility track writes into its
 * own bool and then passes that on as a flag. Both store their keys as a braced "Keyframes" block.
 */
#include "simulation/animation/rsimtrack.h"

#include <string_view>

#include "foundation/rassert.h"
#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "scene/rdsgnode.h"
#include "scene/rtransforms.h"
#include "simulation/engine/rsimengine.h"
#include "simulation/resource/rsimresource.h"

namespace {

// The tracks write no interpolation type: every key is read back as this.
constexpr rInterpolator::InterpolationTypes kTrackKeyType = rInterpolator::InterpolationTypes(1);

// The key time: the token already read as the block's next key.
bool KeyTime(const rStringToken& token, double& time) {
  return rTextToDouble(std::string_view(token.c_str()), time);
}

}  // namespace

// --- rSimTrack ---------------------------------------------------------------

rSimTrack::rSimTrack() { SetFlag(FlagOn); }
rSimTrack::rSimTrack(const rSimTrack& o) : rFunctionality(o) {}
rSimTrack::~rSimTrack() = default;

// --- rSimPositionTrack -----------------------------------------------------------

rSimPositionTrack::rSimPositionTrack() { SetFlag(FlagOn); }

// Rebuilds every key from its stored values: 0 to 2 are the position, 3 to 6 the axis and angle.
// The output is not taken over, so a copy moves nothing until Associate binds it to its own
// component.
rSimPositionTrack::rSimPositionTrack(const rSimPositionTrack& o) : rFunctionality(o), rPositionInterpolator() {
  for (int i = 0; i < o.GetKeyCount(); ++i) {
    rMatrix m;
    m.SetAxisAngle(o.GetKeyValue(i, 3), o.GetKeyValue(i, 4), o.GetKeyValue(i, 5), o.GetKeyValue(i, 6));
    m.SetPosition(o.GetKeyValue(i, 0), o.GetKeyValue(i, 1), o.GetKeyValue(i, 2));
    AddPosition(o.GetKeyTime(i), &m, kTrackKeyType);
  }
}

rSimPositionTrack::~rSimPositionTrack() = default;

void rSimPositionTrack::Associate() {
  rSimResource* component = GetResource();
  if (!rASSERT(component)) return;
  rFunctionality::Associate();
  // From here on the interpolator writes directly into the component's matrix through this
  // pointer.
  SetOutput(&component->Transform()->EditLocalMatrix());
}

void rSimPositionTrack::UnAssociate() { rFunctionality::UnAssociate(); }

void rSimPositionTrack::GotoTime(double time) {
  rSimResource* component = GetResource();
  // The output is the component's matrix: without one there is nothing to
  // move (the track was never associated).
  if (!component || GetOutput() != &component->Transform()->GetLocalMatrix()) return;
  // Goto changes the matrix through a bare pointer, which the transform cannot notice by itself,
  // so the change has to be announced here.
  component->Transform()->SetChanged(true);
  Goto(time);
}

// Puts the component in its pose for the starting time before the first Update; without an engine
// that is time 0.
void rSimPositionTrack::Open(rSimEngine* engine) { GotoTime(engine ? engine->GetTime() : 0.0); }

void rSimPositionTrack::Turn(bool on) { rFunctionality::Turn(on); }

void rSimPositionTrack::Update(double time) { GotoTime(time); }

bool rSimPositionTrack::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Keyframes\n{\n";
  for (int i = 0; i < GetKeyCount(); ++i) {
    double w = 0.0, p = 0.0, r = 0.0;
    // Keys hold axis and angle, but the text holds three angles, so they are converted here and
    // turned back by SetWPR on reading. A line has seven numbers: time, x, y, z, w, p, r.
    GetKeyMatrix(i).GetWPR(&w, &p, &r, 0);
    *s << GetKeyTime(i) << " ";
    for (double v : {GetKeyValue(i, 0), GetKeyValue(i, 1), GetKeyValue(i, 2), w, p, r}) *s << v << " ";
    *s << "\n";
  }
  *s << "}\n";
  return s->Assert();
}

bool rSimPositionTrack::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Keyframes") != 1) return rFunctionality::ReadToken(s, key);
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken token;
  // Next has to read a token to see whether the block ends, so the key's time arrives as that
  // token and only the other six numbers come from the stream. Keys are added as they are read; a
  // bad line returns false but leaves the earlier ones in place.
  while (block.Next(token)) {
    double time = 0.0;
    if (!KeyTime(token, time)) return false;
    double x = 0.0, y = 0.0, z = 0.0, w = 0.0, p = 0.0, r = 0.0;
    *s >> x >> y >> z >> w >> p >> r;
    if (!s->Assert()) return false;
    rMatrix m;
    m.SetPosition(x, y, z);
    m.SetWPR(w, p, r);
    AddPosition(time, &m, kTrackKeyType);
  }
  // The loop also ends when the input runs out, so the closing brace is checked separately.
  return block.IsClosed() && s->Assert();
}

// --- rSimVisibilityTrack ---------------------------------------------------------

rSimVisibilityTrack::rSimVisibilityTrack() {
  SetFlag(FlagOn);
  // The interpolator writes into this object's own field, so unlike the position track it needs no
  // component to have an output.
  SetOutput(&visible_);
}

rSimVisibilityTrack::rSimVisibilityTrack(const rSimVisibilityTrack& o) : rFunctionality(o), rBoolInterpolator() {
  // Points at the copy's own field; sharing the source's output would make the copy drive the
  // source's value.
  SetOutput(&visible_);
  for (int i = 0; i < o.GetKeyCount(); ++i) {
    bool v = o.GetKeyBool(i);
    AddPosition(o.GetKeyTime(i), &v);
  }
}

rSimVisibilityTrack::~rSimVisibilityTrack() = default;

void rSimVisibilityTrack::Associate() {
  if (!rASSERT(GetResource())) return;
  rFunctionality::Associate();
}

void rSimVisibilityTrack::UnAssociate() { rFunctionality::UnAssociate(); }

// Works in two stages: Goto updates visible_, then the flag is set or cleared to match. The flag
// is written on every call, so a change made to it elsewhere lasts only until the next Update.
void rSimVisibilityTrack::GotoTime(double time) {
  rSimResource* component = GetResource();
  if (!component) return;
  // Without keys the value stays what it was (true from the start).
  Goto(time);
  if (visible_)
    component->Visualization()->SetFlag(rDsgElement::Shown);
  else
    component->Visualization()->UnsetFlag(rDsgElement::Shown);
}

void rSimVisibilityTrack::Open(rSimEngine* engine) { GotoTime(engine ? engine->GetTime() : 0.0); }

void rSimVisibilityTrack::Turn(bool on) { rFunctionality::Turn(on); }

void rSimVisibilityTrack::Update(double time) { GotoTime(time); }

bool rSimVisibilityTrack::WriteContent(rStream* s) {
  if (!rFunctionality::WriteContent(s)) return false;
  *s << "Keyframes\n{\n";
  // One key per line, time then 1 or 0: "2.5 0" is a hidden key at time 2.5.
  for (int i = 0; i < GetKeyCount(); ++i) *s << GetKeyTime(i) << " " << (GetKeyBool(i) ? 1 : 0) << "\n";
  *s << "}\n";
  return s->Assert();
}

bool rSimVisibilityTrack::ReadToken(rStream* s, rString& key) {
  if (key.KeyIndex("Keyframes") != 1) return rFunctionality::ReadToken(s, key);
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken token;
  while (block.Next(token)) {
    double time = 0.0;
    if (!KeyTime(token, time)) return false;
    int value = 0;
    *s >> value;
    if (!s->Assert()) return false;
    // Any number other than 0 counts as shown, though WriteContent puts out only 1 or 0.
    bool v = value != 0;
    AddPosition(time, &v);
  }
  return block.IsClosed() && s->Assert();
}
