/*
 * Edits sets of names in place inside a map and compares two maps. The comparison walks both once,
 * side by side, which relies on their shared key order, and collects the differences in a new map.
 */
#include "client/base/text/namemaps.h"

#include <algorithm>
#include <iterator>

void clearNamedEntries(ktNameSetMap& map, const ktWString& key, const ktWString& name)
{
    ktWStringSet& names = map[key];
    names.clear();
    names.insert(name);
}

void addNamedEntries(ktNameSetMap& map, const ktWString& key, const ktWString& name)
{
    if (!key.empty())
        map[key].insert(name);
}

void replaceNamedEntries(ktNameSetMap& map, const ktWString& key, const ktWStringSet& names)
{
    ktWStringSet& stored = map[key];
    // The given set may be the stored one itself, in which case there is nothing to copy.
    if (&stored != &names)
        stored = names;
}

ktWStringSet::const_iterator findNamedEntry(const ktWStringSet& names, const ktWString& name)
{
    return names.find(name);
}

ktNameSetMap syncNamedEntries(const ktNameSetMap& previous, const ktNameSetMap& current)
{
    ktNameSetMap changes;
    auto before = previous.begin();
    auto after = current.begin();
    while (before != previous.end() || after != current.end()) {
        // The smaller key cannot occur in the other map any more, so its entry is taken whole.
        // From {a:{x}, b:{y}} to {b:{y,z}, c:{w}} the result is {a:{x}, b:{z}, c:{w}}.
        if (after == current.end() || (before != previous.end() && before->first < after->first)) {
            changes.insert(*before++);
        } else if (before == previous.end() || after->first < before->first) {
            changes.insert(*after++);
        } else {
            if (before->second != after->second) {
                ktWStringSet differing;
                std::set_symmetric_difference(before->second.begin(), before->second.end(), after->second.begin(),
                                              after->second.end(), std::inserter(differing, differing.end()));
                for (const ktWString& name : differing)
                    addNamedEntries(changes, before->first, name);
            }
            ++before;
            ++after;
        }
    }
    return changes;
}
