// The dialogs that need the web client: news and profile. Without the web client this build shows neither.
#include "tests/programs/uishow/fakes.h"

#ifdef UISHOW_WITH_WEB
#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/ui/dialogs/news.h"
#include "client/ui/dialogs/profile.h"
#include "client/ui/entry.h"
#include "client/ui/text/counts.h"

#include <thread>

bool showWebDialog(const ktWString& name)
{
    if (name == L"news") {
        auto* list = new ktNewsList;
        const wchar_t* texts[] = {
            L"<h1>Harrow: the winter update</h1><p>New maps, a new campaign and <a "
            L"href=\"http://www.kestra.example/item.php?id=7\">twelve new weapons</a>.</p>",
            L"<h1>Weekend sale</h1><p>Every game of the catalogue at half price until Monday.</p>",
            L"<h1>Kestra 1.4</h1><p>Friends, chat and achievements in one place.</p>",
        };
        for (int i = 0; i < 3; ++i)
            list->items.push_back(ktNewsItem{formatWString(L"n%d", i + 1),
                                             i == 0 && !fakeNewsHtml().empty() ? fakeNewsHtml() : ktWString(texts[i]),
                                             formatWString(L"http://www.kestra.example/news.php?id=%d", i + 1)});
        // As the main window opens the news: the caption counts the items, and the dialog owns itself.
        openNewsDialog(list, formatLocaleText2("CAPTION_NEWS"_id, 1, 3));
        MSG message{};
        while (findOpenDialogByName(ktWString(L"dlg_news.htm")) && GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            runQueuedTasks();
        }
        record(L"news_closed", L"1");
        return true;
    }
    if (name == L"profile") {
        ktProfileDlg dialog(ktWString(L"<i>newcomer</i>"), ktWString(), &fakeFriends(), &fakeBlacklist());
        // The made-up reply arrives once the page is up, as the fetch's would.
        auto* fields = new ktReplyFields;
        (*fields)[ktString("id")] = L"99";
        (*fields)[ktString("name")] = L"Adam Nowak";
        (*fields)[ktString("location")] = L"Kraków";
        (*fields)[ktString("motto")] = L"Zawsze do przodu";
        (*fields)[ktString("url")] = L"https://adam.example";
        (*fields)[ktString("level")] = L"moderator";
        (*fields)[ktString("ach_cnt")] = L"5";
        (*fields)[ktString("game_cnt")] = L"2";
        (*fields)[ktString("ava")] = fakeAvatarUrl();
        std::thread([fields] {
            Sleep(300);
            HWND window = nullptr;
            for (int i = 0; i < 100 && !window; ++i, Sleep(50))
                window = FindWindowW(L"ktHTMLBasedDlg", nullptr);
            if (!postRecordTo(window, WM_KT_PROFILE_DATA, 0, fields))
                delete fields;
        }).detach();
        const int result =
            dialog.open(mainWindowHandle(), lookupText("CAPTION_PROFILE"_id), ktWString(L"dlg_profile.htm"));
        record(L"result", formatWString(L"%d", result));
        return true;
    }
    return false;
}
#else
bool showWebDialog(const ktWString&)
{
    return false;
}
#endif
