#include "client/ui/engine/loader.h"

#include "client/base/files/files.h"
#include "client/ui/dlg/htmldlg.h"
#include "client/ui/engine/binding.h"
#include "client/ui/engine/events.h"
#include "client/ui/engine/registry.h"

#include "platform/htmlkit/eventhandler.h"

#include <cwchar>

namespace {

bool startsWith(const wchar_t* text, const wchar_t* prefix)
{
    return text && std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

UINT serveLoadData(NMHL_LOAD_DATA* request, ktHTMLBasedDlg* dialog)
{
    const wchar_t* url = request->uri;
    if (startsWith(url, L"local:")) {
        ktByteBuffer data;
        if (loadResourceData(ktWString(url + 6), data))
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
    if (!loadResourceData(document, page))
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
