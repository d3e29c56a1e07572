/*
 * Implements named coordinate frames and the set that groups them for display. A frame and its set
 * point at each other: AddFrame and RemoveFrame keep both sides in step, and either destructor
 * cuts the link. The set does not own its frames. Changes made through a frame's setters are
 * passed on to the set, which then marks itself changed. Frames can be stored as stream text, with
 * name and matrix, or as XML, which also holds the flags.
 */
#include "scene/rframe.h"

#include <algorithm>
#include <charconv>

#include "foundation/rexception.h"
#include "foundation/rstream.h"
#include "foundation/rtexthook.h"
#include "scene/rmaterial.h"

// --- rFrame ------------------------------------------------------------------

rFrame::rFrame(const rString& name) : name_(name) {}

// NAME and FLAGS may be absent, but a missing element, a missing MATRIX or malformed text throws.
rFrame::rFrame(const rXMLTree::Element* element) {
  if (!element) throw rStorableException(rLocalText("Missing frame element"));
  const rString where = element->GetName();
  if (const char* name = element->GetAttribute("NAME")) name_ = name;
  if (const char* flags = element->GetAttribute("FLAGS")) {
    const std::string_view text(flags);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number up to 255: "12x" stops early, "-1" does not parse as
    // unsigned, and "256" would not fit the byte.
    if (ec != std::errc() || end != text.data() + text.size() || value > 0xFF)
      throw rStorableException(rLocalText("Malformed FLAGS \"%1\" in element %2", flags, where.c_str()));
    flags_ = static_cast<unsigned char>(value);
  }
  const rXMLTree::Element* m = element->FirstSubElementWithName("MATRIX");
  if (!m) throw rStorableException(rLocalText("Element %1 has no MATRIX", where.c_str()));
  if (!rMatrix::FromText(m->GetText().View(), matrix_))
    throw rStorableException(rLocalText("Malformed MATRIX in element %1", where.c_str()));
}

// The copy belongs to no set, even if the source does.
rFrame::rFrame(const rFrame& o)
    : name_(o.name_), matrix_(o.matrix_), userData_(o.userData_), flags_(o.flags_), material_(o.material_) {}

// Set membership is not assigned: this frame stays in its own set, which is told of the change.
rFrame& rFrame::operator=(const rFrame& o) {
  if (this == &o) return *this;
  name_ = o.name_;
  matrix_ = o.matrix_;
  userData_ = o.userData_;
  flags_ = o.flags_;
  material_ = o.material_;
  Changed();
  return *this;
}

rFrame::~rFrame() {
  // The set keeps plain pointers, so a dying frame must take itself out.
  if (set_) set_->RemoveFrame(this);
}

rFrame& rFrame::operator=(const rMatrix& m) {
  SetMatrix(m);
  return *this;
}

void rFrame::SetName(const rString& name) {
  name_ = name;
  Changed();
}

void rFrame::SetMatrix(const rMatrix& m) {
  matrix_ = m;
  Changed();
}

void rFrame::SetFlags(unsigned char f) {
  flags_ = f;
  Changed();
}

void rFrame::SetMaterial(rMaterial* m) {
  material_ = m;
  Changed();
}

void rFrame::Changed() {
  if (set_) set_->SetChanged();
}

void rFrame::Write(rStream& s) const {
  name_.Write(s);
  s << ' ' << matrix_;
}

bool rFrame::Read(rStream& s) {
  if (!s.Assert()) return false;
  // Name and matrix are read into locals first, so a failed read leaves the frame untouched.
  rString name;
  if (!name.Read(s) || !s.Assert()) return false;
  rMatrix m;
  s >> m;
  if (!s.Assert()) return false;
  name_ = name;
  matrix_ = m;
  Changed();
  return true;
}

// The caller receives a new element. FLAGS is written as a decimal number, the form the XML
// constructor reads.
rXMLTree::Element* rFrame::Serialize(const char* elementName) const {
  auto* e = new rXMLTree::Element(elementName && *elementName ? elementName : "Frame");
  e->SetAttribute("NAME", name_);
  e->SetAttribute("FLAGS", rString(std::to_string(static_cast<unsigned>(flags_))));
  e->AppendElement("MATRIX")->SetText(matrix_.ToText());
  return e;
}

rStream& operator<<(rStream& s, const rFrame& f) {
  f.Write(s);
  return s;
}

rStream& operator>>(rStream& s, rFrame& f) {
  f.Read(s);
  return s;
}

// --- rFrameSet ---------------------------------------------------------------

rFrameSet::rFrameSet() : rGeoSet(FrameSet) {}

// Copies the display settings but no frames, since a frame can be in one set at a time.
rFrameSet::rFrameSet(const rFrameSet& o) : rGeoSet(o), display_(o.display_), style_(o.style_), size_(o.size_), font_(o.font_) {}

rFrameSet::~rFrameSet() {
  for (rFrame* f : frames_) f->set_ = nullptr;
}

bool rFrameSet::AddFrame(rFrame* frame) {
  if (!frame || frame->set_ == this) return false;
  // A frame held by another set is moved: it leaves that set before it joins this one.
  if (frame->set_) frame->set_->RemoveFrame(frame);
  frames_.push_back(frame);
  frame->set_ = this;
  SetChanged();
  return true;
}

bool rFrameSet::RemoveFrame(rFrame* frame) {
  auto it = std::find(frames_.begin(), frames_.end(), frame);
  if (it == frames_.end()) return false;
  frames_.erase(it);
  frame->set_ = nullptr;
  SetChanged();
  return true;
}

void rFrameSet::Clear() {
  for (rFrame* f : frames_) f->set_ = nullptr;
  frames_.clear();
  SetChanged();
}

// Names need not be unique; the frame added first wins.
rFrame* rFrameSet::FindFrame(const rString& name) const {
  for (rFrame* f : frames_)
    if (f->GetName() == name) return f;
  return nullptr;
}

void rFrameSet::Transform(const rMatrix& m) {
  // Written straight to the matrices, so the set is marked changed once below and not once for
  // each frame.
  for (rFrame* f : frames_) f->matrix_ = m * f->matrix_;
  SetChanged();
}

void rFrameSet::ComputeBBox(rBBox& box) const {
  // A size of 2 at x = 5 spans 3 to 7. With a constant screen size the extent in the scene is not
  // fixed, so the origin alone counts.
  const double reach = (display_ & ConstantScreenSize) ? 0.0 : size_;
  for (const rFrame* f : frames_) {
    const rVector p = f->GetMatrix().GetP();
    box.Add(rVector(p.x - reach, p.y - reach, p.z - reach));
    box.Add(rVector(p.x + reach, p.y + reach, p.z + reach));
  }
}
