#pragma once
// Robot base and tool frames and the lists that hold them.
//
// The frames are rSimBaseFrame (simulation/control/rsimbaseframe.h), export
// items, so a base or tool export field can lend the frames of one component
// to a connected one. rSimBaseList and rSimToolList are the mix-in lists of
// the behaviours that keep such frames (the robot controller holds one of
// each, the base container dIzuzContainer a base list). Frames are used by
// index (0 .. count-1) and by name; pointer variables name them through the
// list's resolver (by name, or by 1-based number).
//
// Frames are drawn on the display layer "WexBases" ("WexTools") with the
// material "#WEXBASE" ("#WEXTOOL"), whether the list owns them or holds them
// on loan.
//
// Index errors are not reported. The getters of a frame's scene frame,
// transforms, name and node read frame 0 for an index outside a list that
// has frames, and answer null (the empty name) on an empty list; the
// matrix getter answers the identity and GetFrameAt null for any index
// outside the list. Setters ignore such an index.
//
// Block inside the holder's block: "Bases \"\"" (or "Tools \"\""), "{", one
// 'BaseFrame "rSimBaseFrame"' block per frame the list owns, "}". Frames on
// loan are not written.
#include <vector>

#include "foundation/rmatrix.h"
#include "foundation/rstring.h"
#include "rt/rtsmartptr.h"
#include "rt/rtarrayiterator.h"
#include "rt/rtpointervariable.h"
#include "scene/rpointerresolver.h"
#include "simulation/control/rsimbaseframe.h"
#include "simulation/functionality/rfunctionality.h"
#include "simulation/interface/rsimexportlist.h"

class rFrame;
class rSimNode;
class rStream;
class rTransforms;

class rSimBaseFrameList : public rSimExportList {
public:
  // Names the frames of its list: by scene-frame name (the first of that
  // name), by 1-based position, and walks them in list order.
  class FrameResolver : public rPointerResolver {
  public:
    explicit FrameResolver(rSimBaseFrameList* list) : rPointerResolver(false), list_(list) {}
    ~FrameResolver() override;
    void* ResolveName(const char* name) override;
    void* ResolveID(unsigned id) override;
    rString GetName(void* frame) override;
    unsigned GetID(void* frame) override;
    Iterator Begin() override;
    Iterator End() override;

  private:
    rSimBaseFrameList* list_;
  };

  rSimBaseFrameList() : resolver_(this) {}
  // Clones of the frames source owns, drawn as this list draws them.
  rSimBaseFrameList(const rSimBaseFrameList& o) : rSimExportList(o), resolver_(this) {}
  // Frees the frames it read that were never resolved (they belong to no
  // list yet), then the base frees the frames it owns.
  ~rSimBaseFrameList() override;

  // Where the frames' "Node" references resolve, and the node a frame is
  // meant for when it names none. By default the holding behaviour's.
  virtual rPointerResolver* GetNodeResolver();
  virtual rSimNode* GetDefaultNode();

  // The frames in list order, for range-for and the iterator algorithms.
  struct FrameAdapter {
    static int Count(rSimBaseFrameList& l) { return l.GetFrameCount(); }
    static rSimBaseFrame& At(rSimBaseFrameList& l, int i) { return *l.GetFrameAt(i); }
  };
  using FrameIterator = rTArrayIterator<rSimBaseFrame, rSimBaseFrameList, FrameAdapter>;
  FrameIterator FrameBegin() { return FrameIterator::Begin(this); }
  FrameIterator FrameEnd() { return FrameIterator::End(this); }

  int GetFrameCount() const { return Count(); }
  // Null outside 0 .. count-1.
  rSimBaseFrame* GetFrameAt(int i) const;
  rSimBaseFrame* Get(int i) const { return GetFrameAt(i); }
  // These four read frame 0 for an index outside a list that has frames;
  // null (the empty name) on an empty list.
  rFrame* GetSceneFrame(int i) const;
  rTransforms* GetFrameTransformation(int i) const;
  rString GetFrameName(int i) const;
  rSimNode* GetFrameNode(int i) const;
  // The identity outside the list.
  const rMatrix& GetFrameMatrix(int i) const;
  // The frame's position; its change event says so (with false).
  void SetFrameTransformation(int i, const rMatrix& m);
  void SetFrameName(int i, const char* name);
  // The frame hangs under node (null: the holding behaviour's node).
  virtual void SetFrameNode(int i, rSimNode* node) = 0;
  // The first frame of that name (exact), null when none.
  rSimBaseFrame* FindFrame(const char* name) const;
  // The index of the first frame of that name (exact); -1 for an empty name
  // or none.
  int IndexByName(const char* name) const;
  // Appends a frame of the list's own (the list owns it from now on).
  void Add(rSimBaseFrame* frame);

  FrameResolver* GetResolver() { return &resolver_; }

  // Makes every frame the list holds its own (frames on loan excepted),
  // resolves its "Node" through GetNodeResolver, hangs it under its node
  // (the holder's node when it names none) and on the list's layer; then
  // the resolver and the list are valid.
  void Resolve(rFunctionality* owner);
  // Evaluates every frame in order.
  void Evaluate();
  // The key of the list's block ("Bases" or "Tools"); false for any other,
  // or for a block that is not a list of BaseFrame blocks.
  bool ReadToken(rStream* s, rString& key);
  // The frames this list owns, from first on.
  bool WriteContent(rStream* s, int first = 0);

  const char* LayerName() const { return IsToolList() ? "WexTools" : "WexBases"; }
  const char* MaterialName() const { return IsToolList() ? "#WEXTOOL" : "#WEXBASE"; }

protected:
  virtual bool IsToolList() const = 0;
  const char* BlockKey() const { return IsToolList() ? "Tools" : "Bases"; }
  // The behaviour that holds the list (the list seen as a behaviour).
  rFunctionality* Holder() const;
  // Frame i, frame 0 for an index outside the list, null on an empty list.
  rSimBaseFrame* FrameOrFirst(int i) const;
  // Puts a frame held here on the list's layer, with the list's material.
  void Draw(rSimBaseFrame* frame) const;
  // Draws every frame a copy brought along (not from the copy constructor:
  // the kind is not known there).
  void DrawAll() const;

private:
  FrameResolver resolver_;
  // The frames read into the list since its last Resolve: they are the
  // list's own only once resolved.
  std::vector<rTSmartPtr<rSimBaseFrame>> read_;
};

class rSimBaseList : public rSimBaseFrameList {
public:
  using BaseResolver = FrameResolver;

  rSimBaseList() = default;
  rSimBaseList(const rSimBaseList& o) : rSimBaseFrameList(o) { DrawAll(); }

  void ItemAdded(rSimExportable* item) override;
  void ItemRemoved(rSimExportable* item) override { BaseRemoved(static_cast<rSimBaseFrame*>(item)); }
  void ItemChanged(rSimExportable* item) override { BaseChanged(static_cast<rSimBaseFrame*>(item)); }
  const char* ListName() const override { return "Bases"; }
  const char* ItemName() const override { return "Base"; }
  rPointerResolver* GetNodeResolver() override { return GetBaseNodeResolver(); }
  rSimNode* GetDefaultNode() override { return GetDefaultBaseNode(); }
  virtual void BaseAdded(rSimBaseFrame*) {}
  virtual void BaseRemoved(rSimBaseFrame*) {}
  virtual void BaseChanged(rSimBaseFrame*) {}
  // The holder's node resolver and node unless the holder says otherwise.
  virtual rPointerResolver* GetBaseNodeResolver() { return rSimBaseFrameList::GetNodeResolver(); }
  virtual rSimNode* GetDefaultBaseNode() { return rSimBaseFrameList::GetDefaultNode(); }
  virtual void ResetWorldBases() {}

  int GetBaseCount() const { return GetFrameCount(); }
  rSimBaseFrame* GetBaseAt(int i) const { return GetFrameAt(i); }
  rTransforms* GetBaseTransformation(int i) const { return GetFrameTransformation(i); }
  rFrame* GetBaseFrame(int i) const { return GetSceneFrame(i); }
  rString GetBaseName(int i) const { return GetFrameName(i); }
  rSimNode* GetBaseNode(int i) const { return GetFrameNode(i); }
  const rMatrix& GetBaseMatrix(int i) const { return GetFrameMatrix(i); }
  FrameIterator BaseBegin() { return FrameBegin(); }
  FrameIterator BaseEnd() { return FrameEnd(); }
  void SetBaseTransformation(int i, const rMatrix& m) { SetFrameTransformation(i, m); }
  void SetBaseName(int i, const char* name) { SetFrameName(i, name); }
  // Hangs the frame under node (null: the holder's node) and tells its
  // change event (with false).
  void SetBaseNode(int i, rSimNode* node) { SetFrameNode(i, node); }
  void SetFrameNode(int i, rSimNode* node) override;

protected:
  bool IsToolList() const override { return false; }
};

class rSimToolList : public rSimBaseFrameList {
public:
  using ToolResolver = FrameResolver;

  rSimToolList() = default;
  rSimToolList(const rSimToolList& o) : rSimBaseFrameList(o) { DrawAll(); }

  void ItemAdded(rSimExportable* item) override;
  void ItemRemoved(rSimExportable* item) override { ToolRemoved(static_cast<rSimBaseFrame*>(item)); }
  void ItemChanged(rSimExportable* item) override { ToolChanged(static_cast<rSimBaseFrame*>(item)); }
  const char* ListName() const override { return "Tools"; }
  const char* ItemName() const override { return "Tool"; }
  rSimNode* GetDefaultNode() override { return GetDefaultToolNode(); }
  virtual void ToolAdded(rSimBaseFrame*) {}
  virtual void ToolRemoved(rSimBaseFrame*) {}
  virtual void ToolChanged(rSimBaseFrame*) {}
  virtual rSimNode* GetDefaultToolNode() { return rSimBaseFrameList::GetDefaultNode(); }

  int GetToolCount() const { return GetFrameCount(); }
  rSimBaseFrame* GetToolAt(int i) const { return GetFrameAt(i); }
  rTransforms* GetToolTransformation(int i) const { return GetFrameTransformation(i); }
  rFrame* GetToolFrame(int i) const { return GetSceneFrame(i); }
  rString GetToolName(int i) const { return GetFrameName(i); }
  rSimNode* GetToolNode(int i) const { return GetFrameNode(i); }
  const rMatrix& GetToolMatrix(int i) const { return GetFrameMatrix(i); }
  FrameIterator ToolBegin() { return FrameBegin(); }
  FrameIterator ToolEnd() { return FrameEnd(); }
  void SetToolTransformation(int i, const rMatrix& m) { SetFrameTransformation(i, m); }
  void SetToolName(int i, const char* name) { SetFrameName(i, name); }
  // Hangs the frame under node (null: the holder's node); no change event.
  void SetToolNode(int i, rSimNode* node) { SetFrameNode(i, node); }
  void SetFrameNode(int i, rSimNode* node) override;

protected:
  bool IsToolList() const override { return true; }
};

// The base container: a behaviour that holds a base list whose frames name
// ordinary nodes of its component.
class dIzuzContainer : public rFunctionality, public rSimBaseList {
public:
  dIzuzContainer();
  dIzuzContainer(const dIzuzContainer& o);
  ~dIzuzContainer() override;

  // The odd name is the one layouts carry for the base container: kept.
  const char* GetTypeName() const override { return "dIzuzContainer"; }
  rFunctionality* Clone() override { return new dIzuzContainer(*this); }
  void Resolve() override;
  void Evaluate() override;
  bool ReadToken(rStream* s, rString& key) override;
  bool WriteContent(rStream* s) override;
  rPointerResolver* GetBaseNodeResolver() override { return rFunctionality::GetNodeResolver(); }
  rSimNode* GetDefaultBaseNode() override { return rFunctionality::GetNode(); }

private:
  rTReferenceVariable<rSimExportList> bases_;
};
