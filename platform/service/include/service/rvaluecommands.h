#pragma once
// What an interactive command that takes a typed value offers to the
// program's parameter bar. A command that asks the user for a length, a
// yes/no answer, a number, a snap point, a texture coordinate or a cutting
// plane derives
// rCommand and one of these; the bar finds the interface on the command
// registered under its name (dynamic_cast) and leaves a command without it
// alone. Values are read while the command runs and written back at once;
// the command reports changes of its own through its notification event
// (rCommand::NotificationType) as usual. GUI thread only.
#include "foundation/rstring.h"
#include "foundation/rvector.h"

// A vector whose length the user may type ("utilVectorLength").
class rVectorLengthValue {
public:
  virtual ~rVectorLengthValue() = default;
  virtual double GetVectorLength() const = 0;
  virtual void SetVectorLength(double length) = 0;
  // True when the command waits for the user's "Done" to finish.
  virtual bool RequiresCompleting() const = 0;
  // What the length stands for, as a label.
  virtual rString GetLengthDescription() const = 0;
};

// A yes/no answer ("utilBoolValue").
class rBoolValue {
public:
  virtual ~rBoolValue() = default;
  virtual bool GetBoolValue() const = 0;
  virtual void SetBoolValue(bool value) = 0;
  virtual rString GetValueDescription() const = 0;
};

// A number ("utilDoubleValue").
class rDoubleValue {
public:
  virtual ~rDoubleValue() = default;
  virtual double GetDoubleValue() const = 0;
  virtual void SetDoubleValue(double value) = 0;
  virtual rString GetValueDescription() const = 0;
};

// A snap point the user may type instead of picking it.
class rManualSnapEntry {
public:
  virtual ~rManualSnapEntry() = default;
  virtual bool AllowsManualEntry() const = 0;
  virtual rString GetSnapDescription() const = 0;
  // Whether the command holds a point yet, and that point (world).
  virtual bool HasSnapPosition() const = 0;
  virtual rVector GetSnapPosition() const = 0;
  virtual void SetSnapPosition(const rVector& p) = 0;
  // The typed point is final: the command goes on with it.
  virtual void ManualEntryCompleted() = 0;
};

// A texture coordinate (u, v in the first two components).
class rTextureCoordinateValue {
public:
  virtual ~rTextureCoordinateValue() = default;
  virtual rVector GetTextureCoordinate() const = 0;
  virtual void SetTextureCoordinate(const rVector& uv) = 0;
};

