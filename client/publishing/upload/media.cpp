/*
 * Adds an item's pictures and MP3 tracks to a form the caller owns, and sends files to the file
 * server one piece at a time. The MP3 path encodes every track to a temporary file first, noting
 * number and title in the caller's form, and then hands the files to `uploadItemContent`, which
 * builds a separate request for each piece. The caller's form is appended to but not closed here,
 * and a failure leaves in it whatever parts were already added. Two buffers, reserved once per
 * upload, serve all pieces, and one of them also receives the replies.
 */
#include <windows.h>

#include "client/publishing/upload/media.h"

#include "client/base/files/files.h"
#include "client/base/media/mp3.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/localized.h"
#include "client/base/text/textutil.h"
#include "client/base/web/multipart.h"
#include "client/base/win/msgbox.h"
#include "client/publishing/manifest/item.h"
#include "client/publishing/upload/addresses.h"
#include "client/publishing/upload/progress.h"
#include "client/system/settings/settings.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

#include <shlwapi.h>

#include <new>

namespace {

constexpr std::uint32_t kLargestPiece = 1048576;
// Ends the halving in `reserveBuffers` and is compared after a failed reservation, so it is no
// floor: a quarter of 100000 bytes is rounded to 99968 and used if the reservation succeeds.
constexpr std::uint32_t kSmallestPiece = 131072;
// Room for the part headers around one piece.
constexpr std::uint32_t kRequestOverhead = 2048;

// `units` counts the terminating null, so 50 leaves at most 49 visible units; the fallback cuts at
// the same length.
ktWString compactPath(const wchar_t* path, std::uint32_t units)
{
    ktWideBuffer shortened(units, L'\0');
    if (!PathCompactPathExW(shortened.data(), path, units, 0))
        return ktWString(path).substr(0, units - 1);
    // Going through the pointer ends the string at the first null and drops the unused tail of the
    // buffer.
    return shortened.data();
}

ktString utf8PathText(const wchar_t* name)
{
    // Replacing single bytes cannot split a character, because the bytes of a multi-byte UTF-8
    // sequence are all 0x80 or above.
    ktString text = wideToUtf8(name);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

void warnCannotRead(const ktWString& path)
{
    showWarningText(formatLocalizedText("COULDNT_READ_FILE_TEXT"_id, path), "COULDNT_READ_FILE_CAPTION"_id, MB_OK);
}

// The piece size from a quarter of the free memory, and the two buffers reserved at it.
bool reserveBuffers(ktByteBuffer& piece, ktByteBuffer& request, std::uint32_t& pieceSize)
{
    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx fails unless the structure's size is set beforehand.
    memory.dwLength = sizeof memory;
    GlobalMemoryStatusEx(&memory);
    const std::uint64_t quarter = memory.ullAvailPhys / 4;
    // The comparison is done in 64 bits, so the cast sees just values below 1 MiB. With 2 MiB free
    // the quarter is 524288; with 8 GiB free the limit applies.
    pieceSize = quarter < kLargestPiece ? static_cast<std::uint32_t>(quarter) : kLargestPiece;
    for (;;) {
        // Rounds down to a multiple of 64. From the largest size the tries are 1048576, 524288,
        // 262144 and 131072; the next half, 65536, ends the loop.
        pieceSize &= ~std::uint32_t{63};
        try {
            piece.reserve(pieceSize);
            request.reserve(std::size_t{pieceSize} + kRequestOverhead);
            // A quarter below 64 bytes rounds to 0, and the caller divides by this size.
            return pieceSize > 0;
        } catch (const std::bad_alloc&) {
            // The first reservation may have succeeded before the second threw; swapping gives its
            // memory back before the smaller try.
            ktByteBuffer().swap(piece);
            ktByteBuffer().swap(request);
        }
        pieceSize /= 2;
        if (pieceSize < kSmallestPiece)
            return false;
    }
}

} // namespace

bool appendFileParts(ktByteBuffer& form, const ktWStringList& paths, const char* partName, const char* boundary)
{
    for (const ktWString& path : paths) {
        ktByteBuffer bytes;
        if (!readWholeFile(path, bytes))
            return false;
        appendFormFile(form, partName, bytes, wideToUtf8(fileNameOf(path.c_str())).c_str(), boundary);
    }
    return true;
}

bool uploadScreenshots(ktByteBuffer& form, const ktManifestItem& item, const char* boundary)
{
    if (item.screenshotFiles.empty() && item.previewFiles.empty())
        return true;
    // Compared before anything is appended, so a mismatch leaves the form untouched.
    if (item.screenshotFiles.size() != item.previewFiles.size())
        return false;
    return appendFileParts(form, item.screenshotFiles, "screenshots[]", boundary) &&
           appendFileParts(form, item.previewFiles, "scrn_preview[]", boundary);
}

bool uploadMp3Previews(ktByteBuffer& form, const ktManifestItem& item, const ktWString& guid, const char* boundary)
{
    if (item.mp3Files.empty()) {
        // The removal request goes out solely for an item without tracks; with tracks the flag is
        // not looked at.
        if (item.removeMp3Previews)
            appendFormInt(form, "remove_mp3", 1, boundary);
        return true;
    }

    ktWStringList uploads;
    ktWStringList displayNames;
    // Captures the list by reference, so it covers paths added later. Each return below this point
    // has to call it first.
    const auto removeUploads = [&uploads] {
        for (const ktWString& path : uploads)
            deleteFile(path.c_str());
    };

    {
        // The block closes this progress object before `uploadItemContent` makes its own.
        ktUploadProgress progress("CAPTION_MP3_ENCODING"_id, true);
        std::uint32_t number = 0;
        for (const ktWString& track : item.mp3Files) {
            ++number;
            // Opening a file named like a device opens the device, which may never answer.
            if (isDeviceName(ktWString(fileNameOf(track.c_str())))) {
                progress.clearCurrent();
                warnCannotRead(track);
                removeUploads();
                return false;
            }
            ktWString title;
            readMp3Title(track.c_str(), title);
            // The number links the form to the file: track 3 has index 3 and is encoded to
            // "03.mp3", the name under which it is uploaded.
            appendFormInt(form, "mp3_idx[]", number, boundary);
            appendFormWString(form, "mp3_titles[]", title, boundary);

            const wchar_t* name = fileNameOf(track.c_str());
            setCurrentProgressComment(formatLocalizedText("MP3_ENCODING"_id, compactPath(name, 50)));
            const ktWString target = tempFilePath(formatWString(L"%02u.mp3", number));
            // A file left by an earlier run must not stand in for a track that fails to encode now.
            deleteFile(target.c_str());
            // Noted before encoding starts, so that a partly written file is deleted on failure
            // too.
            uploads.push_back(target);
            displayNames.emplace_back(name);
            const bool encoded = encodeMp3(track.c_str(), target.c_str(), &forwardProgressText);
            // An empty result counts as a failure here because the upload sends no request for a
            // file of no bytes, and the track would go missing unnoticed.
            if (!encoded || fileSize(target) == 0) {
                progress.clearCurrent();
                warnCannotRead(track);
                removeUploads();
                return false;
            }
        }
        progress.requestClose();
    }

    // The display names show the publisher the original track names instead of "01.mp3".
    const bool sent = uploadItemContent(fileServerUrl("mp3_upload.php"), guid, guid, uploads, boundary, &displayNames);
    removeUploads();
    return sent;
}

// Sends strictly in order: the next piece is read after the previous one was answered with
// RESULT_DONE, and the first failure ends the whole upload with the earlier pieces already sent.
bool uploadItemContent(const ktString& url, const ktWString& guid, const ktWString& root, const ktWStringList& files,
                       const char* boundary, const ktWStringList* displayNames)
{
    ktWStringList ownNames;
    for (const ktWString& path : files)
        ownNames.emplace_back(fileNameOf(path.c_str()));
    const ktWStringList& shown = displayNames ? *displayNames : ownNames;
    // The loop advances the three lists together and tests the end of `files` alone, so their
    // lengths must match.
    if (shown.size() != files.size())
        return false;

    const ktCredentials credentials = getSettings().credentials();
    const ktString guidText = wideToUtf8(guid);
    const ktString login = wideToUtf8(credentials.login);
    const ktString password = wideToUtf8(credentials.password);
    const ktString rootText = wideToUtf8(root);

    ktByteBuffer piece;
    ktByteBuffer request;
    std::uint32_t pieceSize = 0;
    // Must come before the count below, which depends on the piece size obtained.
    if (!reserveBuffers(piece, request, pieceSize))
        return false;

    ktUploadProgress progress("CAPTION_PROGRESS"_id, false);
    std::uint64_t total = 0;
    for (const ktWString& path : files) {
        const std::uint64_t size = fileSize(path);
        // Rounds up: at 1048576 bytes a piece, a file of 2500000 bytes counts as 3. An empty file
        // counts as 0.
        total += size / pieceSize + (size % pieceSize ? 1 : 0);
    }
    std::uint64_t done = 0;

    auto displayName = shown.begin();
    auto ownName = ownNames.begin();
    for (auto path = files.begin(); path != files.end(); ++path, ++displayName, ++ownName) {
        const ktString pathText = utf8PathText(ownName->c_str());
        const ktWString display = compactPath(displayName->c_str(), 47);
        std::uint64_t remaining = fileSize(*path);
        // Offsets are 32-bit, so 4294967295 bytes is the largest size accepted.
        if (remaining > UINT32_MAX) {
            warnCannotRead(*path);
            return false;
        }
        std::uint32_t offset = 0;
        bool first = true;
        while (remaining > 0) {
            // Taken before `done` is raised, so it shows the pieces already finished: three pieces
            // show 0, 33 and 66.
            const auto percent =
                static_cast<std::int32_t>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
            ++done;
            progress.set(percent, formatWString(L"%d%% [%s]", percent, display.c_str()));

            // A file that shrank since its size was taken reads short; an empty read would never end.
            if (!readFileRange(path->c_str(), piece, offset, pieceSize) || piece.empty()) {
                warnCannotRead(*path);
                return false;
            }
            offset += static_cast<std::uint32_t>(piece.size());
            // Limited to what remains, since a file that has grown may read longer and the
            // unsigned value would wrap: 100 left and 150 read gives 0.
            remaining -= piece.size() < remaining ? piece.size() : remaining;

            request.clear();
            appendFormFile(request, "content", piece, pathText.c_str(), boundary);
            appendFormString(request, "path", pathText, boundary);
            appendFormString(request, "guid", guidText, boundary);
            appendFormString(request, "login", login, boundary);
            appendFormString(request, "pass", password, boundary);
            appendFormString(request, "root", rootText, boundary);
            // `first` is set anew for each file, so the field goes with the opening piece of each
            // one.
            if (first)
                appendFormInt(request, "clean", 1, boundary);
            closeFormBody(request, boundary);
            first = false;

            // The request has been built and the offset advanced, so the piece's buffer is free to
            // take the reply.
            piece.clear();
            if (!ktWebClient::instance().sendRequest(url.c_str(), &request, &piece, boundary, nullptr) ||
                piece.empty()) {
                showWarning("COULDNT_UPLOAD_TEXT"_id, "COULDNT_UPLOAD_CAPTION"_id, MB_OK);
                return false;
            }
            const std::uint32_t code = getResultCode(terminatedBytes(piece));
            if (code == RESULT_ACCESSERROR) {
                showWarning("UPLOAD_WRONG_RIGHTS_TEXT"_id, "UPLOAD_WRONG_RIGHTS_CAPTION"_id, MB_OK);
                return false;
            }
            if (code != RESULT_DONE) {
                showWarning("COULDNT_UPLOAD_TEXT"_id, "COULDNT_UPLOAD_CAPTION"_id, MB_OK);
                return false;
            }
        }
    }
    return true;
}
