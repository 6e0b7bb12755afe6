// Iteration over objects whose storage the caller does not know. The concrete iterator lives inside its handle, so
// walking an object takes no heap memory.
#pragma once

#include <cstddef>
#include <new>

namespace dataModel {

template <typename Value>
class TypeErasedIterator_base {
public:
    virtual ~TypeErasedIterator_base() = default;

    virtual Value operator_star() const = 0;
    virtual void increment() = 0;
    // Iterators of different kinds are never equal.
    virtual bool notEqual(const TypeErasedIterator_base& other) const = 0;
    // Constructs a copy in `storage`, which is the buffer of an IteratorHandle.
    virtual TypeErasedIterator_base* clone(void* storage) const = 0;
};

// Supplies copying and comparison to an iterator that has `bool samePosition(const Derived&) const`.
template <typename Derived, typename Value>
class ClonableIterator : public TypeErasedIterator_base<Value> {
public:
    bool notEqual(const TypeErasedIterator_base<Value>& other) const final {
        const auto* sameKind = dynamic_cast<const Derived*>(&other);
        return sameKind == nullptr || !self().samePosition(*sameKind);
    }

    TypeErasedIterator_base<Value>* clone(void* storage) const final { return new (storage) Derived(self()); }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

// What `begin` and `end` return: a value that holds any of the concrete iterators.
template <typename Value>
class IteratorHandle {
public:
    template <typename Concrete>
    explicit IteratorHandle(const ClonableIterator<Concrete, Value>& iterator) : mIterator(iterator.clone(mStorage)) {
        static_assert(sizeof(Concrete) <= sizeof(mStorage) && alignof(Concrete) <= alignof(void*));
    }

    IteratorHandle(const IteratorHandle& other) : mIterator(other.mIterator->clone(mStorage)) {}

    IteratorHandle& operator=(const IteratorHandle& other) {
        if (this != &other) {
            mIterator->~TypeErasedIterator_base();
            mIterator = other.mIterator->clone(mStorage);
        }
        return *this;
    }

    ~IteratorHandle() { mIterator->~TypeErasedIterator_base(); }

    Value operator*() const { return mIterator->operator_star(); }

    IteratorHandle& operator++() {
        mIterator->increment();
        return *this;
    }

    bool operator==(const IteratorHandle& other) const { return !mIterator->notEqual(*other.mIterator); }

private:
    alignas(void*) std::byte mStorage[4 * sizeof(void*)];
    TypeErasedIterator_base<Value>* mIterator;
};

}  // namespace dataModel
