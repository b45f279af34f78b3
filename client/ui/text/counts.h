// Localized messages with numbers. Translations are not under the code's control, so a text is formatted only when
// its conversions are exactly the ones the code passes; otherwise it is shown as it stands. Any thread.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/textid.h"

#include <cstdint>

// The text with two integers, when it holds exactly two conversions, each %i, %d or %u.
ktWString formatLocaleText2(ktTextId id, std::int32_t first, std::int32_t second);
// The same with three integers.
ktWString formatLocaleText3(ktTextId id, std::int32_t first, std::int32_t second, std::int32_t third);
// The text with one text in place of its one "%s".
ktWString formatLocaleTextS(ktTextId id, const ktWString& text);
