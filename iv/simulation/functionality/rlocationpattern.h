#pragma once
// Location patterns: rules that give the place of the n-th item of a
// pattern container (n being the number of parts the container holds).
// Both position operations fill two matrices: the item's frame, and the same
// frame raised by the item height (grid) or the z step (generic).
//
// rGridLocationPattern lays a flat grid out over Length x Width from the
// item size and the spacing (optionally sized from an item's bounding box);
// rGenericPattern is an XSteps x YSteps x ZSteps array of steps placed by an
// offset matrix, filled x first, then y, then z.
//
// A pattern's capacity is the plain product of its counts, counted without
// overflow (at most the largest int); sizes that give no finite number of
// places (not a number, infinite, a pitch of 0 or less) give none. Filling
// a container places a copy of a component at each place; what bounds the
// copies is their memory (rSimPatternContainer::Fill), not the pattern.
// Read takes the grid's sizes as given; an item height or a step size that
// is not a finite number, which would put every place nowhere, it refuses
// with a message naming the component, keeping the value it had. The
// counts themselves are plain integers: any one is kept.
#include "foundation/rmatrix.h"
#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"
#include "foundation/rvector.h"
#include "rt/rtdlinklist.h"
#include "rt/rtvariable.h"
#include "simulation/functionality/rsimevent.h"

class rFrame;
class rFunctionality;
class rSimResource;
class rStream;

class rLocationPattern : public rReferenceObject {
public:
  rLocationPattern() = default;
  rLocationPattern(const rLocationPattern& o) : rReferenceObject(o), autoSize_(o.autoSize_) {}
  ~rLocationPattern() override;

  virtual const char* GetTypeName() const = 0;
  virtual void Resolve(rFunctionality*) {}
  virtual void RemapFeatures(rFunctionality*) {}
  virtual void SetName(const char*, rFunctionality*) {}
  virtual void Evaluate(rFunctionality*) {}
  virtual void Associate(rFunctionality*) {}
  virtual void UnAssociate(rFunctionality*) {}
  virtual rLocationPattern* Clone() { return nullptr; }
  // owner (may be null) is the behaviour that holds the pattern, named in
  // the messages about refused values.
  virtual bool Read(rStream&, rFunctionality* /*owner*/) { return false; }
  virtual bool Write(rStream&) { return false; }
  virtual int GetCapacity() { return 0; }
  virtual bool PutItemPosition(rTDLinkList<rSimEvent>*, rMatrix&, rMatrix&) { return false; }
  virtual rSimResource* GetItemPosition(rTDLinkList<rSimEvent>*, rMatrix&, rMatrix&) { return nullptr; }
  virtual void Update(rSimResource*) {}

  bool GetAutoSize() const { return autoSize_; }
  void SetAutoSize(bool on) { autoSize_ = on; }

protected:
  bool autoSize_ = false;
};

class rGridLocationPattern : public rLocationPattern {
public:
  rGridLocationPattern();
  rGridLocationPattern(const rGridLocationPattern& o);

  const char* GetTypeName() const override { return "rGridLocationPattern"; }
  rLocationPattern* Clone() override { return new rGridLocationPattern(*this); }
  bool Read(rStream& s, rFunctionality* owner) override;
  bool Write(rStream& s) override;
  int GetCapacity() override { return capacity_; }
  bool PutItemPosition(rTDLinkList<rSimEvent>* parts, rMatrix& at, rMatrix& above) override;
  rSimResource* GetItemPosition(rTDLinkList<rSimEvent>* parts, rMatrix& at, rMatrix& above) override;
  // Recounts columns and rows; with auto size the item's box gives the
  // item size and centre (no item: nothing changes).
  void Update(rSimResource* item) override;

  int GetColumns() const { return columns_; }
  int GetRows() const { return rows_; }
  const rVector& GetItemCentre() const { return centre_; }

  rVector offset{0.0, 0.0, 0.0};
  double length = 1.0, width = 1.0;
  double itemLength = 1.0, itemWidth = 1.0, itemHeight = 1.0;
  double spacing = 0.0;

private:
  void Position(int n, rMatrix& at, rMatrix& above) const;

  int capacity_ = 0;
  int rows_ = 0;
  int columns_ = 0;
  double pitchX_ = 0.0, pitchY_ = 0.0;
  rVector centre_;
};

class rGenericPattern : public rLocationPattern {
public:
  rGenericPattern();
  rGenericPattern(const rGenericPattern& o);
  ~rGenericPattern() override;

  const char* GetTypeName() const override { return "rGenericPattern"; }
  void Resolve(rFunctionality* owner) override;
  void RemapFeatures(rFunctionality* owner) override;
  void Evaluate(rFunctionality*) override { Update(nullptr); }
  // Names the six variables and lists them with the owner.
  void Associate(rFunctionality* owner) override;
  void UnAssociate(rFunctionality* owner) override;
  rLocationPattern* Clone() override { return new rGenericPattern(*this); }
  bool Read(rStream& s, rFunctionality* owner) override;
  bool Write(rStream& s) override;
  int GetCapacity() override { return capacity_; }
  bool PutItemPosition(rTDLinkList<rSimEvent>* parts, rMatrix& at, rMatrix& above) override;
  rSimResource* GetItemPosition(rTDLinkList<rSimEvent>* parts, rMatrix& at, rMatrix& above) override;
  void Update(rSimResource*) override;

  rTVariable<rMatrix> offset;
  rTVariable<bool> centering;
  rTVariable<rVector> stepSize;
  // Plain integers, typed or read as they are. A count of 0 or below is a
  // pattern of no places: nothing is filled into it.
  rTVariable<int> xSteps, ySteps, zSteps;

private:
  void Position(int n, rMatrix& at, rMatrix& above);

  rString frameName_;
  rFrame* frame_ = nullptr;
  int capacity_ = 1;
};
