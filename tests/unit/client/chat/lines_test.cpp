/*
 * Pins the exact strings made by the chat's text helpers: input cut into lines, message markup,
 * the time prefix, filled templates and invitation buttons. The calls take plain values and return
 * strings or lists of them, so no window or session is set up. The larger tests walk a local table
 * of cases and stream the narrowed input into a failure, which tells which row broke. Markup is
 * compared character by character, so a changed tag, quote or space in the output has to be
 * changed here too.
 */
#include "client/chat/lines.h"
#include "tests/unit/client/chat/fakes.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> lines(const wchar_t* text)
{
    std::vector<std::string> out;
    for (const ktWString& line : splitInputLines(text))
        out.push_back(narrow(line));
    return out;
}

} // namespace

TEST(ChatInput, BreaksAtEveryKindOfLineEnd)
{
    using L = std::vector<std::string>;
    // A line end closes a line and does not open another: a trailing "\n" adds nothing, "\n" alone
    // is one empty line, and empty text is no line at all. "\r\n" counts once, but "\n\r" is two
    // ends with an empty line between them.
    const struct {
        const wchar_t* text;
        L lines;
    } cases[] = {
        {L"a\r\nb", {"a", "b"}},
        {L"a\nb", {"a", "b"}},
        {L"a\rb", {"a", "b"}},
        {L"a\r\n\r\nb", {"a", "", "b"}},
        {L"a\n\rb", {"a", "", "b"}},
        {L"a\r\n", {"a"}},
        {L"a\n", {"a"}},
        {L"\n", {""}},
        {L"", {}},
        {L"hello\nQUIT :bye", {"hello", "QUIT :bye"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lines(c.text), c.lines) << narrow(c.text);
}

TEST(ChatLines, HighlightsTheOwnNickAndExpandsMeInThePlainText)
{
    // "/me" gives way to the sender's name only as a word of its own, so "/media", "/mention" and
    // "x//me" stay. An empty nick highlights nothing.
    const struct {
        const wchar_t* text;
        const wchar_t* nick;
        const wchar_t* body;
    } cases[] = {
        {L"hi anna, /me waves", L"anna", L"hi <span class='mynick'>anna</span>, bob waves"},
        {L"anna anna", L"anna", L"<span class='mynick'>anna</span> <span class='mynick'>anna</span>"},
        {L"/me", L"anna", L"bob"},
        {L"see http://x/media or /mention", L"anna", L"see http://x/media or /mention"},
        {L"x//me", L"anna", L"x//me"},
        {L"<b>x</b> & 'y'", L"anna", L"&lt;b&gt;x&lt;/b&gt; &amp; &#39;y&#39;"},
        // A nick that is part of a character reference is matched in the text, never in the reference.
        {L"a & b, amp", L"amp", L"a &amp; b, <span class='mynick'>amp</span>"},
        {L"<anna>", L"anna", L"&lt;<span class='mynick'>anna</span>&gt;"},
        // The nick comes first: a "/me" whose letters are the nick stays.
        {L"/me", L"me", L"/<span class='mynick'>me</span>"},
        {L"anna", L"", L"anna"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chatMessageBody(c.text, c.nick, L"bob"), ktWString(c.body)) << narrow(c.text);
}

TEST(ChatLines, EscapesTheSenderAndCarriesThePrefix)
{
    EXPECT_EQ(chatMessageLine(L"<b>", L" (12:00:00)", L"hi"),
              ktWString(L"<b id='NICK'>&lt;b&gt;</b><b> (12:00:00)</b>:&nbsp;hi"));
    // The name put in place of "/me" is escaped as well, not only the typed text.
    EXPECT_EQ(chatMessageBody(L"/me", L"anna", L"<i>"), ktWString(L"&lt;i&gt;"));
}

TEST(ChatLines, TimePrefixFollowsBothSettings)
{
    // The leading space and the parentheses belong to the prefix, so with both settings off the
    // result is empty and leaves no stray "()" in the line.
    EXPECT_EQ(chatTimePrefix(true, true, L"21/12/2026", L"04:07:09"), ktWString(L" (21/12/2026 04:07:09)"));
    EXPECT_EQ(chatTimePrefix(false, true, L"21/12/2026", L"04:07:09"), ktWString(L" (04:07:09)"));
    EXPECT_EQ(chatTimePrefix(true, false, L"21/12/2026", L"04:07:09"), ktWString(L" (21/12/2026)"));
    EXPECT_EQ(chatTimePrefix(false, false, L"21/12/2026", L"04:07:09"), ktWString());
}

TEST(ChatLines, TemplatesTakeOnlyTheirOwnNumberOfTexts)
{
    // Each pattern goes through both functions. One that does not hold exactly the right number of
    // plain %s comes back untouched, "%%" included: "100%% %s %s" gives "100% a b" for two texts
    // but stays raw for three.
    const struct {
        const wchar_t* pattern;
        const wchar_t* two;
        const wchar_t* three;
    } cases[] = {
        {L"%s joined %s", L"a joined b", L"%s joined %s"},
        {L"%s, %s and %s", L"%s, %s and %s", L"a, b and c"},
        {L"100%% %s %s", L"100% a b", L"100%% %s %s"},
        {L"%d joined %s", L"%d joined %s", L"%d joined %s"},
        {L"%s only", L"%s only", L"%s only"},
        {L"%-5s and %s", L"%-5s and %s", L"%-5s and %s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fillTemplate2(c.pattern, L"a", L"b"), ktWString(c.two)) << narrow(c.pattern);
        EXPECT_EQ(fillTemplate3(c.pattern, L"a", L"b", L"c"), ktWString(c.three)) << narrow(c.pattern);
    }
}

TEST(ChatLines, InvitationButtonsCarryTheInvitationsNumber)
{
    EXPECT_EQ(invitationLine(L"T", 17, L"Accept", L"<No>"),
              ktWString(L"<span class='msg_invite'>T</span><br><span id='CHAT_INVITE_17'><button "
                        L"id='CHAT_ACCEPT_17'>Accept</button>&nbsp;<button "
                        L"id='CHAT_DECLINE_17'>&lt;No&gt;</button></span>"));
}
