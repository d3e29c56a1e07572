/*
 * Keeps a list of text items, each a string with its own placement matrix, and measures the boxes
 * they take up; the single-text getters and setters work on the front item.
 */
#include "scene/rtextset.h"

#include <cmath>

int rTextSet::AddText(const rString& text, const rVector& position) {
  rMatrix m;
  m.SetPosition(position);
  return AddText(text, m);
}

int rTextSet::AddText(const rString& text, const rMatrix& placement) {
  items_.push_back(rTextItem{text, placement});
  SetChanged();
  return Count() - 1;
}

bool rTextSet::RemoveText(int i) {
  if (i < 0 || i >= Count()) return false;
  items_.erase(items_.begin() + i);
  SetChanged();
  return true;
}

void rTextSet::Clear() {
  items_.clear();
  SetChanged();
}

// Adds a default item when the set is empty, so the setters work on an empty set; the getters add
// nothing.
rTextItem& rTextSet::First() {
  if (items_.empty()) items_.push_back(rTextItem{});
  return items_.front();
}

rString rTextSet::GetText() const { return items_.empty() ? rString() : items_.front().text; }

void rTextSet::SetText(const rString& text) {
  First().text = text;
  SetChanged();
}

rVector rTextSet::GetPosition() const { return items_.empty() ? rVector(0.0) : items_.front().placement.GetP(); }

void rTextSet::SetPosition(const rVector& p) {
  First().placement.SetPosition(p);
  SetChanged();
}

void rTextSet::Transform(const rMatrix& m) {
  for (rTextItem& item : items_) item.placement = m * item.placement;
  SetChanged();
}

void rText2DSet::ComputeBBox(rBBox& box) const {
  for (const rTextItem& item : items_) box.Add(item.placement.GetP());
}

bool rText3DSet::SetHeight(double h) {
  // Written as a negation so that NaN, which fails any comparison, is refused too.
  if (!(h > 0.0) || !std::isfinite(h)) return false;
  height_ = h;
  SetChanged();
  return true;
}

void rText3DSet::ComputeBBox(rBBox& box) const {
  for (const rTextItem& item : items_) {
    // Estimated from the character count: height 10 and a length of 5 give a width of 30.
    const double width = 0.6 * height_ * item.text.Length();
    box.Add(rBBox(rVector(0.0), rVector(width, height_, 0.0)), item.placement);
  }
}
