#include "output/json/Json.h"

#include <cstdio>

namespace json {

namespace {

// Model misuse is reported straight to standard output, outside the
// output sink, and processing goes on.
void reportMisuse(const char* message) {
    std::fputs(message, stdout);
    std::fputc('\n', stdout);
}

// Links a copy of the value into the list at the position (at the end for
// end() or an unset position) and returns the iterator the insert operations
// give. The copy is taken first: the value may belong to the list.
template <typename T>
typename LinkedList<T>::iterator linkCopy(LinkedList<T>& list, const T& value,
                                          typename LinkedList<T>::iterator position) {
    T copy(value);
    if (position == list.end() || position.node == nullptr) {
        list.pushBack(copy);
        return typename LinkedList<T>::iterator(list.end().node->prev);
    }
    list.insert(copy, position);
    typename LinkedList<T>::iterator next = position;
    ++next;
    return next;
}

}  // namespace

template <typename X>
class UnknownElement::Imp_T : public UnknownElement::Imp {
public:
    explicit Imp_T(const X& x) : m_x(x) {}
    Imp* clone() const override { return new Imp_T<X>(*this); }
    bool compare(const Imp& other) const override {
        ConstCastVisitor_T<X> caster;
        other.accept(caster);
        return caster.m_value != nullptr && m_x == *caster.m_value;
    }
    void accept(ConstVisitor& visitor) const override { visitor.visit(m_x); }
    void accept(Visitor& visitor) override { visitor.visit(m_x); }

private:
    X m_x;
};

// ---- UnknownElement ----

UnknownElement::UnknownElement() : m_imp(new Imp_T<Null>(Null())) {}
UnknownElement::UnknownElement(const UnknownElement& other) : m_imp(other.m_imp->clone()) {}
UnknownElement::UnknownElement(const Object& object) : m_imp(new Imp_T<Object>(object)) {}
UnknownElement::UnknownElement(const Array& array) : m_imp(new Imp_T<Array>(array)) {}
UnknownElement::UnknownElement(const Number& number) : m_imp(new Imp_T<Number>(number)) {}
UnknownElement::UnknownElement(const UnsignedNumber& number) : m_imp(new Imp_T<UnsignedNumber>(number)) {}
UnknownElement::UnknownElement(const Boolean& boolean) : m_imp(new Imp_T<Boolean>(boolean)) {}
UnknownElement::UnknownElement(const String& string) : m_imp(new Imp_T<String>(string)) {}
UnknownElement::UnknownElement(const Null& null) : m_imp(new Imp_T<Null>(null)) {}

UnknownElement::~UnknownElement() { delete m_imp; }

UnknownElement& UnknownElement::operator=(const UnknownElement& other) {
    // Clone before deleting: the source may live inside our own subtree.
    Imp* copy = other.m_imp->clone();
    delete m_imp;
    m_imp = copy;
    return *this;
}

template <typename X>
X& UnknownElement::convertTo() {
    CastVisitor_T<X> caster;
    m_imp->accept(caster);
    if (caster.m_value) return *caster.m_value;
    Imp* fresh = new Imp_T<X>(X());
    delete m_imp;
    m_imp = fresh;
    CastVisitor_T<X> again;
    m_imp->accept(again);
    return *again.m_value;
}

template <typename X>
const X& UnknownElement::castTo() const {
    ConstCastVisitor_T<X> caster;
    m_imp->accept(caster);
    if (caster.m_value) return *caster.m_value;
    reportMisuse("\nBad Cast");
    static const X fallback{};
    return fallback;
}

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

UnknownElement& UnknownElement::operator[](const std::string& name) {
    Object& object = convertTo<Object>();
    return object[name];
}

const UnknownElement& UnknownElement::operator[](const std::string& name) const {
    const Object& object = castTo<Object>();
    return object[name];
}

UnknownElement& UnknownElement::operator[](size_t index) {
    Array& array = convertTo<Array>();
    return array[index];
}

const UnknownElement& UnknownElement::operator[](size_t index) const {
    const Array& array = castTo<Array>();
    return array[index];
}

void UnknownElement::accept(ConstVisitor& visitor) const {
    const Imp* imp = m_imp;
    imp->accept(visitor);
}

void UnknownElement::accept(Visitor& visitor) { m_imp->accept(visitor); }

bool UnknownElement::operator==(const UnknownElement& other) const { return m_imp->compare(*other.m_imp); }

bool UnknownElement::isObject() const {
    ConstCastVisitor_T<Object> caster;
    accept(caster);
    return caster.m_value != nullptr;
}

bool UnknownElement::isArray() const {
    ConstCastVisitor_T<Array> caster;
    accept(caster);
    return caster.m_value != nullptr;
}

// ---- Object ----

namespace {
const char kLegacyMessage[] = "Legacy Message";
}

Object& Object::operator=(const Object& other) {
    if (this != &other) {
        // Copy first: the source may be a member of this object.
        Members copy(other.m_members);
        m_members = copy;
    }
    return *this;
}

Object::iterator Object::find(const std::string& name) {
    for (iterator it = begin(); it != end(); ++it)
        if (it->name == name) return it;
    return end();
}

Object::const_iterator Object::find(const std::string& name) const {
    for (const_iterator it = begin(); it != end(); ++it)
        if (it->name == name) return it;
    return end();
}

Object::iterator Object::insert(const Member& member, iterator position) {
    if (member.name != kLegacyMessage) {
        iterator existing = find(member.name);
        if (existing != end()) {
            reportMisuse("\nObject member already exists");
            return existing;
        }
    }
    return linkCopy(m_members, member, position);
}

void Object::merge(const Object& other) {
    if (this == &other) {
        Object copy(other);
        merge(copy);
        return;
    }
    for (const_iterator it = other.begin(); it != other.end(); ++it) insert(*it);
}

UnknownElement& Object::operator[](const std::string& name) {
    if (name != kLegacyMessage) {
        iterator it = find(name);
        if (it != end()) return it->element;
    }
    return insert(Member(name))->element;
}

const UnknownElement& Object::operator[](const std::string& name) const {
    const_iterator it = find(name);
    if (it != end()) return it->element;
    reportMisuse("\nObject member not found");
    static const UnknownElement missing;
    return missing;
}

// ---- Array ----

Array& Array::operator=(const Array& other) {
    if (this != &other) {
        Elements copy(other.m_elements);
        m_elements = copy;
    }
    return *this;
}

Array::iterator Array::insert(const UnknownElement& element, iterator position) {
    return linkCopy(m_elements, element, position);
}

void Array::resize(size_t index) {
    while (size() <= index) m_elements.pushBack(UnknownElement());
}

UnknownElement& Array::operator[](size_t index) {
    resize(index);
    iterator it = begin();
    for (size_t i = 0; i < index; ++i) ++it;
    return *it;
}

const UnknownElement& Array::operator[](size_t index) const {
    if (empty()) {
        static const UnknownElement emptyValue;
        return emptyValue;
    }
    size_t target = index;
    if (index >= size()) {
        reportMisuse("\nArray out of bounds");
        target = size() - 1;
    }
    const_iterator it = begin();
    for (size_t i = 0; i < target; ++i) ++it;
    return *it;
}

// ---- cell text ----

void UnknownElement::const_toStringVisitor::visit(const Array&) {
    m_text = "<Array>";
    m_alignment = ALIGN_LEFT;
}

void UnknownElement::const_toStringVisitor::visit(const Object&) {
    m_text = "<Object>";
    m_alignment = ALIGN_LEFT;
}

void UnknownElement::const_toStringVisitor::visit(const Number& number) {
    long value = number.value();
    if (value < 0) value = 255;
    char buf[32];
    if (number.getFormat() == 1)
        std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(static_cast<unsigned long>(value) & 0xFFFFFFFFu));
    else
        std::snprintf(buf, sizeof buf, "%ld", value);
    m_text = buf;
    m_alignment = ALIGN_RIGHT;
}

void UnknownElement::const_toStringVisitor::visit(const UnsignedNumber& number) {
    char buf[32];
    if (number.getFormat() == 2)
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(number.value()));
    else
        std::snprintf(buf, sizeof buf, "%llu", number.value());
    m_text = buf;
    m_alignment = ALIGN_RIGHT;
}

void UnknownElement::const_toStringVisitor::visit(const String& string) {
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
