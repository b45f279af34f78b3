// The client's message boxes: owner-less, system-modal, one icon per function, caption and text from the text table.
// The plain members may be called from any thread. The custom members relabel the box's buttons through a hook on
// the calling thread and share one caption map, so only one custom box may be on its way to the screen at a time.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/textid.h"

#include <optional>

using ktButtonCaption = std::optional<ktTextId>;

// `flags` are the standard message-box bits (buttons, default button); each member adds MB_SYSTEMMODAL and its
// icon. The result is the pressed button's id, 0 when no box was shown.
int showInfo(ktTextId text, ktTextId caption, unsigned flags);
int askQuestion(ktTextId text, ktTextId caption, unsigned flags);
int askQuestionText(const ktWString& text, ktTextId caption, unsigned flags);
int askQuestionCustom(const ktWString& text, ktTextId caption, ktButtonCaption first, ktButtonCaption second,
                      ktButtonCaption third, unsigned flags);
int showError(ktTextId text, ktTextId caption, unsigned flags);
int showErrorText(const ktWString& text, ktTextId caption, unsigned flags);
int showWarning(ktTextId text, ktTextId caption, unsigned flags);
int showWarningText(const ktWString& text, ktTextId caption, unsigned flags);
int showWarningCustom(ktTextId text, ktTextId caption, ktButtonCaption first, ktButtonCaption second,
                      ktButtonCaption third, unsigned flags);

// The localized captions by button position, for the button set in the low four bits of `flags`; positions that
// the set does not have are ignored. Kept until the next fill.
void setMessageBoxButtonTexts(unsigned flags, ktButtonCaption first, ktButtonCaption second, ktButtonCaption third);
