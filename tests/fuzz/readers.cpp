/*
 * Ties each outside format to the function that reads it, a size limit, the fragments mutations
 * may insert and, for some, a one-time setup. The driver gets the table through `fuzzReaders`,
 * runs a row's `prepare` once if it has one, then passes mutated inputs to its `read`. Token lists
 * are kept apart from the rows because formats with a common syntax share one. `mutate` takes the
 * list as an argument, so editing it can change what a given input number produces.
 */
#include "tests/fuzz/readers.h"

#include "tests/fuzz/client_readers.h"
#include "tests/fuzz/engine_readers.h"

namespace {

// `"\\n"`, `"\\x3D"` and `"\\0"` are escapes spelled out with a backslash, for
// `unescapeReplyText`, while `"\r\n"` and `"\n"` are real line ends. The last piece is one
// two-byte UTF-8 character, so a cut or insertion inside it gives `utf8StringToWide` a broken
// sequence.
constexpr const char* kReplyTokens[] = {
    "DONE",   "ERROR",  "LOGINERROR", "NOITEMS", "=",      "\r\n",    "\n",   ";",       "\\n",   "\\x3D", "\\0",
    "title=", "price=", "flags=",     "id=",     "<news>", "<entry>", "<id>", "</html>", "<url>", "&amp;", "\xD0\x96"};
// Shared by the pipe and mapping readers. In `readPipeRequest` a piece at the front changes the
// command: a first word of 2 picks entry 2 of its table, while 16 goes to `sendLoggedNick` because
// it divides by 8. Further in, the same piece only alters arguments. The mapping reader has no
// such word and passes on the whole input.
constexpr const char* kPipeTokens[] = {"\x01\x00\x00\x00", "\xFF\xFF\xFF\xFF", "\x00\x00\x00\x80",
                                       "\x02\x00\x00\x00", "\x00\x00",         "A\x00",
                                       "\x10\x00\x00\x00"};
// Sits on the edges of the number rules: `i9223372036854775807e` is the largest signed 64-bit
// value, and the last piece is ten times that. `99999999999:` announces a string far longer than
// the 64 KiB an input may have. Whatever parses must also write out and read back to identical
// bytes.
constexpr const char* kBencodeTokens[] = {"d",        "l",
                                          "e",        "i0e",
                                          "i-1e",     "4:spam",
                                          "0:",       "4:info",
                                          "5:files",  "4:path",
                                          "6:length", "i9223372036854775807e",
                                          "i-0e",     "99999999999:",
                                          "1:",       "i92233720368547758070e"};
// `readManifest` goes over the same bytes twice, first with `findRootChildElement` on the raw text
// and then with TinyXML. Comment and CDATA marks are listed as separate halves so that either can
// turn up without its partner.
constexpr const char* kXmlTokens[] = {
    "<item>",    "</item>",       "<title>", "</title>", "<description>",
    "<en>",      "</en>",         "<guid>",  "<root>",   "</root>",
    "<price>",   "<screenshots>", "<!--",    "-->",      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<![CDATA[", "]]>",           "&#x41;",  "/>"};
constexpr const char* kPictureTokens[] = {"\x89PNG\r\n\x1a\n", "IHDR",     "GIF89a",   "GIF87a", "\xFF\xD8\xFF",
                                          "\xFF\xC0",          "\xFF\xC2", "\xFF\xDA", "BM",     "\x00\x00\x00\x0D"};
// Two parsers get each input, so the list mixes two formats: tag marks for `mp3TitleOf`, and `"(
// 5%)"`, `"%"` and `"\r"` for the progress text that `parseEncoderProgress` reads. `TT2` and
// `TIT2` are the title frame's names in older and newer ID3v2 tags.
constexpr const char* kMp3Tokens[] = {"ID3\x03\x00",      "ID3\x04\x00",  "ID3\x02\x00", "TIT2",   "TT2", "TAG",
                                      "\x00\x00\x7F\x7F", "\x01\xFF\xFE", "\x03",        "(  5%)", "%",   "\r"};
// The bare quote and the backslashed quote are separate pieces, since one ends a string and the
// other continues it.
constexpr const char* kPrefsTokens[] = {"user_pref(",
                                        ");\n",
                                        "\"network.proxy.http\"",
                                        "\"network.proxy.http_port\"",
                                        "\"network.proxy.ssl\"",
                                        "\"network.proxy.type\"",
                                        ", ",
                                        "\"",
                                        "\\\"",
                                        "8080"};
// `#room` and `bob` must match what `connectStage` sets up, or these lines would concern a channel
// the session never joined and a user it never saw. A piece needs no line end of its own at the
// end of an input, as `readIrcLines` adds one before its PING. In `"\x01PING 1\x01"` the hex
// escape stops at `P`; a letter from A to F there would be taken into the escape.
constexpr const char* kIrcTokens[] = {":bob!b@h ",
                                      "PRIVMSG #room :",
                                      "JOIN #room",
                                      "PART #room",
                                      "QUIT :",
                                      "KICK #room ",
                                      "MODE #room +y ",
                                      "NICK ",
                                      "353 x = #room :",
                                      "366 x #room :",
                                      "322 x #c 5 :",
                                      "323 x :",
                                      "321 x",
                                      "433 * ",
                                      "\r\n",
                                      " :",
                                      "\x01PING 1\x01",
                                      "INVITE ",
                                      "@"};
// `style='` opens a quote that it leaves unclosed, `&#x10FFFF;` is the highest Unicode code point,
// and the last piece is the UTF-8 byte order mark.
constexpr const char* kHtmlTokens[] = {
    "<div>",      "</div>",   "<table>",    "<tr>",    "<td>",          "<select>",    "<option>", "<input ",
    "<textarea>", "<style>",  "</style>",   "<span>",  "<br>",          "<img src=x>", "&amp;",    "&#x10FFFF;",
    "<p>",        "<!--",     "-->",        "style='", "display:block", "float:left",  "<ul><li>", "<frameset>",
    "<button>",   "<script>", "<a href=x>", "<b>",     "\xEF\xBB\xBF"};
// Several pieces stop halfway, such as `margin:-`, `calc(` and `background:url(`, so whatever
// bytes follow become the value.
constexpr const char* kCssTokens[] = {"{",
                                      "}",
                                      ";",
                                      ":",
                                      "div",
                                      "#main",
                                      ".a",
                                      " > ",
                                      " + ",
                                      " ~ ",
                                      ":hover",
                                      ":not(",
                                      ")",
                                      "[lang|=en]",
                                      "width:",
                                      "100%",
                                      "-1px",
                                      "1e9em",
                                      "auto",
                                      "float:right",
                                      "position:absolute",
                                      "display:table-cell",
                                      "@media",
                                      "!important",
                                      "background:url(",
                                      "border:",
                                      "rgb(",
                                      "#fff",
                                      "calc(",
                                      "overflow:auto",
                                      "white-space:nowrap",
                                      "font-size:",
                                      "margin:-",
                                      "line-height:0",
                                      "/*",
                                      "*/"};
// The include names must match the files `prepareEngine` writes: `a.blk`, `self.blk`, `loop1.blk`
// and `sub/b.blk`. Those files set `included`, directly or through a file they include, and
// `readAddonDescription` reports a finding when that parameter exists. Adding `included` here
// would therefore raise false findings: `included:i=1` in the input itself looks just like an
// include of `a.blk`.
constexpr const char* kBlkTextTokens[] = {"{",
                                          "}",
                                          "\r\n",
                                          ":i=",
                                          ":r=",
                                          ":t=",
                                          ":p2=",
                                          ":p3=",
                                          ":p4=",
                                          ":ip2=",
                                          ":ip3=",
                                          ":b=",
                                          ":c=",
                                          ":m=",
                                          "\"",
                                          "'",
                                          "//",
                                          "/*",
                                          "*/",
                                          "@include ",
                                          "include ",
                                          "\"include\" ",
                                          "'include' ",
                                          "include a.blk\n",
                                          "include \"self.blk\"\n",
                                          "include 'loop1.blk'",
                                          "include \"sub/b.blk\"",
                                          "yes",
                                          "no",
                                          "[[1,0,0][0,1,0][0,0,1][0,0,0]]",
                                          ",",
                                          "1e308",
                                          "-2147483648"};
// A block that loads despite a changed byte is still tested, since `checkRoundTrip` saves it in
// both forms and loads each again.
constexpr const char* kBlkBinaryTokens[] = {"\x00\x00\x00\x00",
                                            "\x01\x00\x00\x00",
                                            "\xFF\xFF\xFF\xFF",
                                            "\x00\x00\x00\x80",
                                            "\x7F\xFF\xFF\xFF",
                                            "\x02",
                                            "\x10",
                                            "\xFF"};
// `<English` and `<Russian` name the languages `readCsv` asks for, and lack the closing bracket so
// that a column heading can be left open. A doubled quote stands for one quote inside a quoted
// field, while a single one ends it.
constexpr const char* kCsvTokens[] = {";", "\"", "\"\"", "\r\n", "\n", "\r", "<English", "<Russian", ";\"", "\";"};
// The `PK` pieces are record signatures of the zip format. The path pieces, in both slash styles
// and with a drive, can turn an entry's name into one that points outside its folder.
constexpr const char* kZipTokens[] = {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "PK\x07\x08", "../",
                                      "..\\",       "/",          "C:",         "\x08\x00",   "\xFF\xFF\xFF\xFF"};
// `"fmt "` keeps its trailing space because RIFF chunk names are four characters long.
constexpr const char* kWavTokens[] = {
    "RIFF", "WAVE", "fmt ", "data", "\x01\x00", "\x00\x00\x00\x00", "\xFF\xFF\xFF\xFF"};

// Rows follow the field order of `FuzzReader`, and one without a fifth value keeps a null
// `prepare`. Sizes are in bytes, so `64 << 10` is 65536. Renaming a row also means renaming its
// folder of seeds. The `irc` row cannot do without its setup, because `readIrcLines` uses the
// stage `prepareIrc` creates; `blk` and `addonblk` likewise need the include folder from
// `prepareEngine`. A setup may stand in several rows, so it has to bear being run again.
constexpr FuzzReader kReaders[] = {
    {"reply", readServiceReply, 64 << 10, kReplyTokens},
    {"pipe", readPipeRequest, 16 << 10, kPipeTokens},
    {"mapping", readGameMapping, 16 << 10, kPipeTokens},
    {"bencode", readBencode, 64 << 10, kBencodeTokens},
    {"manifest", readManifest, 64 << 10, kXmlTokens},
    {"picture", readPicture, 64 << 10, kPictureTokens},
    {"mp3", readMp3, 64 << 10, kMp3Tokens},
    {"firefox", readFirefoxProfile, 32 << 10, kPrefsTokens, prepareFirefoxProfile},
    {"irc", readIrcLines, 8 << 10, kIrcTokens, prepareIrc},
    {"html", readHtml, 32 << 10, kHtmlTokens, prepareHtml},
    {"css", readCss, 16 << 10, kCssTokens, prepareHtml},
    {"blk", readBlkText, 32 << 10, kBlkTextTokens, prepareEngine},
    {"blkbin", readBlkBinary, 32 << 10, kBlkBinaryTokens, prepareEngine},
    {"addonblk", readAddonDescription, 32 << 10, kBlkTextTokens, prepareEngine},
    {"csv", readCsv, 32 << 10, kCsvTokens, prepareEngine},
    {"zip", readZip, 64 << 10, kZipTokens, prepareLauncherFiles},
    {"wav", readWav, 16 << 10, kWavTokens, prepareLauncherFiles},
};

} // namespace

// The span takes its length from the array, so a new row needs no count changed. It points at
// static storage, as do the token spans inside it, and stays valid for the whole run.
std::span<const FuzzReader> fuzzReaders()
{
    return kReaders;
}
