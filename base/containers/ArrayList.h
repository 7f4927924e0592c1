// The program's growable array: List<T> is the abstract interface with the
// 16-bit count and capacity, ArrayList<T> its only implementation.
// Lists of pointers never delete what the pointers designate.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "base/Memory.h"

template <typename T>
class List {
public:
    explicit List(unsigned short capacity) : count_(0), capacity_(capacity) {}
    virtual ~List() {}

    virtual T get(unsigned short index) = 0;
    virtual void add(T element) = 0;
    virtual void sort(int (*compare)(const void*, const void*)) = 0;
    virtual void removeAt(unsigned short index) = 0;

    unsigned short getCount() const { return count_; }
    unsigned short length() const { return getCount(); }
    unsigned short getCapacity() const { return capacity_; }
    void setCapacity(unsigned short capacity) { capacity_ = capacity; }
    T getAt(int index) { return get(static_cast<unsigned short>(index)); }

protected:
    unsigned short count_;
    unsigned short capacity_;
};

template <typename T>
class ArrayList : public List<T> {
public:
    // Growth step; the array never doubles and never shrinks.
    static constexpr unsigned short kGrowth = 4;
    static constexpr unsigned short kMaxCount = 0xFFFF;

    explicit ArrayList(unsigned short capacity = 4)
        : List<T>(capacity), items_(capacity ? new T[capacity]() : nullptr) {}

    // Copies duplicate the element array (the pointers, not what they point to).
    ArrayList(const ArrayList& other) : List<T>(other.capacity_), items_(nullptr) {
        if (this->capacity_) items_ = new T[this->capacity_]();
        for (unsigned short i = 0; i < other.count_; ++i) items_[i] = other.items_[i];
        this->count_ = other.count_;
    }

    ArrayList& operator=(const ArrayList& other) {
        if (this != &other) {
            T* fresh = other.capacity_ ? new T[other.capacity_]() : nullptr;
            for (unsigned short i = 0; i < other.count_; ++i) fresh[i] = other.items_[i];
            delete[] items_;
            items_ = fresh;
            this->count_ = other.count_;
            this->capacity_ = other.capacity_;
        }
        return *this;
    }

    ~ArrayList() override { delete[] items_; }

    // The index must be below getCount(); it is not checked.
    T get(unsigned short index) override { return items_[index]; }
    T operator[](unsigned short index) { return get(index); }

    void add(T element) override {
        if (this->count_ >= this->capacity_) {
            // The count is 16-bit: a list that already holds 65,535 elements
            // cannot take another one; treat it like exhausted memory rather
            // than wrap the capacity and overrun the array.
            if (this->count_ == kMaxCount) vtOutOfMemory();
            unsigned int wanted = static_cast<unsigned int>(this->capacity_) + kGrowth;
            unsigned short grown = wanted > kMaxCount ? kMaxCount : static_cast<unsigned short>(wanted);
            T* fresh = new T[grown]();
            for (unsigned short i = 0; i < this->count_; ++i) fresh[i] = items_[i];
            delete[] items_;
            items_ = fresh;
            this->setCapacity(grown);
        }
        items_[this->count_] = element;
        ++this->count_;
    }

    // Room for at least `capacity` elements in one step, for a list whose
    // length is known before it is filled: filled 4 slots at a time, a long
    // list would be copied once per 4 elements.
    void reserve(unsigned short capacity) {
        if (capacity <= this->capacity_) return;
        T* fresh = new T[capacity]();
        for (unsigned short i = 0; i < this->count_; ++i) fresh[i] = items_[i];
        delete[] items_;
        items_ = fresh;
        this->setCapacity(capacity);
    }

    void sort(int (*compare)(const void*, const void*)) override {
        if (this->count_ < 2) return;
        if constexpr (std::is_trivially_copyable<T>::value) {
            std::qsort(items_, this->count_, sizeof(T), compare);
        } else {
            // qsort moves bytes, which is unsound for class elements such as strings.
            std::sort(items_, items_ + this->count_,
                      [compare](const T& a, const T& b) { return compare(&a, &b) < 0; });
        }
    }

    void removeAt(unsigned short index) override {
        if (index >= this->count_) return;
        for (unsigned short i = index; i + 1 < this->count_; ++i) items_[i] = items_[i + 1];
        --this->count_;
    }

private:
    T* items_;
};

// Walks an ArrayList by position; the list is not owned.
template <typename T>
class ArrayListIterator {
public:
    ArrayListIterator(ArrayList<T>* list, unsigned short start = 0) : list_(list), position_(start) {}
    virtual ~ArrayListIterator() {}

    void reset() { position_ = 0; }
    bool atEnd() const { return list_ == nullptr || position_ >= list_->getCount(); }
    void next() { ++position_; }
    T current() { return list_->get(position_); }
    unsigned short position() const { return position_; }

private:
    ArrayList<T>* list_;
    unsigned short position_;
};
