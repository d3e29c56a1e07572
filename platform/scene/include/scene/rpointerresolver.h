#pragma once
// References between objects. A resolver knows a family of named objects and
// maps between object, name and numeric id; its clients (client resolvers and
// reference variables) are told when it becomes able to resolve (Validate),
// when it stops being able to (Invalidate) and when it goes away (Dismiss).
//
// Objects cross the resolver interface as untyped pointers of the family's
// class: a typed resolver hands out and accepts pointers of its own class.
//
// The reference text of an object (MakeReference / ResolveReference):
//   ""        no object
//   "name"    the resolver's name of the object
//   "#<id>"   the object's id, when its name is empty
//   "##..."   a name that itself starts with "#"
#include <vector>

#include "foundation/rstring.h"
#include "rt/rtiterator.h"

// The client interface of a resolver.
class rPointerResolverClient {
public:
  // The resolver became valid: stored references can be resolved now.
  virtual void Validate() = 0;
  // The resolver is about to change the objects it resolves.
  virtual void Invalidate() = 0;
  // The resolver goes away; the client must forget it and not call it again.
  virtual void Dismiss() = 0;

protected:
  ~rPointerResolverClient() = default;
};

class rPointerResolver {
public:
  // One object of a resolver's walk. Name and id are asked of the resolver
  // each time, for the walk's current object.
  class IEntry {
  public:
    virtual rString GetName() const = 0;
    virtual int GetID() const = 0;
    virtual void* GetPointer() const = 0;

  protected:
    ~IEntry() = default;
  };
  using Iterator = rTIterator<IEntry>;

  explicit rPointerResolver(bool valid = true) : valid_(valid ? 1 : 0) {}
  rPointerResolver(const rPointerResolver&) = delete;
  rPointerResolver& operator=(const rPointerResolver&) = delete;
  // Dismisses the clients still registered. Every derived resolver calls
  // DismissClients() first in its own destructor, while its look-ups still
  // work; this one only catches the rest.
  virtual ~rPointerResolver();

  // --- the look-ups, in slot order ---
  // The object with that name or id, or null.
  virtual void* ResolveName(const char* name) = 0;
  virtual void* ResolveID(unsigned id) = 0;
  // The name and id of an object; an empty text and 0 when unknown.
  virtual rString GetName(void* object) = 0;
  virtual unsigned GetID(void* object) = 0;
  // The walk over the objects: read entries from Begin until it equals End.
  virtual Iterator Begin() = 0;
  virtual Iterator End() = 0;

  // --- validity ---
  bool IsValid() const { return valid_ != 0; }
  // A change of the flag tells every client: Validate when it becomes true,
  // Invalidate when it becomes false. Setting the same value tells nobody.
  void SetValid(bool valid);

  // --- walking helpers ---
  // The first object of the walk with that id or that name, or null.
  void* FindById(unsigned id);
  void* FindByName(const char* name);

  // --- reference text ---
  // The text that names object (see the head of this file).
  rString MakeReference(void* object);
  // The object a reference text names, or null. "#" followed by digits only
  // is an id; "##x" is the name "#x"; anything else is a name.
  void* ResolveReference(const char* text);
  // True when text is the reference to no object.
  static bool IsNullReference(const char* text) { return !text || !*text; }

  // --- clients ---
  // A client is registered once; adding it again changes nothing.
  void AddClient(rPointerResolverClient* client);
  void RemoveClient(rPointerResolverClient* client);
  bool HasClient(const rPointerResolverClient* client) const;
  int ClientCount() const;
  // Tells every client, in registration order, that the resolver goes away
  // and forgets it. A client may remove or destroy other clients meanwhile.
  void DismissClients();

private:
  void Compact();

  std::vector<rPointerResolverClient*> clients_;  // null: removed while notifying
  int notifying_ = 0;
  unsigned char valid_;
};

// A resolver that draws its objects from another resolver, its source, and
// follows the source's Validate, Invalidate and Dismiss. By itself it passes
// every look-up to the source; the filtering templates (rt/rtptrresolver.h)
// narrow them. Without a source it resolves nothing, names nothing and walks
// nothing.
class rClientResolver : public rPointerResolver, public rPointerResolverClient {
public:
  rClientResolver(rPointerResolver* source, bool valid);
  ~rClientResolver() override;

  void* ResolveName(const char* name) override;
  void* ResolveID(unsigned id) override;
  rString GetName(void* object) override;
  unsigned GetID(void* object) override;
  Iterator Begin() override;
  Iterator End() override;

  // The source became valid: so does this resolver.
  void Validate() override;
  // The source is about to change: so is this resolver.
  void Invalidate() override;
  // The source goes away: forget it and become invalid.
  void Dismiss() override;

  // Changes the source. The clients first see this resolver become invalid
  // (while the old source still names their objects), then valid again when
  // the new source is valid, so stored references resolve through the new one.
  void SetResolver(rPointerResolver* source);
  rPointerResolver* GetResolver() const { return source_; }

protected:
  rPointerResolver* source_ = nullptr;
};
