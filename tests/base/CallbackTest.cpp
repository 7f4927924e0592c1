/*
 * Checks callback objects that makeFunctor builds from a plain function or from an object and one
 * of its members, and the comparison functorEqual makes between them. Calls go through the
 * callback's own signature, so a result may be converted on the way out. Equality has to follow
 * what a callback would run, not the raw bytes it holds, so the cases set empty, zeroed, plain and
 * bound callbacks against each other.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/Functor.h"

namespace {

struct Base {
    virtual ~Base() {}
    static Base* create(unsigned short type) { return type == 17 ? new Base() : nullptr; }
    virtual int combine(int a, int b) { return a + b; }
    int other(int a, int b) { return a - b; }
};

struct Derived : Base {
    static Derived* create(unsigned short) { return new Derived(); }
    int combine(int a, int b) override { return a * b; }
};

int twice(int x) { return 2 * x; }
int thrice(int x) { return 3 * x; }
long add(int a, int b) { return a + b; }

typedef Callback1<unsigned short, Base*> Creator;
typedef Callback1<int, int> IntFn;
typedef Callback2<int, int, long> BinFn;

TEST(FunctorTest, PlainFunctorsCallTheirFunctionAndConvertTheResult) {
    // The typed null pointer only tells makeFunctor which callback type to build.
    IntFn f = makeFunctor(static_cast<IntFn*>(nullptr), twice);
    EXPECT_EQ(f(21), 42);
    BinFn g = makeFunctor(static_cast<BinFn*>(nullptr), add);
    EXPECT_EQ(g(40, 2), 42L);

    // A creator returning a derived class yields it through the registry base.
    Creator c = makeFunctor(static_cast<Creator*>(nullptr), &Derived::create);
    Base* made = c(17);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<Derived*>(made), nullptr);
    delete made;
    EXPECT_EQ(sizeof(Creator), 4 * sizeof(void*));
}

TEST(FunctorTest, EqualityOfPlainAndEmptyFunctors) {
    IntFn empty;
    IntFn zeroedSlot;
    // A slot filled with zero bytes has to count as empty, just like a default-constructed
    // callback.
    std::memset(static_cast<void*>(&zeroedSlot), 0, sizeof(zeroedSlot));
    IntFn a = makeFunctor(static_cast<IntFn*>(nullptr), twice);
    IntFn a2 = makeFunctor(static_cast<IntFn*>(nullptr), twice);
    IntFn b = makeFunctor(static_cast<IntFn*>(nullptr), thrice);

    EXPECT_TRUE(functorEqual(empty, zeroedSlot));
    EXPECT_FALSE(functorEqual(empty, a));
    EXPECT_TRUE(functorEqual(a, a2));
    EXPECT_FALSE(functorEqual(a, b));
}

TEST(FunctorTest, NullCalleeComparesOnlyThePlainFunctionPointer) {
    // With no callee only the function pointer counts: bytes past it in the
    // 16-byte area (stale from an earlier use of a registry slot) do not.
    IntFn a = makeFunctor(static_cast<IntFn*>(nullptr), twice);
    IntFn dirty = a;
    unsigned char* raw = reinterpret_cast<unsigned char*>(&dirty);
    // With 8-byte pointers this flips bits in byte 19, past the first two pointer-sized parts, so
    // the function pointer itself stays the same.
    raw[sizeof(void*) + sizeof(void (*)()) + 3] ^= 0x5A;  // inside the second half
    EXPECT_TRUE(functorEqual(a, dirty));
    EXPECT_TRUE(functorEqual(dirty, a));
}

TEST(FunctorTest, MemberFunctorsCompareCalleeAndMember) {
    typedef Callback2<int, int, int> MemberFn;
    Derived one;
    Derived two;
    MemberFn m1 = makeFunctor(static_cast<MemberFn*>(nullptr), one, &Base::combine);
    MemberFn m1again = makeFunctor(static_cast<MemberFn*>(nullptr), one, &Base::combine);
    MemberFn m2 = makeFunctor(static_cast<MemberFn*>(nullptr), two, &Base::combine);
    MemberFn other = makeFunctor(static_cast<MemberFn*>(nullptr), one, &Base::other);
    MemberFn empty;

    EXPECT_TRUE(functorEqual(m1, m1again));
    EXPECT_FALSE(functorEqual(m1, m2));
    // The object is the same but the member differs, which is enough to make the two unequal.
    EXPECT_FALSE(functorEqual(m1, other));
    EXPECT_FALSE(functorEqual(m1, empty));
    EXPECT_FALSE(functorEqual(empty, m1));

    // A virtual member dispatches to the bound object's override.
    EXPECT_EQ(m1(6, 7), 42);
    Base base;
    // The same member bound to a plain Base adds, 6 + 7 = 13, while m1 multiplied through the
    // override in Derived.
    MemberFn onBase = makeFunctor(static_cast<MemberFn*>(nullptr), base, &Base::combine);
    EXPECT_EQ(onBase(6, 7), 13);
    EXPECT_EQ(other(6, 7), -1);
}

}  // namespace
