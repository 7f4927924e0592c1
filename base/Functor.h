// Callback functors: plain values of four machine words that wrap a plain
// function, or a member function bound to an object, behind one type per
// signature, so that a registry of creators for many classes is one array.
// A functor owns nothing and is copied by value.
#pragma once

#include <cstddef>
#include <cstring>

class CallbackBase {
public:
    typedef void (*PFunc)();
    enum { kMemFuncSize = 16 };

    CallbackBase() : callee(nullptr) { std::memset(function.memFunc, 0, sizeof(function.memFunc)); }

    // With a callee the member-function pointer's bytes are kept (zero-filled
    // up to 16); without one the plain function pointer is.
    CallbackBase(const void* c, PFunc f, const void* memFunc, std::size_t size)
        : callee(const_cast<void*>(c)) {
        std::memset(function.memFunc, 0, sizeof(function.memFunc));
        if (callee) {
            if (size > sizeof(function.memFunc)) size = sizeof(function.memFunc);
            std::memcpy(function.memFunc, memFunc, size);
        } else {
            function.func = f;
        }
    }

    PFunc getFunc() const { return function.func; }
    void* getCallee() const { return callee; }
    const unsigned char* getMemFunc() const { return function.memFunc; }

protected:
    void* callee;
    union {
        PFunc func;
        unsigned char memFunc[kMemFuncSize];
    } function;
};

// Equal when both wrap the same plain function, or the same member function
// bound to the same object; a plain and a member functor are never equal.
// The thunk takes no part.
inline bool functorEqual(const CallbackBase& a, const CallbackBase& b) {
    if (a.getCallee() == nullptr) return b.getCallee() == nullptr && a.getFunc() == b.getFunc();
    if (b.getCallee() == nullptr) return false;
    return a.getCallee() == b.getCallee() &&
           std::memcmp(a.getMemFunc(), b.getMemFunc(), CallbackBase::kMemFuncSize) == 0;
}

template <class P1, class RT>
class Callback1 : public CallbackBase {
public:
    typedef RT (*Thunk)(const CallbackBase&, P1);

    Callback1() : thunk(nullptr) {}
    RT operator()(P1 p1) const { return thunk(*this, p1); }

protected:
    Callback1(Thunk t, const void* c, PFunc f, const void* memFunc, std::size_t size)
        : CallbackBase(c, f, memFunc, size), thunk(t) {}

private:
    Thunk thunk;
};

template <class P1, class P2, class RT>
class Callback2 : public CallbackBase {
public:
    typedef RT (*Thunk)(const CallbackBase&, P1, P2);

    Callback2() : thunk(nullptr) {}
    RT operator()(P1 p1, P2 p2) const { return thunk(*this, p1, p2); }

protected:
    Callback2(Thunk t, const void* c, PFunc f, const void* memFunc, std::size_t size)
        : CallbackBase(c, f, memFunc, size), thunk(t) {}

private:
    Thunk thunk;
};

// Translators: used only to build functors; they add no fields, so a
// translator slices into its functor type without loss.
template <class P1, class RT, class Func>
class FunctionCallback1 : public Callback1<P1, RT> {
public:
    explicit FunctionCallback1(Func f)
        : Callback1<P1, RT>(thunk, nullptr, reinterpret_cast<CallbackBase::PFunc>(f), nullptr, 0) {}

    static RT thunk(const CallbackBase& ftor, P1 p1) {
        return (reinterpret_cast<Func>(ftor.getFunc()))(p1);
    }
};

template <class P1, class P2, class RT, class Func>
class FunctionCallback2 : public Callback2<P1, P2, RT> {
public:
    explicit FunctionCallback2(Func f)
        : Callback2<P1, P2, RT>(thunk, nullptr, reinterpret_cast<CallbackBase::PFunc>(f), nullptr, 0) {}

    static RT thunk(const CallbackBase& ftor, P1 p1, P2 p2) {
        return (reinterpret_cast<Func>(ftor.getFunc()))(p1, p2);
    }
};

template <class P1, class P2, class RT, class Callee, class MemFunc>
class MemberCallback2 : public Callback2<P1, P2, RT> {
public:
    static_assert(sizeof(MemFunc) <= CallbackBase::kMemFuncSize, "member-function pointer too large");

    MemberCallback2(Callee& c, const MemFunc& m)
        : Callback2<P1, P2, RT>(thunk, &c, nullptr, &m, sizeof(MemFunc)) {}

    static RT thunk(const CallbackBase& ftor, P1 p1, P2 p2) {
        MemFunc m;
        std::memcpy(&m, ftor.getMemFunc(), sizeof(MemFunc));
        Callee* object = static_cast<Callee*>(ftor.getCallee());
        return (object->*m)(p1, p2);
    }
};

// makeFunctor(tag, function): tag is a null pointer of the wanted functor
// type and only selects it.
template <class P1, class RT, class TRT, class TP1>
inline FunctionCallback1<P1, RT, TRT (*)(TP1)> makeFunctor(Callback1<P1, RT>*, TRT (*f)(TP1)) {
    return FunctionCallback1<P1, RT, TRT (*)(TP1)>(f);
}

template <class P1, class P2, class RT, class TRT, class TP1, class TP2>
inline FunctionCallback2<P1, P2, RT, TRT (*)(TP1, TP2)> makeFunctor(Callback2<P1, P2, RT>*,
                                                                          TRT (*f)(TP1, TP2)) {
    return FunctionCallback2<P1, P2, RT, TRT (*)(TP1, TP2)>(f);
}

// makeFunctor(tag, object, member function): the object becomes the callee.
template <class P1, class P2, class RT, class Callee, class TRT, class CallType, class TP1, class TP2>
inline MemberCallback2<P1, P2, RT, Callee, TRT (CallType::*)(TP1, TP2)> makeFunctor(
    Callback2<P1, P2, RT>*, Callee& c, TRT (CallType::*f)(TP1, TP2)) {
    typedef TRT (CallType::*MemFunc)(TP1, TP2);
    return MemberCallback2<P1, P2, RT, Callee, MemFunc>(c, f);
}
