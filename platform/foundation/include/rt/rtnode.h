#pragma once
// rTNode<T>: the intrusive tree node (T derives from rTNode<T>). Siblings form
// a doubly linked list starting at the parent's firstChild; there is no
// last-child pointer and no child count. AddChild puts the new child first,
// so children appear newest first. A node owns its children: deleting it
// deletes its subtree, children before the node's own watchers are told.
#include "foundation/rsmarttarget.h"
#include "rt/rttreeiterator.h"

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
    while (firstChild) delete firstChild;  // each child detaches itself
  }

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
