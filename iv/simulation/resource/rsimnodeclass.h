#pragma once
// Shared node classes: the heavy, static part of a node (its geometry as a
// feature tree, its attributes, its class name and, for components, the
// component id). Many nodes share one class through counted references
// (rTSmartRefPtr); a node whose class is referenced once is unique, and a
// node that must change its class alone takes a copy first (MakeUnique).
//
// Saving writes a class once: the numbering pass (rSimNode::RenumberNodes)
// gives each class a class id and a write count of 0; the first node that
// writes the class writes the whole "NodeClass" block, the others only
// "SharedNodeClass <class id>". Reading gives such a node the class of the
// first node read before it that carries that class id.
//
// The block:
//
//   NodeClass
//   {
//   Id 1
//   Name "Conveyor"
//   Feature "rTransformFeature" { ... }      (the feature tree, when any)
//   SimAttribute "<type>" { ... }           (each attribute, in order)
//   NWID "<component id>"                    (component classes only)
//   }
#include <memory>
#include <mutex>

#include "foundation/robjectmanager.h"
#include "foundation/rsmarttarget.h"
#include "foundation/rstring.h"
#include "foundation/ruri.h"
#include "rt/rtdlinklist.h"
#include "rt/rtsmartrefptr.h"
#include "rt/rttreeiterator.h"

class rComponentData;
class rFeatureNode;
class rGeoSet;
class rRootFeature;
class rSimAttribute;
class rSharedExpressions;
class rSimNode;
class rStream;

class rSimNodeClass : public rReferenceObject, public rManagedObject {
public:
  using FeatureIterator = rTTreeIterator<rFeatureNode, rTStdTreeAdapter<rFeatureNode>>;

  // Class id 0, an empty root feature, empty name and address, no
  // attributes.
  rSimNodeClass();
  // Reference count 0 and class id 0; name and address copied; deep copies
  // of the feature tree and clones of the attributes, in order.
  rSimNodeClass(const rSimNodeClass& o);
  rSimNodeClass& operator=(const rSimNodeClass&) = delete;
  // Deletes the features, then the attributes.
  ~rSimNodeClass() override;

  // --- virtual operations, in slot order ---
  // One entry of the block: "Feature", "Id", "Name", "SimAttribute";
  // comments and unknown keys as every reader of the token text treats them.
  // Throws rMessage on errors.
  virtual bool ReadToken(rStream* s, rString& token, rSimNode* node);
  // The braced block (the keyword is read by the caller), under the message
  // level "Reading node class: <name>". Throws rMessage on errors.
  virtual bool Read(rStream* s, rSimNode* node);
  virtual bool Write(rStream* s);
  virtual bool WriteContent(rStream* s);

  // --- numbering for writing ---
  int GetClassId() const { return classId_; }
  void SetClassId(int id) { classId_ = id; }
  int GetWriteCount() const { return writeCount_; }
  void SetWriteCount(int n) { writeCount_ = n; }
  // Counts one more writer in this save and answers the new count.
  int IncrementWriteCount() { return ++writeCount_; }

  // --- identity ---
  const rString& GetName() const { return name_; }
  void SetName(const char* name) { name_ = rString(name); }
  const rUri& GetSourceUri() const { return sourceUri_; }
  void SetSourceUri(const rUri& uri) { sourceUri_ = uri; }

  // --- features ---
  rRootFeature* GetRootFeature() const { return root_; }
  // The first child of the root feature, or null.
  rFeatureNode* GetFeatureTree() const;
  // Adds tree under the root feature; when node belongs to a component, the
  // feature tree then reads that component's variables.
  void SetFeatureTree(rFeatureNode* tree, rSimNode* node);
  // Pre-order over the features, the root feature first.
  FeatureIterator Begin();
  FeatureIterator End();
  // Exact name searches; null when nothing matches or there are no features.
  rFeatureNode* FindFrameFeature(const char* name);
  rFeatureNode* FindNamedFeature(const char* name);
  rFeatureNode* FindGeoSetFeature(const rGeoSet* set);

  // --- attributes (owned, in reading order) ---
  rTDLinkList<rSimAttribute>& Attributes() { return attributes_; }

  // The counter of the numbering pass (one per library).
  static int& ClassCounter();

private:
  int classId_ = 0;
  int writeCount_ = 0;
  rRootFeature* root_;
  rString name_;
  rUri sourceUri_;
  rTDLinkList<rSimAttribute> attributes_;
};

// The class of links: the node class, and the parsed forms of the link
// expressions of its links, so that the links of many components of one class
// parse each text once (each still binds its own component's variables).
class rSimLinkClass : public rSimNodeClass {
public:
  rSimLinkClass();
  // A copy starts without parsed forms.
  rSimLinkClass(const rSimLinkClass& o);
  ~rSimLinkClass() override;

  // Made at the first use.
  rSharedExpressions* GetSharedExpressions();

private:
  std::unique_ptr<rSharedExpressions> expressions_;
  std::mutex expressionsMutex_;
};

// The class of components: adds the component record (with the component id)
// and tells its watchers (smart pointers) when it dies.
class rSimResourceClass : public rSimNodeClass, public rSmartTarget {
public:
  rSimResourceClass();
  // Refers to the same component record as the source.
  rSimResourceClass(const rSimResourceClass& o);
  ~rSimResourceClass() override;

  // "NWID" (exact), else the node class's keys.
  bool ReadToken(rStream* s, rString& token, rSimNode* node) override;
  // The node class's content, then "NWID" when the record has an id.
  bool WriteContent(rStream* s) override;

  rComponentData* GetComponentData() const;
  void SetComponentData(rComponentData* data);

private:
  rTSmartRefPtr<rComponentData> data_;
};
