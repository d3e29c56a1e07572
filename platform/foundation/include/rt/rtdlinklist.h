#pragma once
// The intrusive doubly linked list: elements derive from rDLinkNode and carry
// their own links, so adding, moving and removing allocates nothing and needs
// no search. rTDLinkList<T> keeps head, tail and count, which users read
// directly and walk through the elements' `next` (or Next()).
//
// An element does not know which list holds it. Deleting an element closes
// the gap between its neighbours but leaves every list's head, tail and count
// alone, so an element is taken out with Remove before it is deleted, unless
// the whole list is being emptied by DeleteAll. The list does not own its
// elements except through DeleteAll; destroying the list leaves them alive.

class rDLinkNode {
public:
  rDLinkNode() = default;
  // A copy is a new element: it is in no list.
  rDLinkNode(const rDLinkNode&) {}
  rDLinkNode& operator=(const rDLinkNode&) { return *this; }
  virtual ~rDLinkNode() {
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    prev = next = nullptr;
  }

  rDLinkNode* prev = nullptr;  // null at the head
  rDLinkNode* next = nullptr;  // null at the tail
};

template <class T>
class rTDLinkList {
public:
  rTDLinkList() = default;
  // A copy starts empty: elements belong to one list at a time.
  rTDLinkList(const rTDLinkList&) : rTDLinkList() {}
  // Assignment keeps the list's own elements, for the same reason.
  rTDLinkList& operator=(const rTDLinkList&) { return *this; }
  // Only forgets the elements; they survive.
  ~rTDLinkList() {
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
    ++count;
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
    ++count;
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
      ++count;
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
    ++count;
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
  // Takes node, an element of this list, out of it.
  void Remove(T* node) {
    rDLinkNode* n = node;
    if (n->prev)
      n->prev->next = n->next;
    else
      head = Next(node);
    if (n->next)
      n->next->prev = n->prev;
    else
      tail = Prev(node);
    n->prev = n->next = nullptr;
    --count;
  }
  // Deletes every element through its virtual destructor.
  void DeleteAll() {
    for (T* e = head; e;) {
      T* next = Next(e);
      delete e;
      e = next;
    }
    head = tail = nullptr;
    count = 0;
  }

  T* head = nullptr;
  T* tail = nullptr;
  int count = 0;

private:
  static rDLinkNode* Link(T* e) { return e; }
};
