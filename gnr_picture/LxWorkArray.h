// Working memory of one call: an array of plain records on the private heap,
// counted as the calling thread's and refused through the thread's seam
// (LxThreadBlock.h), given back when the array ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "gnr_picture/LxThreadBlock.h"

namespace lxpic
{

template <class T> class WorkArray
{
    static_assert(std::is_trivially_copyable<T>::value, "plain records only");

  public:
    WorkArray() = default;
    // count elements (at least room for one), zeroed when asked; empty
    // (false) without memory.
    explicit WorkArray(uint64_t count, bool zeroed = false) { Reset(count, zeroed); }
    ~WorkArray() { FreeThreadBytes(m_data); }
    WorkArray(const WorkArray&) = delete;
    WorkArray& operator=(const WorkArray&) = delete;

    // Replaces the array by one of count elements, its content dropped;
    // false, and empty, without memory.
    bool Reset(uint64_t count, bool zeroed = false)
    {
        FreeThreadBytes(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
        if (count > kMost)
            return false;
        m_data = static_cast<T*>(AllocThreadBytes(size_t(count * sizeof(T)), zeroed));
        if (!m_data)
            return false;
        m_size = m_capacity = count;
        return true;
    }
    // Room for n elements, the content kept; false, and unchanged, without
    // memory.
    bool Reserve(uint64_t n)
    {
        if (n <= m_capacity)
            return true;
        if (n > kMost)
            return false;
        void* block = ReAllocThreadBytes(m_data, size_t(n * sizeof(T)));
        if (!block)
            return false;
        m_data = static_cast<T*>(block);
        m_capacity = n;
        return true;
    }
    // Size n, every element value.
    bool Assign(uint64_t n, const T& value)
    {
        if (!Reserve(n))
            return false;
        for (uint64_t i = 0; i < n; ++i)
            m_data[i] = value;
        m_size = n;
        return true;
    }
    bool Push(const T& value)
    {
        if (m_size == m_capacity && !Reserve(m_capacity < 1024 ? 1024 : m_capacity * 2))
            return false;
        m_data[m_size++] = value;
        return true;
    }
    T Pop() { return m_data[--m_size]; }
    void Clear() { m_size = 0; }

    explicit operator bool() const { return m_data != nullptr; }
    T* data() const { return m_data; }
    uint64_t size() const { return m_size; }
    T& operator[](uint64_t i) const { return m_data[i]; }
    // Hands the block over to the caller, who frees it with CLxAlloc.
    T* Release()
    {
        T* data = m_data;
        DisownThreadBytes(data);
        m_data = nullptr;
        m_size = m_capacity = 0;
        return data;
    }

  private:
    static constexpr uint64_t kMost = (uint64_t(1) << 40) / sizeof(T);
    T* m_data = nullptr;
    uint64_t m_size = 0;
    uint64_t m_capacity = 0;
};

} // namespace lxpic
