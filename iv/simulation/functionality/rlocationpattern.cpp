#include "simulation/functionality/rlocationpattern.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "foundation/rstream.h"
#include "foundation/rtokenblock.h"
#include "local/rxlt.h"
#include "scene/rmessage.h"
#include "scene/rframe.h"
#include "service/rfeatures.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/functionality/rresourcecreator.h"
#include "simulation/resource/rsimresource.h"
#include "simulation/resource/rsimtokens.h"

rLocationPattern::~rLocationPattern() = default;

// --- grid ---

rGridLocationPattern::rGridLocationPattern() { Update(nullptr); }

rGridLocationPattern::rGridLocationPattern(const rGridLocationPattern& o)
    : rLocationPattern(o),
      offset(o.offset),
      length(o.length),
      width(o.width),
      itemLength(o.itemLength),
      itemWidth(o.itemWidth),
      itemHeight(o.itemHeight),
      spacing(o.spacing),
      capacity_(o.capacity_),
      rows_(o.rows_),
      columns_(o.columns_),
      pitchX_(o.pitchX_),
      pitchY_(o.pitchY_),
      centre_(o.centre_) {
  Update(nullptr);
}

namespace {

// The largest count of places (and of columns or rows) an int holds; the
// smallest is its negative.
constexpr long long kMax = std::numeric_limits<int>::max();

long long Bounded(long long n) { return std::clamp(n, -kMax, kMax); }

// Items of size a with gaps s between them and at both borders within l:
// when 2a + 3s > l one item if a + 2s fits, else none; otherwise the
// truncated quotient l / (a + s), less one when the last gap does not fit.
// Negative sizes count as they come (a negative pitch gives a negative
// count). Where the count is not a number (a pitch of exactly 0, a value
// that is not finite) there are none; a quotient beyond an int is the
// largest int of its sign.
long long Fit(double a, double s, double l) {
  if (!std::isfinite(a) || !std::isfinite(s) || !std::isfinite(l)) return 0;
  if (2 * a + 3 * s > l) return a + 2 * s <= l ? 1 : 0;
  const double pitch = a + s;
  if (pitch == 0.0) return 0;
  const double q = std::trunc(l / pitch);
  if (!std::isfinite(q) || std::fabs(q) > double(kMax)) return q < 0 ? -kMax : kMax;
  const long long d = (long long)q;
  return Bounded(double(d) * pitch + s > l ? d - 1 : d);
}

// The product of the counts, signs kept, bounded to an int's range at each
// step (so never overflowing). What a fill copies is bounded by the copies'
// memory (rSimPatternContainer::Fill), not here.
int Places(std::initializer_list<long long> counts) {
  long long n = 1;
  for (long long c : counts) n = Bounded(n * Bounded(c));  // both factors within an int: no overflow in 64 bits
  return int(n);
}

}  // namespace

void rGridLocationPattern::Update(rSimResource* item) {
  bool sized = false;
  if (autoSize_) {
    if (!item) return;
    rBound* b = item->GetBound();
    if (b && b->IsValid()) {
      itemLength = 2 * b->GetHalfDiagonal().x;
      itemWidth = 2 * b->GetHalfDiagonal().y;
      itemHeight = 2 * b->GetHalfDiagonal().z;
      centre_ = b->GetCenter();
      sized = true;
    }
  }
  if (!sized) centre_ = rVector(itemLength / 2, itemWidth / 2, itemHeight / 2);
  columns_ = int(Fit(itemLength, spacing, length));
  rows_ = int(Fit(itemWidth, spacing, width));
  capacity_ = Places({columns_, rows_});
  pitchX_ = itemLength + spacing;
  pitchY_ = itemWidth + spacing;
}

void rGridLocationPattern::Position(int n, rMatrix& at, rMatrix& above) const {
  const int column = n % columns_;
  const int row = n / columns_;
  at = rMatrix();
  // The first column lies one pitch towards -x of the offset.
  at.SetPosition(offset.x + spacing + centre_.x + (itemLength + spacing) * (column - 1),
                 offset.y + spacing + centre_.y + (itemWidth + spacing) * row, centre_.z);
  above = at;
  above.SetPosition(at.GetPosition().x, at.GetPosition().y, centre_.z + itemHeight);
}

bool rGridLocationPattern::PutItemPosition(rTDLinkList<rSimEvent>* parts, rMatrix& at, rMatrix& above) {
  const int n = parts ? parts->count : 0;
  if (n >= capacity_ || columns_ == 0) return false;
  Position(n, at, above);
  return true;
}

rSimResource* rGridLocationPattern::GetItemPosition(rTDLinkList<rSimEvent>* parts, rMatrix& at, rMatrix& above) {
  const int n = parts ? parts->count : 0;
  if (n == 0 || columns_ == 0) return nullptr;
  Position(n, at, above);
  return parts->tail ? parts->tail->GetPart() : nullptr;
}

bool rGridLocationPattern::Read(rStream& s, rFunctionality*) {
  rStringToken brace;
  s >> brace;
  if (!s.Assert() || brace != "{") return false;
  rString word;
  int autoSize = 0;
  double l = 0, w = 0, il = 0, iw = 0, ih = 0, sp = 0;
  // Each key word is taken as it stands, in this fixed order.
  s >> word >> autoSize >> word >> offset >> word >> l >> word >> w >> word >> il >> word >> iw >> word >> ih >>
      word >> sp;
  s >> brace;
  if (!s.Assert() || brace != "}") return false;
  autoSize_ = autoSize != 0;
  // The sizes are taken as written; Update counts the places they give.
  length = l;
  width = w;
  itemLength = il;
  itemWidth = iw;
  itemHeight = ih;
  spacing = sp;
  Update(nullptr);
  return true;
}

bool rGridLocationPattern::Write(rStream& s) {
  s << "{\nAutoSize " << (autoSize_ ? 1 : 0) << "\nOffset " << offset << "\nLength " << length << "\nWidth " << width
    << "\nItemLength " << itemLength << "\nItemWidth " << itemWidth << "\nItemHeight " << itemHeight << "\nSpacing "
    << spacing << "\n}\n";
  return s.Assert();
}

// --- generic ---

rGenericPattern::rGenericPattern() {
  offset.SetValue(rMatrix());
  centering.SetValue(false);
  stepSize.SetValue(rVector(1.0, 1.0, 1.0));
  xSteps.SetValue(1);
  ySteps.SetValue(1);
  zSteps.SetValue(1);
  Update(nullptr);
}

rGenericPattern::rGenericPattern(const rGenericPattern& o) : rLocationPattern(o), frameName_(o.frameName_) {
  auto& src = const_cast<rGenericPattern&>(o);
  offset.SetValue(src.offset.GetValue());
  centering.SetValue(src.centering.GetValue());
  stepSize.SetValue(src.stepSize.GetValue());
  xSteps.SetValue(src.xSteps.GetValue());
  ySteps.SetValue(src.ySteps.GetValue());
  zSteps.SetValue(src.zSteps.GetValue());
  Update(nullptr);
}

rGenericPattern::~rGenericPattern() = default;

void rGenericPattern::Resolve(rFunctionality* owner) {
  frame_ = nullptr;
  rSimResource* r = owner ? owner->GetResource() : nullptr;
  if (!r || frameName_.IsEmpty()) return;
  if (auto* f = dynamic_cast<rFrameFeature*>(r->FindFrameFeature(frameName_.c_str()))) frame_ = f->GetFrame();
}

void rGenericPattern::RemapFeatures(rFunctionality* owner) {
  if (frame_ && owner) frame_ = owner->RemapFeatureFrame(frame_);
}

void rGenericPattern::Associate(rFunctionality* owner) {
  if (!owner) return;
  offset.SetName("Offset");
  centering.SetName("Centering");
  stepSize.SetName("StepSize");
  xSteps.SetName("XSteps");
  ySteps.SetName("YSteps");
  zSteps.SetName("ZSteps");
  for (rVariable* v : {static_cast<rVariable*>(&offset), static_cast<rVariable*>(&centering),
                       static_cast<rVariable*>(&stepSize), static_cast<rVariable*>(&xSteps),
                       static_cast<rVariable*>(&ySteps), static_cast<rVariable*>(&zSteps)})
    owner->AddVariable(v);
}

void rGenericPattern::UnAssociate(rFunctionality* owner) {
  if (!owner) return;
  for (rVariable* v : {static_cast<rVariable*>(&offset), static_cast<rVariable*>(&centering),
                       static_cast<rVariable*>(&stepSize), static_cast<rVariable*>(&xSteps),
                       static_cast<rVariable*>(&ySteps), static_cast<rVariable*>(&zSteps)})
    owner->RemoveVariable(v);
}

void rGenericPattern::Update(rSimResource*) {
  const int x = xSteps.GetValue(), y = ySteps.GetValue(), z = zSteps.GetValue();
  capacity_ = Places({x, y, z});
}

void rGenericPattern::Position(int n, rMatrix& at, rMatrix& above) {
  // Counted in 64 bits, with the division's own signs; the callers see to
  // a layer that is not 0.
  const long long x = xSteps.GetValue();
  const long long layer = x * ySteps.GetValue();
  const long long k = n / layer;
  const long long rest = n % layer;
  const long long j = rest / x;
  const long long i = rest % x;
  const rVector step = stepSize.GetValue();
  rMatrix local;
  local.SetPosition(double(i) * step.x, double(j) * step.y, double(k) * step.z);
  const rMatrix placed = offset.GetValue() * local;
  at = rMatrix();
  at.SetPosition(placed.GetPosition());
  above = at;
  const rVector p = at.GetPosition();
  above.SetPosition(p.x, p.y, p.z + step.z);
}

bool rGenericPattern::PutItemPosition(rTDLinkList<rSimEvent>* parts, rMatrix& at, rMatrix& above) {
  const int n = parts ? parts->count : 0;
  if (n >= capacity_ || (long long)xSteps.GetValue() * ySteps.GetValue() == 0) return false;
  Position(n, at, above);
  return true;
}

rSimResource* rGenericPattern::GetItemPosition(rTDLinkList<rSimEvent>* parts, rMatrix& at, rMatrix& above) {
  const int n = parts ? parts->count : 0;
  // A layer of no places has no last place; a pattern without layers (ZSteps
  // 0) still answers the part it holds last.
  if (n == 0 || (long long)xSteps.GetValue() * ySteps.GetValue() == 0) return nullptr;
  Position(n, at, above);
  return parts->tail ? parts->tail->GetPart() : nullptr;
}

bool rGenericPattern::Read(rStream& s, rFunctionality*) {
  rTokenBlock block(s);
  if (!block.Open()) return false;
  rStringToken key;
  bool ok = true;
  while (ok && block.Next(key)) {
    switch (key.KeyIndex("Frame:Offset:Centering:StepSize:XSteps:YSteps:ZSteps")) {
      case 1: {
        rString name;
        s >> name;
        frameName_ = name;
        break;
      }
      case 2: {
        rMatrix m;
        s >> m;
        offset.SetValue(m);
        break;
      }
      case 3: {
        int v = 0;
        s >> v;
        centering.SetValue(v != 0);
        break;
      }
      case 4: {
        // Any step is kept as written, the way the writer writes it.
        rVector v;
        s >> v;
        if (s.Assert()) stepSize.SetValue(v);
        break;
      }
      case 5:
      case 6:
      case 7: {
        // Any int is kept: the capacity, not the count, is bounded.
        int v = 0;
        s >> v;
        if (!s.Assert()) break;
        rTVariable<int>& count = key == "XSteps" ? xSteps : key == "YSteps" ? ySteps : zSteps;
        count.SetValue(v);
        break;
      }
      default: ok = false;
    }
    ok = ok && s.Assert();
  }
  Update(nullptr);
  return ok && block.IsClosed() && s.Assert();
}

bool rGenericPattern::Write(rStream& s) {
  s << "{\n";
  if (frame_ && !frame_->GetName().IsEmpty()) {
    s << "Frame ";
    frame_->GetName().Write(s);
    s << "\n";
  } else if (!frameName_.IsEmpty()) {
    s << "Frame ";
    frameName_.Write(s);
    s << "\n";
  }
  s << "Offset " << offset.GetValue() << "\nCentering " << (centering.GetValue() ? 1 : 0) << "\nStepSize "
    << stepSize.GetValue() << "\nXSteps " << xSteps.GetValue() << "\nYSteps " << ySteps.GetValue() << "\nZSteps "
    << zSteps.GetValue() << "\n}\n";
  return s.Assert();
}
