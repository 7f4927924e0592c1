// The result-document model: an ordered tree of objects, arrays and scalars.
// Object members keep insertion order and "Legacy Message" may repeat;
// scalars carry a format flag that only the text listing reads; misuse never
// throws (it prints a short message and yields a default, or converts).
#pragma once

#include <string>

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
    TrivialType_T(const T& value, int format) : m_value(value), m_format(format) {}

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

// Holds exactly one value of any kind; copies are deep.
class UnknownElement {
public:
    UnknownElement();
    UnknownElement(const UnknownElement& other);
    UnknownElement(const Object& object);
    UnknownElement(const Array& array);
    UnknownElement(const Number& number);
    UnknownElement(const UnsignedNumber& number);
    UnknownElement(const Boolean& boolean);
    UnknownElement(const String& string);
    UnknownElement(const Null& null);
    ~UnknownElement();

    UnknownElement& operator=(const UnknownElement& other);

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
    UnknownElement& operator[](const char* name) { return (*this)[std::string(name)]; }
    const UnknownElement& operator[](const char* name) const { return (*this)[std::string(name)]; }

    void accept(ConstVisitor& visitor) const;
    void accept(Visitor& visitor);

    bool operator==(const UnknownElement& other) const;
    bool operator!=(const UnknownElement& other) const { return !(*this == other); }

    // Kind tests without side effects.
    bool isObject() const;
    bool isArray() const;

    class Imp;
    template <typename X>
    class Imp_T;
    class CastVisitor;
    class ConstCastVisitor;
    template <typename X>
    class CastVisitor_T;
    template <typename X>
    class ConstCastVisitor_T;
    class const_toStringVisitor;
    class toStringVisitor;

private:
    template <typename X>
    X& convertTo();
    template <typename X>
    const X& castTo() const;

    Imp* m_imp;
};

class Object {
public:
    struct Member {
        Member(const std::string& nameIn = std::string(), const UnknownElement& elementIn = UnknownElement())
            : name(nameIn), element(elementIn) {}
        bool operator==(const Member& other) const { return name == other.name && element == other.element; }
        bool operator!=(const Member& other) const { return !(*this == other); }

        std::string name;
        UnknownElement element;
    };

    typedef LinkedList<Member> Members;
    typedef Members::iterator iterator;
    typedef Members::const_iterator const_iterator;

    Object() {}
    Object(const Object& other) : m_members(other.m_members) {}
    Object& operator=(const Object& other);

    iterator begin() { return m_members.begin(); }
    iterator end() { return m_members.end(); }
    const_iterator begin() const { return m_members.begin(); }
    const_iterator end() const { return m_members.end(); }
    size_t size() const { return static_cast<size_t>(m_members.size()); }
    bool empty() const { return m_members.empty(); }

    iterator find(const std::string& name);
    const_iterator find(const std::string& name) const;

    iterator insert(const Member& member, iterator position);
    iterator insert(const Member& member) { return insert(member, end()); }
    void merge(const Object& other);

    UnknownElement& operator[](const std::string& name);
    const UnknownElement& operator[](const std::string& name) const;

    void clear() { m_members.clear(); }

    bool operator==(const Object&) const { return true; }
    bool operator!=(const Object&) const { return false; }

private:
    Members m_members;
};

class Array {
public:
    typedef LinkedList<UnknownElement> Elements;
    typedef Elements::iterator iterator;
    typedef Elements::const_iterator const_iterator;

    Array() {}
    Array(const Array& other) : m_elements(other.m_elements) {}
    Array& operator=(const Array& other);

    iterator begin() { return m_elements.begin(); }
    iterator end() { return m_elements.end(); }
    const_iterator begin() const { return m_elements.begin(); }
    const_iterator end() const { return m_elements.end(); }
    size_t size() const { return static_cast<size_t>(m_elements.size()); }
    bool empty() const { return m_elements.empty(); }
    void clear() { m_elements.clear(); }

    void pushBack(const UnknownElement& element) { m_elements.pushBack(element); }
    iterator insert(const UnknownElement& element, iterator position);
    void resize(size_t index);

    UnknownElement& operator[](size_t index);
    const UnknownElement& operator[](size_t index) const;

    bool operator==(const Array&) const { return true; }
    bool operator!=(const Array&) const { return false; }

private:
    Elements m_elements;
};

// ---- implementation classes (exposed for the writers and tests) ----

class UnknownElement::Imp {
public:
    virtual ~Imp() {}
    virtual Imp* clone() const = 0;
    virtual bool compare(const Imp& other) const = 0;
    virtual void accept(ConstVisitor& visitor) const = 0;
    virtual void accept(Visitor& visitor) = 0;
};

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
