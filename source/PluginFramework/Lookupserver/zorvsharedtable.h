// Read-only tables that every instance of a bundle in the process shares: the
// first instance that needs a table (for a key such as a sample rate and a
// filter specification) builds it, later ones take the same table, and the
// last holder frees it.
//
// acquire runs on the threads that create and reset instances, several at
// once when hosts do, and serialises on the cache's mutex. An engine keeps the
// shared pointer as its hold and hands the raw table to the audio thread,
// which only reads it. A rate change acquires the new table before it lets go
// of the old, so no instance ever reads a freed or wrong-rate table.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

// Key: what tells two tables apart; Same(a, b) says whether two keys ask for
// the same table.
template <class T, class Key = int, class Same = std::equal_to<Key>>
class CZorvSharedTable
{
public:
    // The table for key while any instance holds it, else what build() makes
    // (a std::shared_ptr<T>, null when it fails; a failure is not kept).
    template <class Build>
    std::shared_ptr<T> acquire(const Key& key, Build build)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::shared_ptr<T> ptrTable;
        // A handful of entries at most (one per rate in use); spent ones are
        // dropped as the list is searched.
        for (size_t i = 0; i < m_Entries.size();)
        {
            if (m_Entries[i].table.expired())
            {
                m_Entries.erase(m_Entries.begin() + (std::ptrdiff_t)i);
                continue;
            }
            if (ptrTable == nullptr && Same()(m_Entries[i].key, key))
                ptrTable = m_Entries[i].table.lock();
            ++i;
        }
        if (ptrTable != nullptr)
            return ptrTable;
        ptrTable = build();
        if (ptrTable == nullptr)
            return nullptr;
        try
        {
            m_Entries.push_back(Entry{key, ptrTable});
        }
        catch (...)
        {
            // Out of memory for the list: this instance keeps its own table,
            // the next builds another.
        }
        return ptrTable;
    }

    // For a table with no key (the same at every rate).
    template <class Build>
    std::shared_ptr<T> acquire(Build build)
    {
        return acquire(Key(), build);
    }

private:
    struct Entry
    {
        Key key;
        std::weak_ptr<T> table;
    };

    std::mutex m_Mutex;
    std::vector<Entry> m_Entries;
};

// A shared array of n elements, or null when memory runs out.
template <class T>
std::shared_ptr<T> zorvNewSharedArray(size_t nCount)
{
    T* ptrData = new (std::nothrow) T[nCount];
    if (ptrData == nullptr)
        return nullptr;
    try
    {
        return std::shared_ptr<T>(ptrData, std::default_delete<T[]>());
    }
    catch (...)
    {
        // std::shared_ptr deletes the array when its own record fails.
        return nullptr;
    }
}
