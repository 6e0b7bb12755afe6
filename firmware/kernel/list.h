// A doubly linked list through a member of its elements: no allocation, and constant initialisation.
#pragma once

namespace os {

// Chains elements through a Link member inside each of them, so an element can be on one list per
// such member. List holds both ends and a count, and its changes go through forwardLink and
// backwardLink, which stand in the list's own ends for a missing neighbour. The list does not own
// its elements: each must outlive its stay and be on no other list through the same member.
template <typename T>
struct Link {
    T* next = nullptr;
    T* previous = nullptr;
};

template <typename T, Link<T> T::*Member>
class List {
public:
    struct Iterator {
        T* element;

        T& operator*() const { return *element; }
        // Reads the link of the current element, so a loop body must not remove that element: its
        // cleared link would end the walk.
        void operator++() { element = (element->*Member).next; }
        bool operator==(const Iterator&) const = default;
    };

    [[nodiscard]] Iterator begin() const { return {mFirst}; }
    [[nodiscard]] Iterator end() const { return {nullptr}; }
    [[nodiscard]] T* front() const { return mFirst; }
    [[nodiscard]] bool empty() const { return mFirst == nullptr; }
    [[nodiscard]] unsigned size() const { return mSize; }

    void pushBack(T& element) { insertAfter(mLast, element); }
    void pushFront(T& element) { insertAfter(nullptr, element); }

    // Keeps the list in ascending order of `key`; equals stay in their order of arrival.
    template <typename Key>
    void insertSorted(T& element, Key T::*key) {
        // Searches from the back and stops at the first key that is not greater, which puts equals
        // behind the earlier ones. Into 1, 3, 3 a new 2 goes after the 1, and a new 3 goes last.
        T* predecessor = mLast;
        while (predecessor != nullptr && predecessor->*key > element.*key) {
            predecessor = (predecessor->*Member).previous;
        }
        insertAfter(predecessor, element);
    }

    void remove(T& element) {
        Link<T>& link = element.*Member;
        // The element must be on this list. At an end, the null neighbour makes these lines move
        // mFirst or mLast instead.
        forwardLink(link.previous) = link.next;
        backwardLink(link.next) = link.previous;
        link = {};
        --mSize;
    }

private:
    T*& forwardLink(T* element) { return element != nullptr ? (element->*Member).next : mFirst; }
    T*& backwardLink(T* element) { return element != nullptr ? (element->*Member).previous : mLast; }

    void insertAfter(T* predecessor, T& element) {
        // Read before the predecessor's link is overwritten. A null predecessor means the front.
        T* successor = forwardLink(predecessor);
        element.*Member = {successor, predecessor};
        forwardLink(predecessor) = &element;
        backwardLink(successor) = &element;
        ++mSize;
    }

    T* mFirst = nullptr;
    T* mLast = nullptr;
    unsigned mSize = 0;
};

}  // namespace os
