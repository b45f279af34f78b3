// Maps from a text key to an ordered set of names, as a friend's presence record is kept, and the difference of two
// such maps. Keys and names compare exactly, unit by unit. One thread per map at a time.
#pragma once

#include "client/base/strings.h"

using ktNameSetMap = ktMap<ktWString, ktWStringSet>;

// The set under the key (made when new) afterwards holds only the name.
void clearNamedEntries(ktNameSetMap& map, const ktWString& key, const ktWString& name);
// Adds the name under the key (made when new); an empty key changes nothing.
void addNamedEntries(ktNameSetMap& map, const ktWString& key, const ktWString& name);
// The set under the key (made when new) becomes a copy of the given one.
void replaceNamedEntries(ktNameSetMap& map, const ktWString& key, const ktWStringSet& names);
ktWStringSet::const_iterator findNamedEntry(const ktWStringSet& names, const ktWString& name);

// What changed: keys found on one side only come with all their names; keys on both sides with different sets come
// with the names found in exactly one of them. An empty result means the maps are equal.
ktNameSetMap syncNamedEntries(const ktNameSetMap& previous, const ktNameSetMap& current);
