// The result-document model: an ordered tree of objects, arrays and scalars.
// Object members keep insertion order and "Legacy Message" may repeat;
// scalars carry a format flag that only the text listing reads; misuse never
// throws (it prints a short message and yields a default, or converts).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/containers/LinkedList.h"

namespace json {

template <typename T>
class TrivialType_T;
class Object;
class Array;
class Null;

typedef TrivialType_T<long> Number;
typedef TrivialType_T<unsigned long long> UnsignedNumber;
typedef TrivialType_T<bool> Boolean;
typedef TrivialType_T<std::string> String;

class Visitor {
public:
    virtual ~Visitor() {}
    virtual void visit(Array& array) = 0;
    virtual void visit(Object& object) = 0;
    virtual void visit(Number& number) = 0;
    virtual void visit(UnsignedNumber& number) = 0;
    virtual void visit(String& string) = 0;
    virtual void visit(Boolean& boolean) = 0;
    virtual void visit(Null& null) = 0;
};

class ConstVisitor {
public:
    virtual ~ConstVisitor() {}
    virtual void visit(const Array& array) = 0;
    virtual void visit(const Object& object) = 0;
    virtual void visit(const Number& number) = 0;
    virtual void visit(const UnsignedNumber& number) = 0;
    virtual void visit(const String& string) = 0;
    virtual void visit(const Boolean& boolean) = 0;
    virtual void visit(const Null& null) = 0;
};

// A scalar with its display format (see the listing writer).
template <typename T>
class TrivialType_T {
public:
    TrivialType_T(const T& value = T()) : m_value(value), m_format(0) {}
    TrivialType_T(T&& value) : m_value(static_cast<T&&>(value)), m_format(0) {}
    TrivialType_T(const T& value, int format) : m_value(value), m_format(format) {}
    TrivialType_T(T&& value, int format) : m_value(static_cast<T&&>(value)), m_format(format) {}

    operator T&() { return m_value; }
    operator const T&() const { return m_value; }
    T& value() { return m_value; }
    const T& value() const { return m_value; }
    int getFormat() const { return m_format; }

    bool operator==(const TrivialType_T& other) const { return m_value == other.m_value; }
    bool operator!=(const TrivialType_T& other) const { return !(*this == other); }

private:
    T m_value;
    int m_format;
};

class Null {
public:
    bool operator==(const Null&) const { return true; }
    bool operator!=(const Null&) const { return false; }
};

// The values of an object or an array in their order, each in a heap cell
// of its own: a reference to a value stays valid while the container grows
// (documents are filled through references to their sections), and a
// position is found by index. Iterators read the shared default value at
// the end instead of failing, and never step past the end.
template <typename T>
class ValueList {
public:
    template <typename V, typename Slots>
    class basic_iterator {
    public:
        basic_iterator() : m_slots(nullptr), m_index(0) {}
        basic_iterator(Slots* slots, size_t index) : m_slots(slots), m_index(index) {}
        template <typename W, typename S>
        basic_iterator(const basic_iterator<W, S>& other) : m_slots(other.m_slots), m_index(other.m_index) {}

        bool atEnd() const { return m_slots == nullptr || m_index >= m_slots->size(); }
        V& operator*() const { return atEnd() ? sharedDefault() : *(*m_slots)[m_index]; }
        V* operator->() const { return &**this; }
        basic_iterator& operator++() {
            if (!atEnd()) ++m_index;
            return *this;
        }
        basic_iterator operator++(int) {
            basic_iterator before = *this;
            ++*this;
            return before;
        }
        void advance(int n) {
            for (int i = 0; i < n && !atEnd(); ++i) ++m_index;
        }
        bool operator==(const basic_iterator& other) const {
            return m_index == other.m_index && m_slots == other.m_slots;
        }
        bool operator!=(const basic_iterator& other) const { return !(*this == other); }
        size_t index() const { return m_index; }

    private:
        template <typename W, typename S>
        friend class basic_iterator;
        Slots* m_slots;
        size_t m_index;
    };
    typedef basic_iterator<T, std::vector<T*>> iterator;
    typedef basic_iterator<const T, const std::vector<T*>> const_iterator;

    ValueList() {}
    ValueList(const ValueList& other) { copyFrom(other); }
    ValueList(ValueList&& other) noexcept : m_slots(static_cast<std::vector<T*>&&>(other.m_slots)) {}
    ~ValueList() { clear(); }
    ValueList& operator=(const ValueList& other) {
        if (this != &other) {
            ValueList copy(other);  // first: the source may live inside this list
            swap(copy);
        }
        return *this;
    }
    ValueList& operator=(ValueList&& other) noexcept {
        if (this != &other) {
            ValueList taken(static_cast<ValueList&&>(other));
            swap(taken);
        }
        return *this;
    }
    void swap(ValueList& other) noexcept { m_slots.swap(other.m_slots); }

    iterator begin() { return iterator(&m_slots, 0); }
    iterator end() { return iterator(&m_slots, m_slots.size()); }
    const_iterator begin() const { return const_iterator(&m_slots, 0); }
    const_iterator end() const { return const_iterator(&m_slots, m_slots.size()); }
    size_t size() const { return m_slots.size(); }
    bool empty() const { return m_slots.empty(); }
    iterator position(size_t index) { return iterator(&m_slots, index); }
    T& at(size_t index) { return *m_slots[index]; }
    const T& at(size_t index) const { return *m_slots[index]; }

    void clear() {
        std::vector<T*> slots;
        slots.swap(m_slots);  // first: a value's destructor may reach this list
        for (T* value : slots) delete value;
    }
    // Adds the value at the index (0..size) and returns it.
    template <typename A>
    T& emplace(size_t index, A&& value) {
        // Room for a few values at once: most objects and arrays get several.
        if (m_slots.capacity() == 0) m_slots.reserve(kFirstRoom);
        T* cell = new T(static_cast<A&&>(value));
        try {
            m_slots.insert(m_slots.begin() + static_cast<std::ptrdiff_t>(index), cell);
        } catch (...) {
            delete cell;
            throw;
        }
        return *cell;
    }
    template <typename A>
    T& emplaceBack(A&& value) { return emplace(m_slots.size(), static_cast<A&&>(value)); }

private:
    static const size_t kFirstRoom = 8;
    static T& sharedDefault() {
        static T value{};
        return value;
    }
    void copyFrom(const ValueList& other) {
        m_slots.reserve(other.m_slots.size());
        for (const T* value : other.m_slots) emplaceBack(*value);
    }

    std::vector<T*> m_slots;
};

// Holds exactly one value of any kind; copies are deep, moves take the value
// and leave null behind. Scalars live inside the element; an object or an
// array in a heap cell of its own.
class UnknownElement {
public:
    UnknownElement() noexcept : m_object(nullptr), m_kind(kNull) {}
    UnknownElement(const UnknownElement& other);
    UnknownElement(UnknownElement&& other) noexcept;
    UnknownElement(const Object& object);
    UnknownElement(Object&& object);
    UnknownElement(const Array& array);
    UnknownElement(Array&& array);
    UnknownElement(const Number& number);
    UnknownElement(const UnsignedNumber& number);
    UnknownElement(const Boolean& boolean);
    UnknownElement(const String& string);
    UnknownElement(String&& string);
    UnknownElement(const Null& null);
    ~UnknownElement();

    UnknownElement& operator=(const UnknownElement& other);
    UnknownElement& operator=(UnknownElement&& other);

    // Converting casts: a value of another kind is replaced by a default of
    // the requested kind (this is how documents grow).
    operator Object&();
    operator Array&();
    operator Number&();
    operator UnsignedNumber&();
    operator Boolean&();
    operator String&();
    operator Null&();

    // Read-only casts: a value of another kind prints "\nBad Cast" and
    // yields a shared default.
    operator const Object&() const;
    operator const Array&() const;
    operator const Number&() const;
    operator const UnsignedNumber&() const;
    operator const Boolean&() const;
    operator const String&() const;
    operator const Null&() const;

    UnknownElement& operator[](const std::string& name);
    const UnknownElement& operator[](const std::string& name) const;
    UnknownElement& operator[](size_t index);
    const UnknownElement& operator[](size_t index) const;
    UnknownElement& operator[](int index) { return (*this)[static_cast<size_t>(index)]; }
    const UnknownElement& operator[](int index) const { return (*this)[static_cast<size_t>(index)]; }
    UnknownElement& operator[](const char* name);
    const UnknownElement& operator[](const char* name) const { return (*this)[std::string(name)]; }

    void accept(ConstVisitor& visitor) const;
    void accept(Visitor& visitor);

    bool operator==(const UnknownElement& other) const;
    bool operator!=(const UnknownElement& other) const { return !(*this == other); }

    // Kind tests without side effects.
    bool isObject() const { return m_kind == kObject; }
    bool isArray() const { return m_kind == kArray; }
    bool isString() const { return m_kind == kString; }
    bool isNumber() const { return m_kind == kNumber; }

    class CastVisitor;
    class ConstCastVisitor;
    template <typename X>
    class CastVisitor_T;
    template <typename X>
    class ConstCastVisitor_T;
    class const_toStringVisitor;
    class toStringVisitor;

private:
    enum Kind : unsigned char { kNull, kObject, kArray, kNumber, kUnsignedNumber, kBoolean, kString };

    template <typename X>
    struct KindOf;
    template <typename X>
    X& convertTo();
    template <typename X>
    const X& castTo() const;
    template <typename X>
    X* slot();
    void destroy() noexcept;
    void take(UnknownElement& other) noexcept;

    union {
        Object* m_object;
        Array* m_array;
        Number m_number;
        UnsignedNumber m_unsignedNumber;
        Boolean m_boolean;
        String m_string;
    };
    Kind m_kind;
};

class Object {
public:
    struct Member {
        Member(std::string nameIn = std::string(), UnknownElement elementIn = UnknownElement())
            : name(static_cast<std::string&&>(nameIn)), element(static_cast<UnknownElement&&>(elementIn)) {}
        bool operator==(const Member& other) const { return name == other.name && element == other.element; }
        bool operator!=(const Member& other) const { return !(*this == other); }

        std::string name;
        UnknownElement element;
    };

    typedef ValueList<Member> Members;
    typedef Members::iterator iterator;
    typedef Members::const_iterator const_iterator;

    Object() {}
    Object(const Object& other) : m_members(other.m_members) {}
    Object(Object&& other) noexcept : m_members(static_cast<Members&&>(other.m_members)) {}
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;

    iterator begin() { return m_members.begin(); }
    iterator end() { return m_members.end(); }
    const_iterator begin() const { return m_members.begin(); }
    const_iterator end() const { return m_members.end(); }
    size_t size() const { return m_members.size(); }
    bool empty() const { return m_members.empty(); }

    iterator find(const std::string& name);
    const_iterator find(const std::string& name) const;

    // Adds the member after the position (at the end for end() or an unset
    // position) and returns its position; a second member of a name other
    // than "Legacy Message" is refused with a message, giving the first.
    iterator insert(const Member& member, iterator position);
    iterator insert(Member&& member, iterator position);
    iterator insert(const Member& member) { return insert(member, end()); }
    iterator insert(Member&& member) { return insert(static_cast<Member&&>(member), end()); }
    void merge(const Object& other);
    void merge(Object&& other);

    UnknownElement& operator[](const std::string& name);
    UnknownElement& operator[](const char* name);
    const UnknownElement& operator[](const std::string& name) const;

    void clear() { m_members.clear(); }

    bool operator==(const Object&) const { return true; }
    bool operator!=(const Object&) const { return false; }

private:
    template <typename M>
    iterator add(M&& member, iterator position);
    iterator findText(const char* name, size_t length);

    Members m_members;
};

class Array {
public:
    typedef ValueList<UnknownElement> Elements;
    typedef Elements::iterator iterator;
    typedef Elements::const_iterator const_iterator;

    Array() {}
    Array(const Array& other) : m_elements(other.m_elements) {}
    Array(Array&& other) noexcept : m_elements(static_cast<Elements&&>(other.m_elements)) {}
    Array& operator=(const Array& other);
    Array& operator=(Array&& other) noexcept;

    iterator begin() { return m_elements.begin(); }
    iterator end() { return m_elements.end(); }
    const_iterator begin() const { return m_elements.begin(); }
    const_iterator end() const { return m_elements.end(); }
    size_t size() const { return m_elements.size(); }
    bool empty() const { return m_elements.empty(); }
    void clear() { m_elements.clear(); }

    void pushBack(const UnknownElement& element) { m_elements.emplaceBack(element); }
    void pushBack(UnknownElement&& element) { m_elements.emplaceBack(static_cast<UnknownElement&&>(element)); }
    // Adds the element after the position (at the end for end() or an unset
    // position) and returns its position.
    iterator insert(const UnknownElement& element, iterator position);
    void resize(size_t index);

    UnknownElement& operator[](size_t index);
    const UnknownElement& operator[](size_t index) const;

    bool operator==(const Array&) const { return true; }
    bool operator!=(const Array&) const { return false; }

private:
    Elements m_elements;
};

// ---- visitor helpers (exposed for the writers and tests) ----

class UnknownElement::CastVisitor : public Visitor {
public:
    void visit(Array&) override {}
    void visit(Object&) override {}
    void visit(Number&) override {}
    void visit(UnsignedNumber&) override {}
    void visit(String&) override {}
    void visit(Boolean&) override {}
    void visit(Null&) override {}
};

class UnknownElement::ConstCastVisitor : public ConstVisitor {
public:
    void visit(const Array&) override {}
    void visit(const Object&) override {}
    void visit(const Number&) override {}
    void visit(const UnsignedNumber&) override {}
    void visit(const String&) override {}
    void visit(const Boolean&) override {}
    void visit(const Null&) override {}
};

template <typename X>
class UnknownElement::CastVisitor_T : public UnknownElement::CastVisitor {
public:
    using CastVisitor::visit;
    void visit(X& x) override { m_value = &x; }
    X* m_value = nullptr;
};

template <typename X>
class UnknownElement::ConstCastVisitor_T : public UnknownElement::ConstCastVisitor {
public:
    using ConstCastVisitor::visit;
    void visit(const X& x) override { m_value = &x; }
    const X* m_value = nullptr;
};

// The text and alignment of a value shown as one table cell.
class UnknownElement::const_toStringVisitor : public ConstVisitor {
public:
    enum { ALIGN_LEFT = 1, ALIGN_RIGHT = 2 };
    void visit(const Array& array) override;
    void visit(const Object& object) override;
    void visit(const Number& number) override;
    void visit(const UnsignedNumber& number) override;
    void visit(const String& string) override;
    void visit(const Boolean& boolean) override;
    void visit(const Null& null) override;

    std::string m_text;
    int m_alignment = 0;
};

class UnknownElement::toStringVisitor : public Visitor {
public:
    void visit(Array& array) override { m_inner.visit(array); sync(); }
    void visit(Object& object) override { m_inner.visit(object); sync(); }
    void visit(Number& number) override { m_inner.visit(number); sync(); }
    void visit(UnsignedNumber& number) override { m_inner.visit(number); sync(); }
    void visit(String& string) override { m_inner.visit(string); sync(); }
    void visit(Boolean& boolean) override { m_inner.visit(boolean); sync(); }
    void visit(Null& null) override { m_inner.visit(null); sync(); }

    std::string m_text;
    int m_alignment = 0;

private:
    void sync() {
        m_text = m_inner.m_text;
        m_alignment = m_inner.m_alignment;
    }
    const_toStringVisitor m_inner;
};

}  // namespace json
