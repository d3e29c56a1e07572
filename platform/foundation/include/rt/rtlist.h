#pragma once
// rTList: a circular doubly linked list with a sentinel, whose nodes come from
// a record pool of its own (256 bytes of element payload per chunk), so
// adding and removing at the ends rarely reaches the general heap.
//
// Walk it from Sentinel()->next until the sentinel comes round again, or with
// range-for.
#include <new>
#include <type_traits>

#include "foundation/rrecchunk.h"

template <class T>
class rTList {
public:
  struct Link {
    Link* prev;
    Link* next;
  };
  // prev, next, value: the sentinel is a bare Link and holds no element.
  struct Node : Link {
    explicit Node(const T& v) : Link{nullptr, nullptr}, value(v) {}
    T value;
  };

  static_assert(alignof(Node) <= alignof(std::max_align_t), "pool records are aligned for max_align_t only");

  rTList() : pool_(new rRecChunk(sizeof(Node), int(256 / sizeof(T)))) {
    sentinel_ = new (pool_->AllocRecord()) Link{nullptr, nullptr};
    sentinel_->prev = sentinel_->next = sentinel_;
  }
  // The list owns its pool; copies would share it.
  rTList(const rTList&) = delete;
  rTList& operator=(const rTList&) = delete;
  ~rTList() {
    while (count_) RemoveTail();
    pool_->FreeRecord(sentinel_);
    delete pool_;
  }

  int Count() const { return count_; }
  void AddTail(const T& value) {
    Node* node = new (pool_->AllocRecord()) Node(value);
    node->prev = sentinel_->prev;
    node->next = sentinel_;
    sentinel_->prev->next = node;
    sentinel_->prev = node;
    ++count_;
  }
  // Both do nothing on an empty list.
  void RemoveHead() {
    if (count_) Free(sentinel_->next);
  }
  void RemoveTail() {
    if (count_) Free(sentinel_->prev);
  }

  // The first and last element (no check: test Count first).
  T& Head() { return static_cast<Node*>(sentinel_->next)->value; }
  T& Tail() { return static_cast<Node*>(sentinel_->prev)->value; }
  const Link* Sentinel() const { return sentinel_; }
  Link* Sentinel() { return sentinel_; }
  static T& ValueOf(Link* node) { return static_cast<Node*>(node)->value; }
  const rRecChunk& GetPool() const { return *pool_; }

  // Range-for over the values.
  template <class L, class V>
  class Walk {
    using N = std::conditional_t<std::is_const_v<V>, const Node, Node>;

  public:
    explicit Walk(L* at) : at_(at) {}
    V& operator*() const { return static_cast<N*>(at_)->value; }
    Walk& operator++() {
      at_ = at_->next;
      return *this;
    }
    bool operator==(const Walk& o) const { return at_ == o.at_; }

  private:
    L* at_;
  };
  Walk<Link, T> begin() { return Walk<Link, T>(sentinel_->next); }
  Walk<Link, T> end() { return Walk<Link, T>(sentinel_); }
  Walk<const Link, const T> begin() const { return Walk<const Link, const T>(sentinel_->next); }
  Walk<const Link, const T> end() const { return Walk<const Link, const T>(sentinel_); }

private:
  void Free(Link* link) {
    link->prev->next = link->next;
    link->next->prev = link->prev;
    Node* node = static_cast<Node*>(link);
    node->~Node();
    pool_->FreeRecord(node);
    --count_;
  }

  Link* sentinel_;
  int count_ = 0;
  rRecChunk* pool_;
};
