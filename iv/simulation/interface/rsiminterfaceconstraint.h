#pragma once
// Section constraints: a further condition on a section, tested only when a
// section match is asked with a placement matrix (the world-space search of
// plug-and-play). A section holds at most one.
//
// The free-axis constraint names one of the six axis directions of its
// section's frame; two sections fit only when their free axes do not point
// the same way. The axes are compared as they stand, each in its own
// section's frame: the placement matrix does not enter the test.
//
// Block: the class name, "{", "Name", then "Axis" with one of X_PLUS,
// X_MINUS, Y_PLUS, Y_MINUS, Z_PLUS, Z_MINUS (read in any case), "}".
#include "foundation/rstring.h"
#include "simulation/interface/rsimnamedblock.h"

class rMatrix;
class rSimInterface;
class rSimInterfaceSection;
class rStream;

class rSimInterfaceConstraint : public rSimNamedBlock {
public:
  rSimInterfaceConstraint();
  // The name only; no section.
  rSimInterfaceConstraint(const rSimInterfaceConstraint& source);
  rSimInterfaceConstraint& operator=(const rSimInterfaceConstraint&) = delete;
  virtual ~rSimInterfaceConstraint();

  // --- virtual operations, in slot order ---
  virtual void Resolve();
  virtual void RemapFeatures();
  virtual bool Match(rSimInterfaceConstraint* other, rMatrix& matrix);
  virtual rSimInterfaceConstraint* Clone();
  virtual rSimInterfaceConstraint* ReferenceClone() = 0;
  virtual bool Read(rStream* s);
  virtual bool Write(rStream* s);
  virtual bool WriteContent(rStream* s);
  virtual bool ReadToken(rStream* s, rString& key);

  const char* GetTypeName() const;
  // The interface that holds the constraint's section.
  rSimInterface* GetOwner() const;
  rSimInterfaceSection* GetSection() const { return section_; }
  void SetSection(rSimInterfaceSection* section) { section_ = section; }

private:
  rSimInterfaceSection* section_ = nullptr;
};

class rSimFreeAxisConstraint : public rSimInterfaceConstraint {
public:
  enum Axis : signed char { XPlus = 1, XMinus = 2, YPlus = 3, YMinus = 4, ZPlus = 5, ZMinus = 6 };

  rSimFreeAxisConstraint();
  rSimFreeAxisConstraint(const rSimFreeAxisConstraint& source);
  ~rSimFreeAxisConstraint() override;

  // True unless both free axes point the same way; false against another
  // kind of constraint.
  bool Match(rSimInterfaceConstraint* other, rMatrix& matrix) override;
  rSimInterfaceConstraint* Clone() override;
  rSimInterfaceConstraint* ReferenceClone() override;
  bool WriteContent(rStream* s) override;
  // An axis word outside the list throws an rMessage; the axis is kept.
  bool ReadToken(rStream* s, rString& key) override;

  int GetAxis() const { return axis_; }
  void SetAxis(int axis) { axis_ = static_cast<signed char>(axis); }

private:
  signed char axis_ = XPlus;
};
