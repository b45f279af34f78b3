// Localized publisher messages with more than one value in them. A translation is filled in only when its
// conversions are exactly the ones the code passes; any other comes back as it stands. Any thread.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/textid.h"

#include <cstdint>

// Two texts, for a translation with exactly two conversions, both %s.
ktWString formatLocalizedText2(ktTextId id, const ktWString& first, const ktWString& second);
// A number and a text, for a translation with exactly two conversions: %i, %d or %u, then %s.
ktWString formatCountAndText(ktTextId id, std::int32_t count, const ktWString& text);
