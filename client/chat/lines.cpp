/*
 * Builds the chat's markup strings and cuts typed text into lines, keeping no state between calls.
 * For a message, the raw text is scanned once and escaped piece by piece into a body, which the
 * line builder then joins to the escaped sender and the time prefix. Notices and invitations start
 * from a table text that the template functions fill. Ready-made pieces such as bodies, prefixes,
 * filled templates and class names are inserted as they stand, so outside text in them must be
 * escaped before it gets here, and exactly once.
 */
#include "client/chat/lines.h"

#include "client/base/text/format.h"
#include "client/base/text/html.h"
#include "client/base/text/texttable.h"

#include <cwctype>
#include <string>

namespace {

bool isWordUnit(wchar_t c)
{
    // The underscore counts as part of a word, so "/me_x" is no "/me" of its own.
    return std::iswalnum(static_cast<wint_t>(c)) || c == L'_';
}

// "/me" as a word of its own: not glued to a word or a path before it, nor to a word after it.
bool isMeWordAt(const ktWString& text, std::size_t at)
{
    // Near the end compare() looks only at the units that are left, so a final "/m" is simply
    // unequal.
    if (text.compare(at, 3, L"/me") != 0)
        return false;
    // "and/me" and "//me" are refused here, while "(/me" passes.
    if (at > 0 && (isWordUnit(text[at - 1]) || text[at - 1] == L'/'))
        return false;
    // The size test must come first, since a "/me" that ends the text has no unit after it. "/me,"
    // matches, "/men" does not.
    return at + 3 == text.size() || !isWordUnit(text[at + 3]);
}

// Guards the variadic formatWString calls below: a template with more conversions, or other ones,
// would make it read arguments that were not passed. The count may be 3 at most, the size of the
// array.
bool templateTakes(const ktWString& text, std::uint32_t count)
{
    const wchar_t* specs[3] = {};
    if (findFormatSpecs(text.c_str(), specs, 3) != count)
        return false;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!specs[i] || *specs[i] != L's')
            return false;
    return true;
}

} // namespace

ktWString chatTimePrefix(bool showDate, bool showTime, const ktWString& date, const ktWString& time)
{
    // Leaving before the bracket is opened keeps " ()" out of the line when both settings are off.
    if (!showDate && !showTime)
        return {};
    ktWString prefix = L" (";
    if (showDate)
        prefix += date;
    if (showDate && showTime)
        prefix += L' ';
    if (showTime)
        prefix += time;
    prefix += L')';
    return prefix;
}

ktWString chatMessageBody(const ktWString& text, const ktWString& ownNick, const ktWString& sender)
{
    const ktWString highlight = L"<span class='mynick'>" + escapeHtmlText(ownNick) + L"</span>";
    const ktWString senderText = escapeHtmlText(sender);
    ktWString body;
    ktWString plain;
    // Plain units gather in a run that is escaped when a match interrupts it. Each match must
    // flush first, or its markup would land ahead of the text that precedes it.
    auto flushPlain = [&] {
        body += escapeHtmlText(plain);
        plain.clear();
    };
    // The nick is matched first, left to right; "/me" only in what the nick left over.
    std::size_t i = 0;
    while (i < text.size()) {
        // An empty nick would match everywhere with length 0 and the loop would never advance. No
        // word boundary is asked for: with the nick "Ann", the first three letters of "Anna" are
        // highlighted.
        if (!ownNick.empty() && text.compare(i, ownNick.size(), ownNick) == 0) {
            flushPlain();
            body += highlight;
            i += ownNick.size();
            continue;
        }
        if (isMeWordAt(text, i)) {
            // A nick that starts inside the "/me" wins over it. With the nick "me" and the text
            // "/me", the search finds 1, which is below 3, so the slash goes out as plain text and
            // the next round highlights "me".
            const std::size_t next = ownNick.empty() ? ktWString::npos : text.find(ownNick, i + 1);
            if (next == ktWString::npos || next >= i + 3) {
                flushPlain();
                body += senderText;
                i += 3;
                continue;
            }
        }
        plain += text[i++];
    }
    flushPlain();
    return body;
}

ktWString chatMessageLine(const ktWString& sender, const ktWString& prefix, const ktWString& body)
{
    // Only the sender is escaped here; escaping the body again would show its highlight span as
    // text.
    return L"<b id='NICK'>" + escapeHtmlText(sender) + L"</b><b>" + prefix + L"</b>:&nbsp;" + body;
}

ktWStringList splitInputLines(const ktWString& text)
{
    ktWStringList lines;
    ktWString line;
    bool pending = false; // text or a break since the last line was stored
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            // CR LF is one break: without the skip, "a\r\nb" would give an empty line between "a"
            // and "b".
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            lines.push_back(line);
            line.clear();
            pending = false;
            continue;
        }
        // Only a unit that is no break sets the flag, so "a\n" gives one line, "a\n\nb" gives
        // three, and an empty text gives none.
        line += c;
        pending = true;
    }
    if (pending)
        lines.push_back(line);
    return lines;
}

ktWString fillTemplate2(const ktWString& text, const ktWString& a, const ktWString& b)
{
    // The texts fill the conversions from left to right, so a translation cannot swap their order.
    return templateTakes(text, 2) ? formatWString(text.c_str(), a.c_str(), b.c_str()) : text;
}

ktWString fillTemplate3(const ktWString& text, const ktWString& a, const ktWString& b, const ktWString& c)
{
    return templateTakes(text, 3) ? formatWString(text.c_str(), a.c_str(), b.c_str(), c.c_str()) : text;
}

ktWString formatText2(ktTextId id, const ktWString& a, const ktWString& b)
{
    return fillTemplate2(lookupText(id), a, b);
}

ktWString formatText3(ktTextId id, const ktWString& a, const ktWString& b, const ktWString& c)
{
    return fillTemplate3(lookupText(id), a, b, c);
}

ktWString chatNoticeLine(const wchar_t* cssClass, const ktWString& text)
{
    return ktWString(L"<span class='") + cssClass + L"'>" + text + L"</span>";
}

ktWString joinClassWords(const ktWStringSet& words)
{
    ktWString joined;
    for (const ktWString& word : words) {
        if (word.empty())
            continue;
        // Testing the result rather than the position keeps a skipped empty word from leaving a
        // leading blank: "", "a", "b" give "a b".
        if (!joined.empty())
            joined += L' ';
        joined += word;
    }
    return joined;
}

ktWString userOptionHtml(const ktWString& classes, const ktWString& nick)
{
    const ktWString escaped = escapeHtmlText(nick);
    return L"<option class='" + classes + L"' value='" + escaped + L"'>" + escaped + L"</option>";
}

ktWString channelOptionHtml(const ktWString& name, const ktWString& classes)
{
    const ktWString escaped = escapeHtmlText(name);
    return L"<option value='" + escaped + L"' class='" + classes + L"'>" + escaped + L"</option>";
}

ktWString numberedId(const wchar_t* prefix, std::uint32_t number)
{
    // The number 7 with the prefix "CHAT_ACCEPT_" gives "CHAT_ACCEPT_7".
    const std::wstring digits = std::to_wstring(number);
    return prefix + ktWString(digits.begin(), digits.end());
}

ktWString inviteAcceptId(std::uint32_t invitation)
{
    return numberedId(L"CHAT_ACCEPT_", invitation);
}

ktWString inviteDeclineId(std::uint32_t invitation)
{
    return numberedId(L"CHAT_DECLINE_", invitation);
}

ktWString inviteSpanId(std::uint32_t invitation)
{
    return numberedId(L"CHAT_INVITE_", invitation);
}

ktWString invitationLine(const ktWString& text, std::uint32_t invitation, const ktWString& accept,
                         const ktWString& decline)
{
    // The two captions are escaped here, so callers pass them raw, unlike the text. One span
    // encloses both buttons, so a single id reaches the pair.
    return L"<span class='msg_invite'>" + text + L"</span><br><span id='" + inviteSpanId(invitation) +
           L"'><button id='" + inviteAcceptId(invitation) + L"'>" + escapeHtmlText(accept) +
           L"</button>&nbsp;<button id='" + inviteDeclineId(invitation) + L"'>" + escapeHtmlText(decline) +
           L"</button></span>";
}
