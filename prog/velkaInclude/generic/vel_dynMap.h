// `DynMap`: a map kept as an unbalanced binary search tree inside a `DynTab` of records. Record 0 is the root, a
// link of -1 means none, and record order is insertion order. Keys that arrive sorted make a chain; lookups then
// walk it. `Compare::compare(a, b)` returns a negative, zero or positive number.
#pragma once

#include "prog/velkaInclude/generic/vel_DynTab.h"

template <typename Key, typename Value, typename Compare>
class DynMap {
public:
    struct DynMapRec {
        Key key;
        Value value;
        int greater;
        int lesser;
    };

    DynMap() : m_records(mem_temp) {}
    explicit DynMap(MemAllocator* allocator) : m_records(allocator) {}

    int count() const { return m_records.count(); }
    DynMapRec& operator[](int i) { return m_records[i]; }
    const DynMapRec& operator[](int i) const { return m_records[i]; }

    // The index of the key's record, or -1.
    int find(const Key& key) const
    {
        if (m_records.count() == 0)
            return -1;
        int i = 0;
        while (i >= 0) {
            const int d = Compare::compare(m_records[i].key, key);
            if (d == 0)
                return i;
            i = d < 0 ? m_records[i].greater : m_records[i].lesser;
        }
        return -1;
    }

    Value* get(const Key& key)
    {
        const int i = find(key);
        return i < 0 ? nullptr : &m_records[i].value;
    }

    // An existing key keeps its value.
    void add(const Key& key, const Value& value)
    {
        if (m_records.count() > 0 && find(key) >= 0)
            return;
        const int added = m_records.append(DynMapRec{key, value, -1, -1});
        if (added > 0)
            link(added);
    }

    // Rebuilds the map without the key, keeping the order of the others; true when it was present.
    bool erase(const Key& key)
    {
        DynTab<DynMapRec> old(m_records);
        m_records.clear();
        bool found = false;
        for (const DynMapRec& record : old) {
            if (!found && Compare::compare(record.key, key) == 0) {
                found = true;
                continue;
            }
            add(record.key, record.value);
        }
        return found;
    }

    void clear() { m_records.clear(); }

private:
    void link(int added)
    {
        int i = 0;
        for (;;) {
            DynMapRec& record = m_records[i];
            int& next = Compare::compare(record.key, m_records[added].key) < 0 ? record.greater : record.lesser;
            if (next < 0) {
                next = added;
                return;
            }
            i = next;
        }
    }

    DynTab<DynMapRec> m_records;
};

// Orders pointers by address, for maps keyed by objects.
struct SimpleAscentCompare {
    static int compare(const void* a, const void* b) { return a < b ? -1 : a > b ? 1 : 0; }
};

template <typename Key, typename Value>
using DynKeyMap = DynMap<Key, Value, SimpleAscentCompare>;
