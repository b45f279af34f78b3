/*
 * Checks the files and texts entered for a manifest and collects the picture and sound files that
 * go with it. The screenshot path runs from the folder and mask tests through two folder walks to
 * a pairwise check of the sorted results; the first problem is shown as a warning and ends the
 * run. The other checks report through their return value alone. The caller's screenshot lists are
 * replaced only after the last pair has passed.
 */
#include <windows.h>

#include "client/publishing/manifest/filechecks.h"

#include "client/base/files/files.h"
#include "client/base/files/images.h"
#include "client/base/text/localized.h"
#include "client/base/text/textutil.h"
#include "client/base/win/msgbox.h"
#include "client/publishing/manifest/messages.h"
#include "client/ui/text/counts.h"

#include <cwchar>

namespace {

ktWString fullPathOf(const ktWString& path)
{
    // Asked with no buffer, Windows returns the size including the terminating zero; the second
    // call returns the length without it. For "C:\a" that is 5, then 4.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    ktWString full(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // A result of `needed` or more means that the path no longer fits, for instance because the
    // current directory changed between the calls. Failure gives an empty string.
    if (written == 0 || written >= needed)
        return {};
    full.resize(written);
    return full;
}

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool isEmpty(const wchar_t* text)
{
    return !text || !*text;
}

bool isPictureExtension(const wchar_t* extension)
{
    if (!extension)
        return false;
    // The names carry no dot, so the extension must be passed without one; case is ignored.
    for (const wchar_t* allowed : {L"jpg", L"jpeg", L"png", L"gif"})
        if (_wcsicmp(extension, allowed) == 0)
            return true;
    return false;
}

void warn(ktTextId text, ktTextId caption)
{
    showWarning(text, caption, MB_OK);
}

// The first problem of one preview and its screenshot, shown; true when the pair passes.
bool checkScreenshotPair(const ktWString& preview, const ktWString& screenshot)
{
    const wchar_t* previewExtension = fileExtensionOf(preview.c_str());
    const wchar_t* screenshotExtension = fileExtensionOf(screenshot.c_str());
    if (!isPictureExtension(previewExtension)) {
        showWarningText(formatLocalizedText("WRONG_SCRN_EXT_TEXT"_id, preview), "WRONG_SCRN_EXT_TEXT_CAPTION"_id,
                        MB_OK);
        return false;
    }
    if (!isPictureExtension(screenshotExtension)) {
        showWarningText(formatLocalizedText("WRONG_SCRN_EXT_TEXT"_id, screenshot), "WRONG_SCRN_EXT_TEXT_CAPTION"_id,
                        MB_OK);
        return false;
    }
    // Both extensions are known to be non-null by now, which _wcsicmp requires. The spelling
    // counts: a "jpg" preview with a "jpeg" screenshot is refused, while "JPG" with "jpg" passes.
    if (_wcsicmp(previewExtension, screenshotExtension) != 0) {
        showWarningText(formatLocalizedText2("NON_COINCIDE_SCRN_EXT_TEXT"_id, screenshot, preview),
                        "NON_COINCIDE_SCRN_EXT_CAPTION"_id, MB_OK);
        return false;
    }
    for (const ktWString* picture : {&preview, &screenshot}) {
        // A file of exactly the limit still passes. Oversized files are turned away before the
        // image checks see them.
        if (fileSize(*picture) > kPictureByteLimit) {
            showWarningText(formatLocalizedText("PICTURE_TOO_BIG_TEXT"_id, *picture), "WRONG_SCRN_CAPTION"_id, MB_OK);
            return false;
        }
    }
    if (checkImage120x90(preview.c_str()) != IMAGE_OK) {
        showWarningText(formatLocaleText3("WRONG_SCRN_SMALL_TEXT"_id, 120, 90, 10), "WRONG_SCRN_CAPTION"_id, MB_OK);
        return false;
    }
    if (checkImage800x600(screenshot.c_str()) != IMAGE_OK) {
        showWarningText(formatLocaleText2("WRONG_SCRN_BIG_TEXT"_id, 800, 600), "WRONG_SCRN_CAPTION"_id, MB_OK);
        return false;
    }
    return true;
}

} // namespace

bool isInsideFolder(const ktWString& folder, const ktWString& path)
{
    // No path means nothing to check and counts as a pass.
    if (path.empty())
        return true;
    const ktWString joined = isRootPath(path) ? path : combinePath(folder, path);
    if (!isReadableFile(joined) || isDirectory(joined))
        return false;

    // Full paths have their ".." parts resolved, so "..\x.txt" in "C:\pub" becomes "C:\x.txt" and
    // fails the comparison.
    ktWString fullFolder = fullPathOf(folder);
    const ktWString fullFile = fullPathOf(joined);
    if (fullFolder.empty() || fullFile.empty())
        return false;
    // Without the closing separator, "C:\pub" would also match "C:\public\a.txt". With it, the
    // first seven units are "C:\pub\" against "C:\publ" and differ. A drive root such as "C:\"
    // already ends in one.
    if (!isSeparator(fullFolder.back()))
        fullFolder += L'\\';
    // The file's full path must go on below the folder's: the same units up to the separator, then a name.
    return fullFile.size() > fullFolder.size() &&
           CompareStringOrdinal(fullFile.c_str(), static_cast<int>(fullFolder.size()), fullFolder.c_str(),
                                static_cast<int>(fullFolder.size()), TRUE) == CSTR_EQUAL;
}

bool isPositiveNumberText(const wchar_t* text)
{
    if (!text)
        return false;
    // Zero is accepted in exactly these three spellings; other text goes to the test below, where
    // "0.00" fails.
    for (const wchar_t* zero : {L"0", L"0.0", L"0,0"})
        if (std::wcscmp(text, zero) == 0)
            return true;
    // std::wcstod stops at the first character that does not fit, so "12abc" counts as 12 and
    // "abc" as 0. The narrowing to float turns a tiny value such as 1e-50 into 0, which fails.
    return static_cast<float>(std::wcstod(text, nullptr)) > 0.0f;
}

void sortPathList(ktWStringList& paths)
{
    // Compares character by character, so "s10" comes before "s2". Screenshot pairs still line up
    // when both folders number their files the same way.
    paths.sort([](const ktWString& a, const ktWString& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
}

bool collectScreenshots(const wchar_t* previewFolder, const wchar_t* previewMask, const wchar_t* screenshotFolder,
                        const wchar_t* screenshotMask, ktWStringList& previews, ktWStringList& screenshots)
{
    // Leaving both folders out is allowed and succeeds without touching the lists; naming just one
    // is an error.
    if (isEmpty(previewFolder) && isEmpty(screenshotFolder))
        return true;
    if (isEmpty(previewFolder)) {
        warn("LOST_SMALL_SCREENSHOTS_TEXT"_id, "LOST_SCREENSHOTS_CAPTION"_id);
        return false;
    }
    if (isEmpty(screenshotFolder)) {
        warn("LOST_BIG_SCREENSHOTS_TEXT"_id, "LOST_SCREENSHOTS_CAPTION"_id);
        return false;
    }
    if (!isDirectoryPath(previewFolder) || !isDirectoryPath(screenshotFolder)) {
        warn("DIR_NOT_EXISTS_TEXT"_id, "DIR_NOT_EXISTS_CAPTION"_id);
        return false;
    }
    if (isEmpty(previewMask)) {
        warn("LOST_SMALL_SCRN_MASK_TEXT"_id, "LOST_SCRN_MASK_CAPTION"_id);
        return false;
    }
    if (isEmpty(screenshotMask)) {
        warn("LOST_BIG_SCRN_MASK_TEXT"_id, "LOST_SCRN_MASK_CAPTION"_id);
        return false;
    }

    ktWStringList foundPreviews;
    ktWStringList foundScreenshots;
    walkFolder(combinePath(previewFolder, previewMask).c_str(), previewFolder, foundPreviews);
    walkFolder(combinePath(screenshotFolder, screenshotMask).c_str(), screenshotFolder, foundScreenshots);
    // The pair loop tests only the preview iterator for its end, so equal counts keep the
    // screenshot iterator in range.
    if (foundPreviews.size() != foundScreenshots.size()) {
        warn("WRONG_SCRN_COUNT_TEXT"_id, "WRONG_SCRN_COUNT_CAPTION"_id);
        return false;
    }
    if (foundPreviews.empty()) {
        warn("NO_SCRN_FOUND_TEXT"_id, "NO_SCRN_FOUND_CAPTION"_id);
        return false;
    }
    // Pictures are matched by position alone, so both lists need the same order before the loop.
    sortPathList(foundPreviews);
    sortPathList(foundScreenshots);
    for (auto preview = foundPreviews.begin(), screenshot = foundScreenshots.begin(); preview != foundPreviews.end();
         ++preview, ++screenshot)
        if (!checkScreenshotPair(*preview, *screenshot))
            return false;

    previews = std::move(foundPreviews);
    screenshots = std::move(foundScreenshots);
    return true;
}

bool collectMp3Previews(const wchar_t* folder, ktWStringList& files)
{
    // Fails without a warning, unlike collectScreenshots. An existing folder in which no mp3 is
    // found still gives true.
    if (isEmpty(folder) || !isDirectoryPath(folder))
        return false;
    walkFolder(combinePath(folder, L"*.mp3").c_str(), folder, files);
    if (files.size() >= 2)
        sortPathList(files);
    return true;
}
