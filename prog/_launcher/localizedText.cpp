/*
 * Looks up texts by key and expands markers in a resource in one pass, copying the stretches
 * between markers unchanged, so that a@loc:K@b becomes a, the text of K, then b. Inserted texts
 * are not scanned again. The result borrows a single shared buffer.
 */
#include "prog/_launcher/localizedText.h"

#include "prog/_launcher/debugOut.h"
#include "prog/velkaInclude/coreUtil/vel_localization.h"

#include <new>
#include <string>
#include <string_view>

namespace launcher {

namespace {

constexpr std::string_view kMarker = "@loc:";

// Allocated once and never freed, so it stays valid even while static objects are being destroyed
// at exit.
std::string& localizedBuffer()
{
    static std::string* const buffer = new std::string();
    return *buffer;
}

} // namespace

const char* locText(const char* key)
{
    return get_localized_text(get_localized_text_id(key));
}

LocalizedLoadCB* localize_text(MemGeneralLoadCB& stream)
{
    outDebugPrintf("localize_text");
    const std::string text(reinterpret_cast<const char*>(stream.data()), stream.size());
    std::string& out = localizedBuffer();
    out.clear();
    size_t at = 0;
    for (;;) {
        const size_t marker = text.find(kMarker, at);
        if (marker == std::string::npos)
            break;
        out.append(text, at, marker - at);
        const size_t keyStart = marker + kMarker.size();
        const size_t close = text.find('@', keyStart);
        if (close == std::string::npos) {
            // A marker without a closing @ loses only its "@loc:" prefix; the rest is copied as it
            // stands.
            at = keyStart;
            break;
        }
        out += locText(text.substr(keyStart, close - keyStart).c_str());
        at = close + 1;
    }
    out.append(text, at, std::string::npos);
    // The stream counts the terminator too.
    return new (std::nothrow) LocalizedLoadCB(out.c_str(), static_cast<int>(out.size() + 1));
}

} // namespace launcher
