#include <windows.h>

#include "client/publishing/upload/update.h"

#include "client/base/text/texttable.h"
#include "client/base/web/multipart.h"
#include "client/base/win/msgbox.h"
#include "client/publishing/manifest/item.h"
#include "client/publishing/upload/media.h"
#include "client/publishing/upload/newitem.h"
#include "client/web/hosts.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

bool buildUpdateForm(ktByteBuffer& form, ktString& boundary, const ktWString& guid, const ktManifestItem& item,
                     ktUpdateMode mode, bool* toldAlready)
{
    ktByteBuffer().swap(form);
    buildItemForm(form, boundary, guid, item);
    const char* b = boundary.c_str();
    if (mode != ktUpdateMode::KeepFiles) {
        ktByteBuffer torrent;
        ktWStringList files;
        if (!makeItemTorrent(form, item.rootPath, item.rootName, guid, item.execute, torrent, b, files, toldAlready))
            return false;
    }
    appendFormString(form, "update", ktString("1"), b);
    if (mode == ktUpdateMode::ReplaceFiles)
        appendFormString(form, "reload_torrent", ktString("1"), b);
    if (!uploadScreenshots(form, item, b))
        return false;
    if (item.removeScreenshots)
        appendFormString(form, "remove_screenshots", ktString("1"), b);
    if (!uploadMp3Previews(form, item, guid, b))
        return false;
    closeFormBody(form, b);
    return true;
}

bool publishItemUpdate(const ktWString& guid, const ktManifestItem& item, bool& toldAlready)
{
    ktUpdateMode mode = ktUpdateMode::First;
    for (;;) {
        ktByteBuffer form;
        ktString boundary;
        if (!buildUpdateForm(form, boundary, guid, item, mode, &toldAlready))
            return false;
        ktByteBuffer reply;
        if (!ktWebClient::instance().sendRequest(apiUrl("add_torrent.php").c_str(), &form, &reply, boundary.c_str(),
                                                 nullptr))
            return false;
        switch (getResultCode(terminatedBytes(reply))) {
        case RESULT_ALREADYTORRENT:
            switch (askQuestionCustom(lookupText("ALREADY_TORRENT_TEXT"_id), "ALREADY_TORRENT_CAPTION"_id, "REWRITE"_id,
                                      "NOWRITE"_id, std::nullopt, MB_YESNOCANCEL | MB_DEFBUTTON3)) {
            case IDYES:
                mode = ktUpdateMode::ReplaceFiles;
                continue;
            case IDNO:
                mode = ktUpdateMode::KeepFiles;
                continue;
            case IDCANCEL:
                return true;
            default:
                return false;
            }
        case RESULT_DONE:
            if (mode != ktUpdateMode::KeepFiles && item.upload && !item.rootName.empty())
                toldAlready = !reloadTorrents(guid, item.title, item.rootPath);
            return true;
        default:
            return false;
        }
    }
}
