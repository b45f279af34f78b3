// A localized text with one text put in its place. Any thread.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/textid.h"

// The text of the id with the argument in place of its conversion when the translation holds exactly one and it is
// %s; any other translation comes back unchanged, so a wrong one shows its raw text rather than break.
ktWString formatLocalizedText(ktTextId id, const ktWString& argument);
