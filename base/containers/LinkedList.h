// The program's doubly linked list with a head and a tail sentinel.
// Elements are held by value and walked front to back; reading past the end
// appends default elements instead of failing, and the end iterator yields a
// shared default value. Lists of pointers never delete what they designate.
#pragma once

template <typename T>
class LinkedList {
public:
    struct Node {
        Node* next;
        Node* prev;
        T value;
        Node() : next(nullptr), prev(nullptr), value() {}
        explicit Node(const T& v) : next(nullptr), prev(nullptr), value(v) {}
    };

    class iterator {
    public:
        iterator() : node(nullptr) {}
        explicit iterator(Node* n) : node(n) {}

        bool atEnd() const { return node == nullptr || node->next == nullptr; }
        T& operator*() const {
            if (atEnd()) return sharedDefault();
            return node->value;
        }
        T* operator->() const { return &**this; }
        iterator& operator++() {
            if (!atEnd()) node = node->next;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        void advance(int n) {
            for (int i = 0; i < n && !atEnd(); ++i) node = node->next;
        }
        bool operator==(const iterator& other) const { return node == other.node; }
        bool operator!=(const iterator& other) const { return node != other.node; }

        Node* node;
    };

    class const_iterator {
    public:
        const_iterator() : node(nullptr) {}
        explicit const_iterator(const Node* n) : node(n) {}
        const_iterator(const iterator& it) : node(it.node) {}

        bool atEnd() const { return node == nullptr || node->next == nullptr; }
        const T& operator*() const {
            if (atEnd()) return sharedDefault();
            return node->value;
        }
        const T* operator->() const { return &**this; }
        const_iterator& operator++() {
            if (!atEnd()) node = node->next;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        void advance(int n) {
            for (int i = 0; i < n && !atEnd(); ++i) node = node->next;
        }
        bool operator==(const const_iterator& other) const { return node == other.node; }
        bool operator!=(const const_iterator& other) const { return node != other.node; }

        const Node* node;
    };

    LinkedList() : found(0), count_(0), head_(new Node()), tail_(new Node()) {
        head_->next = tail_;
        tail_->prev = head_;
    }

    LinkedList(const LinkedList& other) : LinkedList() { *this = other; }

    ~LinkedList() {
        clear();
        delete head_;
        delete tail_;
    }

    LinkedList& operator=(const LinkedList& other) {
        if (this == &other) return *this;
        clear();
        for (const Node* n = other.head_->next; n != other.tail_; n = n->next) pushBack(n->value);
        return *this;
    }

    void clear() {
        while (!empty()) unlink(head_->next);
    }

    void pushBack(const T& value) { linkAfter(tail_->prev, value); }
    void pushFront(const T& value) { linkAfter(head_, value); }
    void add(const T& value) { pushBack(value); }

    // Links a copy after the position's node (at the tail: appends; at the
    // head: prepends) and returns the position of the first element equal
    // to the value, as a search finds it (sets found).
    iterator insert(const T& value, iterator position) {
        if (position.node == nullptr || position.node == tail_) {
            pushBack(value);
        } else {
            linkAfter(position.node, value);
        }
        return find(value);
    }

    int size() const { return count_; }
    bool empty() const { return head_->next == tail_; }

    iterator begin() { return iterator(head_->next); }
    iterator end() { return iterator(tail_); }
    iterator head() { return iterator(head_); }
    const_iterator begin() const { return const_iterator(head_->next); }
    const_iterator end() const { return const_iterator(tail_); }

    // A reference to the element at the index (from 0); default elements are
    // appended first when the index is at or past the end. A negative index
    // yields the shared default value.
    T& get(int index) {
        if (index < 0) return sharedDefault();
        if (index >= count_) resize(index);
        iterator it = head();
        it.advance(index + 1);
        return *it;
    }
    T& getAt(int index) { return get(index); }

    // Appends default elements until one exists at the index.
    void resize(int index) {
        while (count_ <= index) pushBack(T());
    }

    iterator find(const T& value) {
        for (Node* n = head_->next; n != tail_; n = n->next) {
            if (n->value == value) {
                found = 1;
                return iterator(n);
            }
        }
        found = 0;
        return end();
    }

    // Removes the first element equal to the value; nothing when none is.
    void erase(const T& value) {
        iterator it = find(value);
        if (found) unlink(it.node);
    }

    // Only called on a non-empty list; an empty one yields a default value.
    T popFront() {
        if (empty()) return T();
        T value = head_->next->value;
        unlink(head_->next);
        return value;
    }

    // Result of the last search (find or erase): 1 when an element matched.
    unsigned char found;

private:
    static T& sharedDefault() {
        static T value{};
        return value;
    }

    void linkAfter(Node* where, const T& value) {
        Node* node = new Node(value);
        node->prev = where;
        node->next = where->next;
        where->next->prev = node;
        where->next = node;
        ++count_;
    }

    void unlink(Node* node) {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        delete node;
        --count_;
    }

    int count_;
    Node* head_;
    Node* tail_;
};
