#pragma once
// rTNode<T>: the intrusive tree node (T derives from rTNode<T>). Siblings form
// a doubly linked list starting at the parent's firstChild; there is no
// last-child pointer and no child count. AddChild puts the new child first,
// so children appear newest first. A node owns its children: deleting it
// deletes its subtree, children before the node's own watchers are told.
//
// Teardown never recurses without bound. The first kRecursiveTeardown levels
// below the node being deleted die as the destructors nest: each node's own
// destructor runs before its children die. Deeper down (a tree read from a
// hostile file may be hundreds of thousands of levels deep) the rest of the
// subtree is deleted leaf first: the deepest first descendant dies, then its
// next sibling's subtree, then its parent, so every node dies after its
// children, still linked to its parent, on a flat stack.
#include "foundation/rsmarttarget.h"
#include "rt/rttreeiterator.h"

// How many nested DeleteChildren calls of any tree are running on this
// thread: one count for all node types, since their teardowns nest (a
// simulation node's destructor tears down display nodes).
inline int& rTNodeTeardownDepth() {
  thread_local int depth = 0;
  return depth;
}

template <class T>
class rTNode : public rSmartTarget {
public:
  using Iterator = rTTreeIterator<T, rTStdTreeAdapter<T>>;

  rTNode() = default;
  // A copy is a new, unlinked node (and a new smart target).
  rTNode(const rTNode& o) : rSmartTarget(o) {}
  rTNode& operator=(const rTNode&) { return *this; }
  ~rTNode() override {
    Detach();
    DeleteChildren();
  }

  // Takes the node out of its parent's children.
  void Detach() {
    if (prev)
      Links(prev)->next = next;
    else if (parent)  // the first child has no previous sibling
      Links(parent)->firstChild = next;
    if (next) Links(next)->prev = prev;
    next = prev = parent = nullptr;
  }
  // Moves node from wherever it is to the head of this node's children;
  // nothing for a null node.
  void AddChild(T* node) {
    if (!node) return;
    rTNode* n = node;
    n->Detach();
    n->next = firstChild;
    if (firstChild) Links(firstChild)->prev = node;
    n->parent = static_cast<T*>(this);
    n->prev = nullptr;
    firstChild = node;
  }
  // Deletes every child (and so every descendant).
  void DeleteChildren() {
    if (!firstChild) return;
    int& depth = rTNodeTeardownDepth();
    if (depth < kRecursiveTeardown) {
      struct Level {
        int& d;
        explicit Level(int& depth) : d(depth) { ++d; }
        ~Level() { --d; }
      } level(depth);
      while (firstChild) delete firstChild;  // each child detaches itself
      return;
    }
    // Leaf first: a node without children deletes nothing when it dies, so
    // the stack stays flat whatever the depth. After a node dies the walk
    // goes on from its parent, which a destructor must leave alive.
    // (This node is compared as an rTNode: from its own destructor it is no
    // longer a T.)
    T* n = firstChild;
    while (n) {
      while (Links(n)->firstChild) n = Links(n)->firstChild;
      T* up = Links(n)->parent;
      delete n;
      n = Links(up) == this ? firstChild : up;
    }
  }

  // Levels of a teardown that die nested (see above).
  static constexpr int kRecursiveTeardown = 64;

  // The pre-order walk of this node's subtree.
  Iterator Begin() { return Iterator::Begin(static_cast<T*>(this)); }
  Iterator End() { return Iterator::End(static_cast<T*>(this)); }

  T* parent = nullptr;
  T* firstChild = nullptr;
  T* prev = nullptr;  // previous sibling
  T* next = nullptr;  // next sibling

private:
  static rTNode* Links(T* n) { return n; }
};
