#pragma once
// Creating nodes by class name and loading node blocks.
//
// rSimNodeFactory::NewInstance(name) makes the built-in node classes
// ("rSimWorld", "rSimGroup", "rSimResource", "rSimLink", "rSimKinLink",
// "rSimPivotLink", "dIzuzNode"); each class enters its creator in the
// factory's table where it is built (rTSimNodeRegistration below). Any other
// name, and a listed name whose class is not built yet, is taken as a
// plug-in library bound through its "_NWM" entry points, loaded only from
// the trusted plug-in folders.
//
// rSimNodeLoader turns one node block ("Node", "Group", "Resource", "Joint"
// or "Inline") into a node under its parent; a load with no parent runs the
// post-load sequence on the new tree. Failures are thrown as rMessage.
#include "foundation/robjectmanager.h"
#include "foundation/rstring.h"
#include "rt/rtdllfactory.h"

class rMessageContext;
class rSimNode;
class rStream;

class rSimNodeFactory {
public:
  using Creator = rSimNode* (*)();

  rSimNodeFactory() = default;
  rSimNodeFactory(const rSimNodeFactory&) = delete;
  rSimNodeFactory& operator=(const rSimNodeFactory&) = delete;

  // A new, unlinked node, or null (the library status says why).
  rSimNode* NewInstance(const rString& name);

  // --- the table of built-in classes (process-wide) ---
  // False (nothing entered) for a name that is not a built-in node class
  // name, a null creator or a name that already has one.
  static bool RegisterType(const char* name, Creator creator);
  static Creator FindType(const rString& name);
  static const char* BuiltInNames();

  const rTDllFactory<rSimNode>& GetDllFactory() const { return dll_; }

private:
  rTDllFactory<rSimNode> dll_{rPluginKind::Node};
};

class rSimNodeRegistration {
public:
  rSimNodeRegistration(const char* name, rSimNodeFactory::Creator creator) {
    registered = rSimNodeFactory::RegisterType(name, creator);
  }
  bool registered;
};

// Registers T, made with its default constructor, under name:
//   static const rTSimNodeRegistration<rSimGroup> reg("rSimGroup");
template <class T>
class rTSimNodeRegistration : public rSimNodeRegistration {
public:
  explicit rTSimNodeRegistration(const char* name) : rSimNodeRegistration(name, &Create) {}
  static rSimNode* Create() { return new T; }
};

// One file being read on this thread, for as long as the guard lives: an
// Inline file, or a component template that a behaviour reads while its
// component is read. Files read inside one another form one chain, whatever
// reads them, so a file that names itself (directly, or through Inline
// references and templates of other files) is found: the guard then holds
// nothing and answers Cycle. Files are told apart by their real path (an
// archive entry by the archive's real path and the entry's name). Chains
// longer than MaxDepth are taken for a cycle the names did not show (links,
// different spellings of one file) and answer TooDeep.
class rSimOpenFile {
public:
  enum Refusal { None = 0, Cycle = 1, TooDeep = 2 };
  static constexpr int MaxDepth = 32;

  explicit rSimOpenFile(const rString& uri);
  ~rSimOpenFile();
  rSimOpenFile(const rSimOpenFile&) = delete;
  rSimOpenFile& operator=(const rSimOpenFile&) = delete;

  // None when the file was entered in the chain and may be read.
  Refusal GetRefusal() const { return refusal_; }

private:
  Refusal refusal_ = None;
};

class rSimNodeLoader {
public:
  virtual ~rSimNodeLoader() = default;
  // The object-manager operations: nothing is managed here.
  virtual bool HasObject(const rManagedObject* object);
  virtual void RemoveObject(const rManagedObject* object);

  // Opens uri for reading and loads the node block it holds; messages (may
  // be null) receives the messages of the load.
  static rSimNode* Load(const char* uri, rSimNode* parent, rMessageContext* messages);
  // Reads the opening keyword and loads its block; with no parent, also
  // runs the post-load sequence on the new tree.
  static rSimNode* Load(rStream* stream, rSimNode* parent);
  // Loads one block whose keyword the caller has read.
  static rSimNode* Load(rStream* stream, const char* keyword, rSimNode* parent);
  // Deletes a node a failed load made, first leaving it consistent with the
  // rest of the tree: behaviours resolved and finalized, interfaces let go,
  // ids cleared. A behaviour that fails again as it resolves (its file still
  // does not read) does not keep the node: the load's own failure is the
  // one reported.
  static void Discard(rSimNode* node);

  // The text of the last failure; a success leaves it alone.
  static rString m_status;
  static rSimNodeFactory m_node_factory;
};
