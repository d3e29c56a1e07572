#pragma once
// Robot base and tool frames and the lists that hold them.
//
// The frames are rSimBaseFrame (simulation/control/rsimbaseframe.h), export
// items, so a base or tool export field can lend the frames of one component
// to a connected one. rSimBaseList and
// rSimToolList are the mix-in lists of the behaviours that keep such frames
// (the robot controller holds one of each, the base container dIzuzContainer
// a base list). Frames are used by index (0 .. count-1) and by name.
//
// Getters with an index outside the list answer null (and GetBaseMatrix the
// identity), setters ignore such an index.
//
// Block inside the holder's block: "Bases \"\"" (or "Tools \"\""), "{", one
// 'BaseFrame "rSimBaseFrame"' block per frame the list owns, "}". Frames on
// loan are not written.
#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "rt/rtpointervariable.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsimexportlist.h"

class rFrame;
class rSimNode;
class rStream;

class rSimBaseFrameList : public rSimExportList {
public:
  rSimBaseFrameList() = default;
  rSimBaseFrameList(const rSimBaseFrameList& o) : rSimExportList(o) {}

  int GetFrameCount() const { return Count(); }
  // Null outside 0 .. count-1.
  rSimBaseFrame* GetFrameAt(int i) const;
  rFrame* GetSceneFrame(int i) const;
  // The empty name outside the list.
  rString GetFrameName(int i) const;
  rSimNode* GetFrameNode(int i) const;
  // The identity outside the list.
  const rMatrix& GetFrameMatrix(int i) const;
  void SetFrameTransformation(int i, const rMatrix& m);
  void SetFrameName(int i, const char* name);
  void SetFrameNode(int i, rSimNode* node);
  // The first frame of that name (exact), null when none.
  rSimBaseFrame* FindFrame(const char* name) const;

  // Makes every frame the list holds its own, attaches frames without a
  // node to the owner's node, then makes the list valid.
  void Resolve(rFunctionality* owner);
  // The key of the list's block ("Bases" or "Tools"); false for any other.
  bool ReadToken(rStream* s, rString& key);
  // The frames this list owns, from first on.
  bool WriteContent(rStream* s, int first = 0);

protected:
  virtual const char* BlockKey() const = 0;
  rFunctionality* Holder() const { return holder_; }

private:
  rFunctionality* holder_ = nullptr;
};

class rSimBaseList : public rSimBaseFrameList {
public:
  rSimBaseList() = default;
  rSimBaseList(const rSimBaseList& o) : rSimBaseFrameList(o) {}

  void ItemAdded(rSimExportable* item) override { BaseAdded(static_cast<rSimBaseFrame*>(item)); }
  void ItemRemoved(rSimExportable* item) override { BaseRemoved(static_cast<rSimBaseFrame*>(item)); }
  void ItemChanged(rSimExportable* item) override { BaseChanged(static_cast<rSimBaseFrame*>(item)); }
  const char* ListName() const override { return "Bases"; }
  const char* ItemName() const override { return "Base"; }
  virtual void BaseAdded(rSimBaseFrame*) {}
  virtual void BaseRemoved(rSimBaseFrame*) {}
  virtual void BaseChanged(rSimBaseFrame*) {}

  int GetBaseCount() const { return GetFrameCount(); }
  rSimBaseFrame* GetBaseAt(int i) const { return GetFrameAt(i); }

protected:
  const char* BlockKey() const override { return "Bases"; }
};

class rSimToolList : public rSimBaseFrameList {
public:
  rSimToolList() = default;
  rSimToolList(const rSimToolList& o) : rSimBaseFrameList(o) {}

  void ItemAdded(rSimExportable* item) override { ToolAdded(static_cast<rSimBaseFrame*>(item)); }
  void ItemRemoved(rSimExportable* item) override { ToolRemoved(static_cast<rSimBaseFrame*>(item)); }
  void ItemChanged(rSimExportable* item) override { ToolChanged(static_cast<rSimBaseFrame*>(item)); }
  const char* ListName() const override { return "Tools"; }
  const char* ItemName() const override { return "Tool"; }
  virtual void ToolAdded(rSimBaseFrame*) {}
  virtual void ToolRemoved(rSimBaseFrame*) {}
  virtual void ToolChanged(rSimBaseFrame*) {}

  int GetToolCount() const { return GetFrameCount(); }
  rSimBaseFrame* GetToolAt(int i) const { return GetFrameAt(i); }

protected:
  const char* BlockKey() const override { return "Tools"; }
};

// The base container: a behaviour that holds a base list.
class dIzuzContainer : public rFunctionality, public rSimBaseList {
public:
  dIzuzContainer();
  dIzuzContainer(const dIzuzContainer& o);
  ~dIzuzContainer() override;

  const char* GetTypeName() const override { return "dIzuzContainer"; }
  rFunctionality* Clone() override { return new dIzuzContainer(*this); }
  void Resolve() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;

private:
  rTReferenceVariable<rSimExportList> bases_;
};
