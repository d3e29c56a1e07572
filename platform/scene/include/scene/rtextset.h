#pragma once
// Text sets: texts anchored in the set's coordinates.
// - rText2DSet (kind 4) draws each text flat on the screen at its anchor
//   point, at a fixed pixel size chosen by the renderer's font.
// - rText3DSet (kind 5) lays each text in the plane of its placement matrix
//   (reading along N, up along O), with letters `height` units high.
// A dimension label or a caption is a set with one text: SetText and
// SetPosition work on the first text and make it when there is none.
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "rt/rtsmartrefptr.h"
#include "scene/rfont.h"
#include "scene/rgeoset.h"

struct rTextItem {
  rString text;
  // The anchor is the position of the placement; 2D texts use only it.
  rMatrix placement;
};

class rTextSet : public rGeoSet {
public:
  int Count() const { return static_cast<int>(items_.size()); }
  rTextItem* GetItem(int i) { return i >= 0 && i < Count() ? &items_[static_cast<std::size_t>(i)] : nullptr; }
  const rTextItem* GetItem(int i) const {
    return i >= 0 && i < Count() ? &items_[static_cast<std::size_t>(i)] : nullptr;
  }
  // Appends a text; answers its index.
  int AddText(const rString& text, const rVector& position);
  int AddText(const rString& text, const rMatrix& placement);
  bool RemoveText(int i);
  void Clear();

  // The first text (empty / the origin when there is none).
  rString GetText() const;
  void SetText(const rString& text);
  rVector GetPosition() const;
  void SetPosition(const rVector& p);

  // The font the texts are drawn with (counted); null: the renderer's
  // default font of the set's kind.
  rFont* GetFont() const { return font_.Get(); }
  void SetFont(rFont* f) { font_ = f; }

  void Transform(const rMatrix& m) override;

protected:
  explicit rTextSet(int kind) : rGeoSet(kind) {}
  rTextSet(const rTextSet&) = default;
  rTextItem& First();

  std::vector<rTextItem> items_;
  rTSmartRefPtr<rFont> font_;
};

class rText2DSet : public rTextSet {
public:
  rText2DSet() : rTextSet(Text2DSet) {}
  rText2DSet* Clone() const override { return new rText2DSet(*this); }

protected:
  rText2DSet(const rText2DSet&) = default;
  // The anchor points (the extent on screen is the renderer's).
  void ComputeBBox(rBBox& box) const override;
};

class rText3DSet : public rTextSet {
public:
  rText3DSet() : rTextSet(Text3DSet) {}
  rText3DSet* Clone() const override { return new rText3DSet(*this); }

  // Letter height in model units (1 for a new set); values <= 0 are refused.
  double GetHeight() const { return height_; }
  bool SetHeight(double h);

protected:
  rText3DSet(const rText3DSet&) = default;
  // Each text as a box of height × (0.6·height per character) in its plane.
  void ComputeBBox(rBBox& box) const override;

private:
  double height_ = 1.0;
};
