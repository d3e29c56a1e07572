#pragma once
// rTTreeIterator: the pre-order walk of one subtree. It never leaves the
// subtree of its root: the root's siblings and parent are not visited.
//
// The adapter is a class of four static functions on a node, each answering
// null when there is no such node:
//   static T* Parent(T* n); static T* Child(T* n);   (the first child)
//   static T* Next(T* n);   static T* Prev(T* n);    (the siblings)
// rTStdTreeAdapter<T> reads the links of the node's rTNode<T> part as they
// stand; an adapter may hide nodes (answer null or skip them) to cut whole
// subtrees out of the walk.
//
// State: current (null at the end), previous (the node the walk came from on
// its last step forward; the root at a proper end) and root.
#include "rt/rtiteratorbase.h"

template <class T>
class rTNode;

template <class T>
struct rTStdTreeAdapter {
  static T* Parent(T* n) { return static_cast<rTNode<T>*>(n)->parent; }
  static T* Child(T* n) { return static_cast<rTNode<T>*>(n)->firstChild; }
  static T* Next(T* n) { return static_cast<rTNode<T>*>(n)->next; }
  static T* Prev(T* n) { return static_cast<rTNode<T>*>(n)->prev; }
};

template <class T, class Adapter>
class rTTreeIterator : public rTIteratorOps<rTTreeIterator<T, Adapter>, T> {
public:
  // Unattached: an empty walk.
  rTTreeIterator() = default;
  // The first node of the walk rooted at root (an empty walk for null).
  explicit rTTreeIterator(T* root) : current_(root), previous_(nullptr), root_(root) {}
  rTTreeIterator(T* current, T* previous, T* root) : current_(current), previous_(previous), root_(root) {}
  static rTTreeIterator Begin(T* root) { return rTTreeIterator(root); }
  // Begin stepped back once.
  static rTTreeIterator End(T* root) { return rTTreeIterator(nullptr, root, root); }

  T* Element() const { return current_; }
  bool IsSame(const rTTreeIterator& o) const { return current_ == o.current_; }
  bool Valid() const { return current_ || previous_; }
  bool AtEnd() const { return !current_; }
  int GetPos() const { return this->CountBack(); }

  void Increment() {
    if (!current_) {  // from the end the walk starts again at the root
      current_ = previous_;
      previous_ = nullptr;
      return;
    }
    // Coming up from a child, the children are done.
    bool fromChild = previous_ && Adapter::Parent(previous_) == current_;
    for (;;) {
      if (!fromChild) {
        if (T* child = Adapter::Child(current_)) {
          previous_ = current_;
          current_ = child;
          return;
        }
      }
      if (current_ == root_) {
        previous_ = current_;
        current_ = nullptr;
        return;
      }
      if (T* next = Adapter::Next(current_)) {
        previous_ = current_;
        current_ = next;
        return;
      }
      previous_ = current_;
      current_ = Adapter::Parent(current_);
      fromChild = true;
      if (!current_) {  // the adapter cut the way up: the walk is over
        previous_ = root_;
        return;
      }
    }
  }

  // The exact inverse of Increment.
  void Decrement() {
    if (!current_) {
      if (root_) current_ = LastBelow(root_);
    } else if (current_ == root_) {
      current_ = nullptr;
      previous_ = root_;
      return;
    } else if (T* sibling = Adapter::Prev(current_)) {
      current_ = LastBelow(sibling);
    } else {
      current_ = Adapter::Parent(current_);
      if (!current_) {
        previous_ = root_;
        return;
      }
    }
    previous_ = nullptr;
  }

  T* GetCurrent() const { return current_; }
  T* GetPrevious() const { return previous_; }
  T* GetRoot() const { return root_; }

private:
  // The last node of the walk below n: the last child, again and again.
  static T* LastBelow(T* n) {
    while (T* child = Adapter::Child(n)) {
      while (T* next = Adapter::Next(child)) child = next;
      n = child;
    }
    return n;
  }

  T* current_ = nullptr;
  T* previous_ = nullptr;
  T* root_ = nullptr;
};
