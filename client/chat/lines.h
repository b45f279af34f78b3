// The chat's texts: the HTML of message and notice lines, of the user and channel lists and of an invitation, the
// templates filled with two or three texts, and the splitting of typed text into messages. Pure functions of their
// arguments; any outside text passes through escapeHtmlText before it goes into HTML. Any thread.
#pragma once

#include "client/base/strings.h"
#include "client/base/text/textid.h"

#include <cstdint>

// " (date time)", " (date)", " (time)" or empty, as the two settings say.
ktWString chatTimePrefix(bool showDate, bool showTime, const ktWString& date, const ktWString& time);

// The text of a message with the own nick highlighted and a "/me" that stands as a word of its own replaced by the
// sender's nick. Both are found in the plain text, which is escaped afterwards, so neither can land inside a
// character reference or inside the other.
ktWString chatMessageBody(const ktWString& text, const ktWString& ownNick, const ktWString& sender);
// The whole line: the sender's nick (the element "NICK"), the time prefix, then the body.
ktWString chatMessageLine(const ktWString& sender, const ktWString& prefix, const ktWString& body);

// The lines of a typed text: a break is CR LF, LF or CR alone; empty lines between breaks stay, a break at the very
// end adds none.
ktWStringList splitInputLines(const ktWString& text);

// The template filled with the texts when it holds exactly two (three) conversions and all are %s; otherwise the
// template unchanged, so that a wrong translation shows its raw text rather than take the wrong arguments.
ktWString fillTemplate2(const ktWString& text, const ktWString& a, const ktWString& b);
ktWString fillTemplate3(const ktWString& text, const ktWString& a, const ktWString& b, const ktWString& c);
ktWString formatText2(ktTextId id, const ktWString& a, const ktWString& b);
ktWString formatText3(ktTextId id, const ktWString& a, const ktWString& b, const ktWString& c);

// A notice line: the text, already escaped where it holds outside text, in a span of the class.
ktWString chatNoticeLine(const wchar_t* cssClass, const ktWString& text);

// Class words joined by single blanks in set order; empty words add nothing.
ktWString joinClassWords(const ktWStringSet& words);
ktWString userOptionHtml(const ktWString& classes, const ktWString& nick);
ktWString channelOptionHtml(const ktWString& name, const ktWString& classes);

// An element id of the window's own: the prefix and the number.
ktWString numberedId(const wchar_t* prefix, std::uint32_t number);
// The ids of an invitation's buttons and of the span that holds them: the window's own number for the invitation,
// never the channel's name, which the inviter chose.
ktWString inviteAcceptId(std::uint32_t invitation);
ktWString inviteDeclineId(std::uint32_t invitation);
ktWString inviteSpanId(std::uint32_t invitation);
// The invitation line: the text (already escaped), then the Accept and Decline buttons of the invitation.
ktWString invitationLine(const ktWString& text, std::uint32_t invitation, const ktWString& accept,
                         const ktWString& decline);
