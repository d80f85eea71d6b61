#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace vk
{
// A queue that switches between a growable form and a fixed-length ring.
//
// Growable mode: push_back appends at the back, pop_front removes from the front.
// Fixed mode: the length stays as it is and push_back overwrites the oldest element.
// Element 0 is always the oldest.
//
// Neither mode allocates per push or pop once its size has settled: the ring is
// overwritten in place by copy assignment, and the growable form is a ring of slots that
// keeps the storage of removed elements for the next push (so a vector element that is
// pushed again with the same length reuses its buffer). Storage grows only when more
// elements are held than ever before; reserve() can take that out of the audio thread.
template <typename T>
class vorn_queue
{
public:
    template <typename Q, typename V>
    class basic_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = V*;
        using reference = V&;

        basic_iterator (Q* q, int i) : owner (q), index (i) {}
        reference operator*() const { return (*owner)[index]; }
        pointer operator->() const { return &(*owner)[index]; }
        basic_iterator& operator++() { ++index; return *this; }
        basic_iterator operator++ (int) { auto old = *this; ++index; return old; }
        bool operator== (const basic_iterator& o) const { return owner == o.owner && index == o.index; }
        bool operator!= (const basic_iterator& o) const { return ! (*this == o); }

    private:
        Q* owner;
        int index;
    };

    using iterator = basic_iterator<vorn_queue, T>;
    using const_iterator = basic_iterator<const vorn_queue, const T>;

    vorn_queue() = default;

    // Switches modes, keeping the elements oldest first. Asking for the current mode moves nothing.
    void set_fixed_size (bool fixed)
    {
        if (fixed && ! fixedSize)
        {
            fixedBuffer.clear();
            fixedBuffer.reserve ((size_t) queueLength);
            for (int j = 0; j < queueLength; ++j)
                fixedBuffer.push_back (std::move (queue[(size_t) slotIndex (j)]));
            fixedStart = 0;
            queueStart = 0;
            queueLength = 0;
        }
        else if (! fixed && fixedSize)
        {
            const int n = (int) fixedBuffer.size();
            if ((int) queue.size() < n)
                queue.resize ((size_t) n);
            for (int j = 0; j < n; ++j)
                queue[(size_t) j] = std::move (fixedBuffer[(size_t) ((fixedStart + j) % n)]);
            queueStart = 0;
            queueLength = n;
            fixedBuffer.clear();
            fixedStart = 0;
        }

        fixedSize = fixed;
    }

    bool is_fixed_size() const { return fixedSize; }

    int size() const { return fixedSize ? (int) fixedBuffer.size() : queueLength; }
    bool empty() const { return size() == 0; }

    // Growable: appends. Fixed: overwrites the oldest element; a ring of length 0 stays empty.
    void push_back (const T& value)
    {
        if (fixedSize)
        {
            const int n = (int) fixedBuffer.size();
            if (n == 0)
                return;
            fixedBuffer[(size_t) fixedStart] = value;
            fixedStart = (fixedStart + 1) % n;
            return;
        }

        if (queueLength == (int) queue.size())
            grow (std::max (4, 2 * queueLength));

        queue[(size_t) slotIndex (queueLength)] = value;
        ++queueLength;
    }

    // Removes the oldest element; in fixed mode the ring becomes one shorter. Nothing on empty.
    void pop_front()
    {
        if (fixedSize)
        {
            if (fixedBuffer.empty())
                return;
            std::rotate (fixedBuffer.begin(), fixedBuffer.begin() + fixedStart, fixedBuffer.end());
            fixedBuffer.erase (fixedBuffer.begin());
            fixedStart = 0;
            return;
        }

        if (queueLength == 0)
            return;
        queueStart = (queueStart + 1) % (int) queue.size();
        --queueLength;
    }

    // Removes every element and keeps the mode; a fixed ring becomes empty with start 0.
    void clear()
    {
        fixedBuffer.clear();
        fixedStart = 0;
        queueStart = 0;
        queueLength = 0;
    }

    // Holds exactly n copies of value, oldest first (a ring of length n in fixed mode). Allocates.
    void assign (int n, const T& value)
    {
        n = std::max (0, n);
        if (fixedSize)
        {
            fixedBuffer.assign ((size_t) n, value);
            fixedStart = 0;
            return;
        }

        clear();
        reserve (n);
        for (int j = 0; j < n; ++j)
            queue[(size_t) j] = value;
        queueLength = n;
    }

    // Makes room for n elements in growable mode, so that pushes up to n do not allocate.
    void reserve (int n)
    {
        if (n > (int) queue.size())
            grow (n);
    }

    T& operator[] (int j)
    {
        assert (j >= 0 && j < size());
        return fixedSize ? fixedBuffer[(size_t) ((fixedStart + j) % (int) fixedBuffer.size())]
                         : queue[(size_t) slotIndex (j)];
    }

    const T& operator[] (int j) const
    {
        assert (j >= 0 && j < size());
        return fixedSize ? fixedBuffer[(size_t) ((fixedStart + j) % (int) fixedBuffer.size())]
                         : queue[(size_t) slotIndex (j)];
    }

    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[size() - 1]; }
    const T& back() const { return (*this)[size() - 1]; }

    iterator begin() { return iterator (this, 0); }
    iterator end() { return iterator (this, size()); }
    const_iterator begin() const { return const_iterator (this, 0); }
    const_iterator end() const { return const_iterator (this, size()); }

private:
    int slotIndex (int j) const { return (queueStart + j) % (int) queue.size(); }

    // Re-lays the growable ring into numSlots slots, oldest at slot 0.
    void grow (int numSlots)
    {
        std::vector<T> slots ((size_t) numSlots);
        for (int j = 0; j < queueLength; ++j)
            slots[(size_t) j] = std::move (queue[(size_t) slotIndex (j)]);
        queue.swap (slots);
        queueStart = 0;
    }

    std::vector<T> fixedBuffer;  // the elements in fixed mode
    int fixedStart = 0;          // index of the oldest element in fixed mode
    bool fixedSize = false;      // true in fixed mode
    std::vector<T> queue;        // growable mode: a ring of slots, reused after removal
    int queueStart = 0;          // slot of the oldest element in growable mode
    int queueLength = 0;         // number of elements in growable mode
};
} // namespace vk
