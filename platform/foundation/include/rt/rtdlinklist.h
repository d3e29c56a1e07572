#pragma once
// The intrusive doubly linked list: elements derive from rDLinkNode and carry
// their own links, so adding, moving and removing allocates nothing and needs
// no search. rTDLinkList<T> keeps head, tail and count, which users read
// directly and walk through the elements' `next` (or Next()).
//
// An element remembers the list that holds it. Deleting an element that is
// still in a list takes it out properly (neighbours, head, tail and count),
// so a list never keeps a dangling head or tail. The list does not own its
// elements except through DeleteAll; destroying the list leaves them alive
// (still linked to each other, but no longer in any list).

class rDLinkNode;

// What an element needs of the list that holds it. Not part of the public
// interface of the list.
class rDLinkOwner {
protected:
  ~rDLinkOwner() = default;

private:
  friend class rDLinkNode;
  virtual void Unlink(rDLinkNode* node) = 0;
};

class rDLinkNode {
public:
  rDLinkNode() = default;
  // A copy is a new element: it is in no list.
  rDLinkNode(const rDLinkNode&) {}
  rDLinkNode& operator=(const rDLinkNode&) { return *this; }
  virtual ~rDLinkNode() {
    if (list) {
      list->Unlink(this);
    } else {  // loose elements still close the gap they leave
      if (prev) prev->next = next;
      if (next) next->prev = prev;
    }
    prev = next = nullptr;
  }

  rDLinkNode* prev = nullptr;  // null at the head
  rDLinkNode* next = nullptr;  // null at the tail
  rDLinkOwner* list = nullptr; // the list holding the element, null when none
};

template <class T>
class rTDLinkList : private rDLinkOwner {
public:
  rTDLinkList() = default;
  // A copy starts empty: elements belong to one list at a time.
  rTDLinkList(const rTDLinkList&) : rTDLinkList() {}
  // Assignment keeps the list's own elements, for the same reason.
  rTDLinkList& operator=(const rTDLinkList&) { return *this; }
  // Only forgets the elements; they survive.
  virtual ~rTDLinkList() {
    for (rDLinkNode* e = head; e; e = e->next) e->list = nullptr;
    head = tail = nullptr;
    count = 0;
  }

  static T* Next(const T* e) { return static_cast<T*>(e->next); }
  static T* Prev(const T* e) { return static_cast<T*>(e->prev); }

  void AddTail(T* node) {
    rDLinkNode* n = node;
    n->next = nullptr;
    n->prev = tail;
    if (tail)
      Link(tail)->next = n;
    else
      head = node;
    tail = node;
    Adopt(n);
  }
  // Before position; a null position appends.
  void InsertBefore(T* position, T* node) {
    if (!position) return AddTail(node);
    rDLinkNode* p = position;
    rDLinkNode* n = node;
    n->next = p;
    n->prev = p->prev;
    if (p->prev)
      p->prev->next = n;
    else
      head = node;
    p->prev = n;
    Adopt(n);
  }
  // After position; a null position puts node at the head.
  void InsertAfter(T* position, T* node) {
    rDLinkNode* n = node;
    if (!position) {
      n->prev = nullptr;
      n->next = head;
      if (head)
        Link(head)->prev = n;
      else
        tail = node;
      head = node;
      Adopt(n);
      return;
    }
    rDLinkNode* p = position;
    n->prev = p;
    n->next = p->next;
    if (p->next)
      p->next->prev = n;
    else
      tail = node;
    p->next = n;
    Adopt(n);
  }
  // before(a, b) is true when a stays in front of b. node goes after every
  // element that stays in front of it.
  template <class Before>
  void InsertSorted(T* node, Before before) {
    T* e = head;
    while (e && before(e, node)) e = Next(e);
    InsertBefore(e, node);
  }
  // As above, starting the search at *hint (the last insertion point), then
  // *hint = node.
  template <class Before>
  void InsertSorted(T* node, Before before, T** hint) {
    T* at = hint ? *hint : nullptr;
    if (!at) {
      InsertSorted(node, before);
    } else if (before(at, node)) {
      while (at && before(at, node)) at = Next(at);
      InsertBefore(at, node);
    } else {
      while (at && !before(at, node)) at = Prev(at);
      InsertAfter(at, node);
    }
    if (hint) *hint = node;
  }
  // Whether node is an element of this list.
  bool Holds(const T* node) const { return node && static_cast<const rDLinkNode*>(node)->list == this; }
  // Takes node out of this list; nothing when node is not in it.
  void Remove(T* node) {
    if (Holds(node)) Unlink(node);
  }
  // Deletes every element through its virtual destructor.
  void DeleteAll() {
    // Each deleted element takes itself out, so the head moves on; this holds
    // even when an element's destructor deletes others of the list.
    while (head) delete head;
    head = tail = nullptr;
    count = 0;
  }

  T* head = nullptr;
  T* tail = nullptr;
  int count = 0;

private:
  static rDLinkNode* Link(T* e) { return e; }
  void Adopt(rDLinkNode* n) {
    n->list = this;
    ++count;
  }
  void Unlink(rDLinkNode* n) override {
    if (n->prev)
      n->prev->next = n->next;
    else
      head = n->next ? static_cast<T*>(n->next) : nullptr;
    if (n->next)
      n->next->prev = n->prev;
    else
      tail = n->prev ? static_cast<T*>(n->prev) : nullptr;
    n->prev = n->next = nullptr;
    n->list = nullptr;
    --count;
  }
};
