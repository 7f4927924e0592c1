// Callback functors: plain values of four machine words that wrap a plain
// function, or a member function bound to an object, behind one type per
// signature, so that a registry of creators for many classes is one array.
// A functor owns nothing and is copied by value.
#pragma once

#include <cstddef>
#include <cstring>

class CBFunctorBase {
public:
    typedef void (*PFunc)();
    enum { kMemFuncSize = 16 };

    CBFunctorBase() : callee(nullptr) { std::memset(function.memFunc, 0, sizeof(function.memFunc)); }

    // With a callee the member-function pointer's bytes are kept (zero-filled
    // up to 16); without one the plain function pointer is.
    CBFunctorBase(const void* c, PFunc f, const void* memFunc, std::size_t size)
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
inline bool functorEqual(const CBFunctorBase& a, const CBFunctorBase& b) {
    if (a.getCallee() == nullptr) return b.getCallee() == nullptr && a.getFunc() == b.getFunc();
    if (b.getCallee() == nullptr) return false;
    return a.getCallee() == b.getCallee() &&
           std::memcmp(a.getMemFunc(), b.getMemFunc(), CBFunctorBase::kMemFuncSize) == 0;
}

template <class P1, class RT>
class CBFunctor1wRet : public CBFunctorBase {
public:
    typedef RT (*Thunk)(const CBFunctorBase&, P1);

    CBFunctor1wRet() : thunk(nullptr) {}
    RT operator()(P1 p1) const { return thunk(*this, p1); }

protected:
    CBFunctor1wRet(Thunk t, const void* c, PFunc f, const void* memFunc, std::size_t size)
        : CBFunctorBase(c, f, memFunc, size), thunk(t) {}

private:
    Thunk thunk;
};

template <class P1, class P2, class RT>
class CBFunctor2wRet : public CBFunctorBase {
public:
    typedef RT (*Thunk)(const CBFunctorBase&, P1, P2);

    CBFunctor2wRet() : thunk(nullptr) {}
    RT operator()(P1 p1, P2 p2) const { return thunk(*this, p1, p2); }

protected:
    CBFunctor2wRet(Thunk t, const void* c, PFunc f, const void* memFunc, std::size_t size)
        : CBFunctorBase(c, f, memFunc, size), thunk(t) {}

private:
    Thunk thunk;
};

// Translators: used only to build functors; they add no fields, so a
// translator slices into its functor type without loss.
template <class P1, class RT, class Func>
class CBFunctionTranslator1wRet : public CBFunctor1wRet<P1, RT> {
public:
    explicit CBFunctionTranslator1wRet(Func f)
        : CBFunctor1wRet<P1, RT>(thunk, nullptr, reinterpret_cast<CBFunctorBase::PFunc>(f), nullptr, 0) {}

    static RT thunk(const CBFunctorBase& ftor, P1 p1) {
        return (reinterpret_cast<Func>(ftor.getFunc()))(p1);
    }
};

template <class P1, class P2, class RT, class Func>
class CBFunctionTranslator2wRet : public CBFunctor2wRet<P1, P2, RT> {
public:
    explicit CBFunctionTranslator2wRet(Func f)
        : CBFunctor2wRet<P1, P2, RT>(thunk, nullptr, reinterpret_cast<CBFunctorBase::PFunc>(f), nullptr, 0) {}

    static RT thunk(const CBFunctorBase& ftor, P1 p1, P2 p2) {
        return (reinterpret_cast<Func>(ftor.getFunc()))(p1, p2);
    }
};

template <class P1, class P2, class RT, class Callee, class MemFunc>
class CBMemberTranslator2wRet : public CBFunctor2wRet<P1, P2, RT> {
public:
    static_assert(sizeof(MemFunc) <= CBFunctorBase::kMemFuncSize, "member-function pointer too large");

    CBMemberTranslator2wRet(Callee& c, const MemFunc& m)
        : CBFunctor2wRet<P1, P2, RT>(thunk, &c, nullptr, &m, sizeof(MemFunc)) {}

    static RT thunk(const CBFunctorBase& ftor, P1 p1, P2 p2) {
        MemFunc m;
        std::memcpy(&m, ftor.getMemFunc(), sizeof(MemFunc));
        Callee* object = static_cast<Callee*>(ftor.getCallee());
        return (object->*m)(p1, p2);
    }
};

// makeFunctor(tag, function): tag is a null pointer of the wanted functor
// type and only selects it.
template <class P1, class RT, class TRT, class TP1>
inline CBFunctionTranslator1wRet<P1, RT, TRT (*)(TP1)> makeFunctor(CBFunctor1wRet<P1, RT>*, TRT (*f)(TP1)) {
    return CBFunctionTranslator1wRet<P1, RT, TRT (*)(TP1)>(f);
}

template <class P1, class P2, class RT, class TRT, class TP1, class TP2>
inline CBFunctionTranslator2wRet<P1, P2, RT, TRT (*)(TP1, TP2)> makeFunctor(CBFunctor2wRet<P1, P2, RT>*,
                                                                          TRT (*f)(TP1, TP2)) {
    return CBFunctionTranslator2wRet<P1, P2, RT, TRT (*)(TP1, TP2)>(f);
}

// makeFunctor(tag, object, member function): the object becomes the callee.
template <class P1, class P2, class RT, class Callee, class TRT, class CallType, class TP1, class TP2>
inline CBMemberTranslator2wRet<P1, P2, RT, Callee, TRT (CallType::*)(TP1, TP2)> makeFunctor(
    CBFunctor2wRet<P1, P2, RT>*, Callee& c, TRT (CallType::*f)(TP1, TP2)) {
    typedef TRT (CallType::*MemFunc)(TP1, TP2);
    return CBMemberTranslator2wRet<P1, P2, RT, Callee, MemFunc>(c, f);
}
