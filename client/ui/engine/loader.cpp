#include "client/ui/engine/loader.h"

#include "client/base/files/files.h"
#include "client/ui/dlg/htmldlg.h"
#include "client/ui/engine/binding.h"
#include "client/ui/engine/events.h"
#include "client/ui/engine/registry.h"

#include "platform/htmlkit/eventhandler.h"

#include <cwchar>

namespace {

// The program's resource directory, read as the image holds it.
const IMAGE_RESOURCE_DIRECTORY* resourceRoot(const BYTE* base)
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    return directory.VirtualAddress ? reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY*>(base + directory.VirtualAddress)
                                    : nullptr;
}

const IMAGE_RESOURCE_DIRECTORY_ENTRY* entriesOf(const IMAGE_RESOURCE_DIRECTORY* directory)
{
    return reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY_ENTRY*>(directory + 1);
}

// Every entry is compared, so the order the resource compiler gave the names does not matter.
bool findRcdataByName(const wchar_t* wanted, const BYTE*& data, DWORD& size)
{
    const BYTE* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    const IMAGE_RESOURCE_DIRECTORY* root = resourceRoot(base);
    if (!root)
        return false;
    const BYTE* section = reinterpret_cast<const BYTE*>(root);
    const auto subdirectory = [section](const IMAGE_RESOURCE_DIRECTORY_ENTRY& entry) {
        return reinterpret_cast<const IMAGE_RESOURCE_DIRECTORY*>(section + entry.OffsetToDirectory);
    };
    const std::size_t wantedLength = std::wcslen(wanted);
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* types = entriesOf(root);
    for (WORD t = 0; t < root->NumberOfNamedEntries + root->NumberOfIdEntries; ++t) {
        if (types[t].NameIsString || types[t].Id != 10 || !types[t].DataIsDirectory)
            continue;
        const IMAGE_RESOURCE_DIRECTORY* names = subdirectory(types[t]);
        const IMAGE_RESOURCE_DIRECTORY_ENTRY* entries = entriesOf(names);
        for (WORD n = 0; n < names->NumberOfNamedEntries; ++n) {
            const auto* name = reinterpret_cast<const IMAGE_RESOURCE_DIR_STRING_U*>(section + entries[n].NameOffset);
            if (!entries[n].NameIsString || !entries[n].DataIsDirectory || name->Length != wantedLength ||
                _wcsnicmp(name->NameString, wanted, wantedLength) != 0)
                continue;
            const IMAGE_RESOURCE_DIRECTORY* languages = subdirectory(entries[n]);
            if (languages->NumberOfNamedEntries + languages->NumberOfIdEntries == 0)
                return false;
            const IMAGE_RESOURCE_DIRECTORY_ENTRY& language = entriesOf(languages)[0];
            const auto* leaf = reinterpret_cast<const IMAGE_RESOURCE_DATA_ENTRY*>(section + language.OffsetToData);
            data = base + leaf->OffsetToData;
            size = leaf->Size;
            return true;
        }
    }
    return false;
}

bool startsWith(const wchar_t* text, const wchar_t* prefix)
{
    return text && std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

UINT serveLoadData(NMHL_LOAD_DATA* request, ktHTMLBasedDlg* dialog)
{
    const wchar_t* url = request->uri;
    if (startsWith(url, L"local:")) {
        ktByteBuffer data;
        if (loadPageResource(ktWString(url + 6), data))
            htmlApi().HTMLayoutDataReady(request->hdr.hwndFrom, url, data.data(), static_cast<DWORD>(data.size()));
        return 0;
    }
    if (dialog && startsWith(url, L"http://"))
        return dialog->loadHttpData(ktWString(url)) ? 1 : 0;
    if (startsWith(url, L"res:"))
        return 1;
    return 0;
}

} // namespace

bool loadPageResource(const ktWString& name, ktByteBuffer& data)
{
    if (loadResourceData(name, data))
        return true;
    // The resource compiler and the system's loader may order names with '_' differently, so that a look-up by name
    // misses a resource that is there ("DLG_NEWS_HTM" beside "DLG_NEW_CHANNEL_HTM"). A walk over the directory finds
    // it.
    ktWString wanted = name;
    for (wchar_t& unit : wanted) {
        if (unit >= L'a' && unit <= L'z')
            unit = static_cast<wchar_t>(unit - L'a' + L'A');
        else if (!((unit >= L'A' && unit <= L'Z') || (unit >= L'0' && unit <= L'9')))
            unit = L'_';
    }
    const BYTE* bytes = nullptr;
    DWORD size = 0;
    if (!findRcdataByName(wanted.c_str(), bytes, size))
        return false;
    data.assign(bytes, bytes + size);
    return true;
}

bool bindHtmlNotifications(HWND window, ktHTMLBasedDlg* dialog)
{
    htmlApi().HTMLayoutSetCallback(window, onHtmlLayoutNotify, dialog);
    htmlApi().HTMLayoutSetMode(window, 0);
    return true;
}

UINT CALLBACK onHtmlLayoutNotify(UINT, WPARAM, LPARAM lParam, LPVOID context)
{
    auto* header = reinterpret_cast<NMHL_HEADER*>(lParam);
    if (!header)
        return 0;
    switch (header->code) {
    case kNotifyAttachBehavior:
        attachNamedBehavior(reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(lParam));
        return 0;
    case kNotifyLoadData:
        return serveLoadData(reinterpret_cast<NMHL_LOAD_DATA*>(lParam), static_cast<ktHTMLBasedDlg*>(context));
    default:
        return 0;
    }
}

bool loadDialogDocument(HWND window, const ktWString& document)
{
    ktByteBuffer page;
    if (!loadPageResource(document, page))
        return false;
    const BOOL loaded = htmlApi().HTMLayoutLoadHtmlEx(window, page.empty() ? nullptr : page.data(),
                                                      static_cast<UINT>(page.size()), L"");
    attachDialogSink(window, elementRouter());
    return loaded != FALSE;
}

bool attachDialogSink(HWND window, htmlEventHandler& handler)
{
    HELEMENT root = nullptr;
    if (htmlApi().HTMLayoutGetRootElement(window, &root) != HLDOM_OK || !root ||
        htmlApi().HTMLayout_UseElement(root) != HLDOM_OK)
        return false;
    htmlApi().HTMLayoutAttachEventHandlerEx(root, &htmlEventHandler::elementProc, &handler, kHtmlGroupAll);
    htmlApi().HTMLayout_UnuseElement(root);
    return true;
}
