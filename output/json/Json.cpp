/*
 * Implements a JSON value tree in which an UnknownElement holds one value of a changing kind, and
 * Object and Array hold further elements in order. Access through a non-const element reshapes the
 * tree: it converts the element to the requested kind and adds missing members or array places.
 * Access through a const element changes nothing; a mismatch is reported on standard output and
 * answered with a substitute value. Visitors reach the held value through accept, and
 * const_toStringVisitor turns it into the text and alignment of a table cell.
 */
#include "output/json/Json.h"

#include "output/Output.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace json {

namespace {

// Model misuse is reported straight to standard output, outside the
// output sink, and processing goes on.
void reportMisuse(const char* message) {
    writeStandardOutput(message);
    writeStandardOutput("\n", 1);
}

const char kLegacyMessage[] = "Legacy Message";
const size_t kLegacyMessageLength = sizeof kLegacyMessage - 1;

// Members with this name may occur several times in one Object, so add and operator[] skip the
// search for an existing one. Comparing the lengths first keeps memcmp within the name.
bool isLegacyMessage(const char* name, size_t length) {
    return length == kLegacyMessageLength && std::memcmp(name, kLegacyMessage, length) == 0;
}

// The only Null: it holds nothing, so every null element hands out this one.
Null& sharedNull() {
    static Null null;
    return null;
}

}  // namespace

// ---- UnknownElement ----

template <> struct UnknownElement::KindOf<Object> { static const Kind value = kObject; };
template <> struct UnknownElement::KindOf<Array> { static const Kind value = kArray; };
template <> struct UnknownElement::KindOf<Number> { static const Kind value = kNumber; };
template <> struct UnknownElement::KindOf<UnsignedNumber> { static const Kind value = kUnsignedNumber; };
template <> struct UnknownElement::KindOf<Boolean> { static const Kind value = kBoolean; };
template <> struct UnknownElement::KindOf<String> { static const Kind value = kString; };
template <> struct UnknownElement::KindOf<Null> { static const Kind value = kNull; };

// The value of kind X this element holds (it must hold one).
template <> Object* UnknownElement::slot<Object>() { return m_object; }
template <> Array* UnknownElement::slot<Array>() { return m_array; }
template <> Number* UnknownElement::slot<Number>() { return &m_number; }
template <> UnsignedNumber* UnknownElement::slot<UnsignedNumber>() { return &m_unsignedNumber; }
template <> Boolean* UnknownElement::slot<Boolean>() { return &m_boolean; }
template <> String* UnknownElement::slot<String>() { return &m_string; }
template <> Null* UnknownElement::slot<Null>() { return &sharedNull(); }

// Copies deeply: an object or array is cloned with everything below it, so two elements never
// share a subtree. The values held in place are built with placement new, because no live value
// exists there yet.
UnknownElement::UnknownElement(const UnknownElement& other) : m_kind(kNull) {
    switch (other.m_kind) {
        case kNull: break;
        case kObject: m_object = new Object(*other.m_object); break;
        case kArray: m_array = new Array(*other.m_array); break;
        case kNumber: new (&m_number) Number(other.m_number); break;
        case kUnsignedNumber: new (&m_unsignedNumber) UnsignedNumber(other.m_unsignedNumber); break;
        case kBoolean: new (&m_boolean) Boolean(other.m_boolean); break;
        case kString: new (&m_string) String(other.m_string); break;
    }
    m_kind = other.m_kind;
}

// The source is left as a null element, still valid to assign to or destroy.
UnknownElement::UnknownElement(UnknownElement&& other) noexcept : m_kind(kNull) { take(other); }

// Objects and arrays live on the heap and belong to this element alone; the other kinds are stored
// inside the element itself.
UnknownElement::UnknownElement(const Object& object) : m_object(new Object(object)), m_kind(kObject) {}
UnknownElement::UnknownElement(Object&& object) : m_object(new Object(std::move(object))), m_kind(kObject) {}
UnknownElement::UnknownElement(const Array& array) : m_array(new Array(array)), m_kind(kArray) {}
UnknownElement::UnknownElement(Array&& array) : m_array(new Array(std::move(array))), m_kind(kArray) {}
UnknownElement::UnknownElement(const Number& number) : m_number(number), m_kind(kNumber) {}
UnknownElement::UnknownElement(const UnsignedNumber& number) : m_unsignedNumber(number), m_kind(kUnsignedNumber) {}
UnknownElement::UnknownElement(const Boolean& boolean) : m_boolean(boolean), m_kind(kBoolean) {}
UnknownElement::UnknownElement(const String& string) : m_string(string), m_kind(kString) {}
UnknownElement::UnknownElement(String&& string) : m_string(std::move(string)), m_kind(kString) {}
UnknownElement::UnknownElement(const Null&) : m_object(nullptr), m_kind(kNull) {}

UnknownElement::~UnknownElement() { destroy(); }

// Leaves a null element behind, so a second call does nothing. take relies on that state, as it
// writes its new value without releasing an old one.
void UnknownElement::destroy() noexcept {
    const Kind kind = m_kind;
    m_kind = kNull;
    switch (kind) {
        case kObject: delete m_object; break;
        case kArray: delete m_array; break;
        case kString: m_string.~String(); break;
        default: break;  // the other scalars need no clean-up
    }
}

// Moves the other element's value into this null element; the other is null
// afterwards.
void UnknownElement::take(UnknownElement& other) noexcept {
    switch (other.m_kind) {
        case kNull: break;
        // Only the pointer changes hands. Setting other's kind to null at the end keeps its
        // destructor from deleting the same object.
        case kObject: m_object = other.m_object; break;
        case kArray: m_array = other.m_array; break;
        case kNumber: new (&m_number) Number(other.m_number); break;
        case kUnsignedNumber: new (&m_unsignedNumber) UnsignedNumber(other.m_unsignedNumber); break;
        case kBoolean: new (&m_boolean) Boolean(other.m_boolean); break;
        case kString:
            new (&m_string) String(std::move(other.m_string));
            // A moved-from String is still a live object. Once other counts as null, destroy would
            // no longer clean it up, so it has to end here.
            other.m_string.~String();
            break;
    }
    m_kind = other.m_kind;
    other.m_kind = kNull;
}

// All that can throw happens while copying, so a failed assignment leaves this element with its
// old value.
UnknownElement& UnknownElement::operator=(const UnknownElement& other) {
    if (this == &other) return *this;
    // Copy before letting go: the source may live inside our own subtree.
    UnknownElement copy(other);
    destroy();
    take(copy);
    return *this;
}

// Assigning an element's own descendant works: the descendant's value moves to taken, then destroy
// deletes the rest of the old tree, and the value moves in.
UnknownElement& UnknownElement::operator=(UnknownElement&& other) {
    if (this == &other) return *this;
    // Take the value before letting go of ours, which may hold the source.
    UnknownElement taken(std::move(other));
    destroy();
    take(taken);
    return *this;
}

template <typename X>
X& UnknownElement::convertTo() {
    if (m_kind != KindOf<X>::value) {
        // Built before destroy, so that a failing allocation leaves the old value in place.
        UnknownElement fresh{X()};
        destroy();
        take(fresh);
    }
    return *slot<X>();
}

template <typename X>
const X& UnknownElement::castTo() const {
    if (m_kind == KindOf<X>::value) return *const_cast<UnknownElement*>(this)->slot<X>();
    reportMisuse("\nBad Cast");
    static const X fallback{};
    return fallback;
}

// A non-const element picks these conversions even where the caller merely wants to read, and a
// different kind is then replaced without a message. Read through a const reference to keep the
// value.
UnknownElement::operator Object&() { return convertTo<Object>(); }
UnknownElement::operator Array&() { return convertTo<Array>(); }
UnknownElement::operator Number&() { return convertTo<Number>(); }
UnknownElement::operator UnsignedNumber&() { return convertTo<UnsignedNumber>(); }
UnknownElement::operator Boolean&() { return convertTo<Boolean>(); }
UnknownElement::operator String&() { return convertTo<String>(); }
UnknownElement::operator Null&() { return convertTo<Null>(); }

UnknownElement::operator const Object&() const { return castTo<Object>(); }
UnknownElement::operator const Array&() const { return castTo<Array>(); }
UnknownElement::operator const Number&() const { return castTo<Number>(); }
UnknownElement::operator const UnsignedNumber&() const { return castTo<UnsignedNumber>(); }
UnknownElement::operator const Boolean&() const { return castTo<Boolean>(); }
UnknownElement::operator const String&() const { return castTo<String>(); }
UnknownElement::operator const Null&() const { return castTo<Null>(); }

// Names can be chained: element["a"]["b"] turns element and its member "a" into objects as needed
// and adds what is missing.
UnknownElement& UnknownElement::operator[](const std::string& name) { return convertTo<Object>()[name]; }

UnknownElement& UnknownElement::operator[](const char* name) { return convertTo<Object>()[name]; }

// On an element that is no object this reports twice: first the bad cast, then the member not
// found in the empty fallback object.
const UnknownElement& UnknownElement::operator[](const std::string& name) const { return castTo<Object>()[name]; }

UnknownElement& UnknownElement::operator[](size_t index) { return convertTo<Array>()[index]; }

const UnknownElement& UnknownElement::operator[](size_t index) const { return castTo<Array>()[index]; }

// Picks the visit overload by kind, so a visitor needs no test of its own. The casts to const
// select the overloads for const values.
void UnknownElement::accept(ConstVisitor& visitor) const {
    switch (m_kind) {
        case kNull: visitor.visit(static_cast<const Null&>(sharedNull())); break;
        case kObject: visitor.visit(static_cast<const Object&>(*m_object)); break;
        case kArray: visitor.visit(static_cast<const Array&>(*m_array)); break;
        case kNumber: visitor.visit(m_number); break;
        case kUnsignedNumber: visitor.visit(m_unsignedNumber); break;
        case kBoolean: visitor.visit(m_boolean); break;
        case kString: visitor.visit(m_string); break;
    }
}

void UnknownElement::accept(Visitor& visitor) {
    switch (m_kind) {
        case kNull: visitor.visit(sharedNull()); break;
        case kObject: visitor.visit(*m_object); break;
        case kArray: visitor.visit(*m_array); break;
        case kNumber: visitor.visit(m_number); break;
        case kUnsignedNumber: visitor.visit(m_unsignedNumber); break;
        case kBoolean: visitor.visit(m_boolean); break;
        case kString: visitor.visit(m_string); break;
    }
}

bool UnknownElement::operator==(const UnknownElement& other) const {
    // Kinds are not converted for the comparison: a Number 1 and an UnsignedNumber 1 are unequal.
    if (m_kind != other.m_kind) return false;
    switch (m_kind) {
        case kNumber: return m_number == other.m_number;
        case kUnsignedNumber: return m_unsignedNumber == other.m_unsignedNumber;
        case kBoolean: return m_boolean == other.m_boolean;
        case kString: return m_string == other.m_string;
        default: return true;  // null, and objects and arrays are never compared member by member
    }
}

// ---- Object ----

Object& Object::operator=(const Object& other) {
    m_members = other.m_members;  // copies first: the source may be a member of this object
    return *this;
}

Object& Object::operator=(Object&& other) noexcept {
    m_members = std::move(other.m_members);
    return *this;
}

// Searches in order and returns the first match, or end(). Of several "Legacy Message" members it
// therefore finds the oldest.
Object::iterator Object::findText(const char* name, size_t length) {
    // Most lookups add a new name: members are told apart by length and
    // first character before their whole names are compared.
    const char first = length > 0 ? name[0] : '\0';
    for (size_t i = 0; i < m_members.size(); ++i) {
        const std::string& own = m_members.at(i).name;
        // The length test comes first, so memcmp stays within both names; for two empty names
        // neither the first character nor memcmp is used.
        if (own.size() == length && (length == 0 || (own[0] == first && std::memcmp(own.data(), name, length) == 0)))
            return m_members.position(i);
    }
    return end();
}

Object::iterator Object::find(const std::string& name) { return findText(name.data(), name.size()); }

Object::const_iterator Object::find(const std::string& name) const {
    return const_cast<Object*>(this)->findText(name.data(), name.size());
}

template <typename M>
Object::iterator Object::add(M&& member, iterator position) {
    if (!isLegacyMessage(member.name.data(), member.name.size())) {
        iterator existing = find(member.name);
        if (existing != end()) {
            reportMisuse("\nObject member already exists");
            return existing;
        }
    }
    // The new member goes behind the given position, not before it: position 2 puts it at index 3,
    // and an end position appends it.
    const size_t at = position.atEnd() ? m_members.size() : position.index() + 1;
    m_members.emplace(at, std::forward<M>(member));
    return m_members.position(at);
}

Object::iterator Object::insert(const Member& member, iterator position) { return add(member, position); }

Object::iterator Object::insert(Member&& member, iterator position) { return add(std::move(member), position); }

// On a name clash this object's own value stays, as insert refuses duplicates.
void Object::merge(const Object& other) {
    // Merging with itself goes through a copy, since the loop would otherwise walk the same list
    // that it is adding to.
    if (this == &other) {
        Object copy(other);
        merge(std::move(copy));
        return;
    }
    for (const_iterator it = other.begin(); it != other.end(); ++it) insert(*it);
}

void Object::merge(Object&& other) {
    if (this == &other) {
        Object copy(other);
        merge(std::move(copy));
        return;
    }
    for (iterator it = other.begin(); it != other.end(); ++it) insert(std::move(*it));
    // Clears other completely, including the members refused as duplicates, which are lost with
    // it.
    other.clear();
}

// Returns the existing member's element or appends a new member. With the name "Legacy Message"
// every call appends another one, so keep the reference instead of asking again.
UnknownElement& Object::operator[](const std::string& name) {
    if (!isLegacyMessage(name.data(), name.size())) {
        iterator it = findText(name.data(), name.size());
        if (it != end()) return it->element;
    }
    return m_members.emplaceBack(Member(name)).element;
}

// Searches with the raw characters and builds a std::string only when a member is added. The name
// must be NUL-terminated and not null.
UnknownElement& Object::operator[](const char* name) {
    const size_t length = std::strlen(name);
    if (!isLegacyMessage(name, length)) {
        iterator it = findText(name, length);
        if (it != end()) return it->element;
    }
    return m_members.emplaceBack(Member(std::string(name, length))).element;
}

// Adds nothing for an unknown name; all failed lookups return the same shared element.
const UnknownElement& Object::operator[](const std::string& name) const {
    const_iterator it = find(name);
    if (it != end()) return it->element;
    reportMisuse("\nObject member not found");
    static const UnknownElement missing;
    return missing;
}

// ---- Array ----

Array& Array::operator=(const Array& other) {
    m_elements = other.m_elements;  // copies first: the source may be an element of this array
    return *this;
}

Array& Array::operator=(Array&& other) noexcept {
    m_elements = std::move(other.m_elements);
    return *this;
}

Array::iterator Array::insert(const UnknownElement& element, iterator position) {
    // As in Object, the element goes behind the given position, or to the end for an end position.
    const size_t at = position.atEnd() ? m_elements.size() : position.index() + 1;
    m_elements.emplace(at, element);
    return m_elements.position(at);
}

// Takes the highest index needed, not a count: resize(3) on an empty array makes four elements. It
// never shrinks the array.
void Array::resize(size_t index) {
    while (size() <= index) m_elements.emplaceBack(UnknownElement());
}

// Indexing past the end grows the array: index 5 on two elements adds four, at indexes 2 to 5.
UnknownElement& Array::operator[](size_t index) {
    resize(index);
    return m_elements.at(index);
}

const UnknownElement& Array::operator[](size_t index) const {
    // Handled first, because size() - 1 below would wrap round for an empty array. Nothing is
    // reported in this case.
    if (empty()) {
        static const UnknownElement emptyValue;
        return emptyValue;
    }
    size_t target = index;
    if (index >= size()) {
        reportMisuse("\nArray out of bounds");
        // Reading past the end gives the last element: index 7 of three elements returns the one
        // at index 2.
        target = size() - 1;
    }
    return m_elements.at(target);
}

// ---- cell text ----

void UnknownElement::const_toStringVisitor::visit(const Array&) {
    // A nested array or object shows only as a placeholder; the visitor does not descend into it.
    m_text = "<Array>";
    m_alignment = ALIGN_LEFT;
}

void UnknownElement::const_toStringVisitor::visit(const Object&) {
    m_text = "<Object>";
    m_alignment = ALIGN_LEFT;
}

namespace {

// Hexadecimal digits in capitals, as "%X" writes them.
size_t upperHex(char* out, size_t size, unsigned value) {
    // std::to_chars writes lower-case digits with neither prefix nor NUL, so 171 arrives as "ab"
    // and leaves as "AB" with a length of 2.
    const std::to_chars_result end = std::to_chars(out, out + size, value, 16);
    for (char* c = out; c != end.ptr; ++c)
        if (*c >= 'a') *c = static_cast<char>(*c - 'a' + 'A');
    return static_cast<size_t>(end.ptr - out);
}

}  // namespace

void UnknownElement::const_toStringVisitor::visit(const Number& number) {
    long value = number.value();
    // Every negative value is shown as 255: -1 gives "0xFF" in format 1 and "255" otherwise.
    if (value < 0) value = 255;
    char buf[32];
    if (number.getFormat() == 1) {
        buf[0] = '0';
        buf[1] = 'x';
        // Only the low 32 bits are shown, at most eight digits. The extra 2 in the length below is
        // for "0x".
        const size_t n = upperHex(buf + 2, sizeof buf - 2, static_cast<unsigned>(static_cast<unsigned long>(value) & 0xFFFFFFFFu));
        m_text.assign(buf, n + 2);
    } else {
        const std::to_chars_result end = std::to_chars(buf, buf + sizeof buf, value);
        m_text.assign(buf, static_cast<size_t>(end.ptr - buf));
    }
    m_alignment = ALIGN_RIGHT;
}

void UnknownElement::const_toStringVisitor::visit(const UnsignedNumber& number) {
    char buf[32];
    const std::to_chars_result end =
        number.getFormat() == 2 ? std::to_chars(buf, buf + sizeof buf, static_cast<long long>(number.value()))
                                : std::to_chars(buf, buf + sizeof buf, number.value());
    m_text.assign(buf, static_cast<size_t>(end.ptr - buf));
    m_alignment = ALIGN_RIGHT;
}

void UnknownElement::const_toStringVisitor::visit(const String& string) {
    // Going through c_str() ends the text at its first NUL, even if the string holds more behind
    // it.
    m_text = string.value().c_str();
    m_alignment = ALIGN_LEFT;
}

void UnknownElement::const_toStringVisitor::visit(const Boolean& boolean) {
    m_text = boolean.value() ? "true" : "false";
    m_alignment = ALIGN_LEFT;
}

void UnknownElement::const_toStringVisitor::visit(const Null&) {
    m_text = "<Null>";
    m_alignment = ALIGN_LEFT;
}

}  // namespace json
