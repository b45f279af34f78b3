// Opens one of the client's dialogs or popups in a chosen language with made-up data, for screenshots and for
// end-to-end tests that drive the dialogs with real input. What the dialog returns, and every setting or action it
// asks for, is written to the --out file as key=value lines.
//
//   uishow DIALOG [--lang xx] [--out FILE] [--layout FILE] [--logged-in] [--proxy-mode N] [--popups-pos N]
//          [--reopen N] [--popups N] [--repeat N] [--auto-close MS] [--place NAME=X,Y[,W,H]]
//          [--news-html HTML]
#include <winsock2.h>
#include <windows.h>

#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/base/threads/mainthread.h"
#include "client/publishing/wizard/gameitems.h"
#include "client/ui/behaviors/behaviors.h"
#include "client/ui/dialogs/about.h"
#include "client/ui/dialogs/changepass.h"
#include "client/ui/dialogs/entertext.h"
#include "client/ui/dialogs/friends.h"
#include "client/ui/dialogs/login.h"
#include "client/ui/dialogs/newchannel.h"
#include "client/ui/dialogs/options.h"
#include "client/ui/dialogs/progress.h"
#include "client/ui/dlg/htmldlg.h"
#include "client/ui/entry.h"
#include "client/ui/host.h"
#include "client/ui/popups/achievement.h"
#include "client/ui/popups/useronline.h"
#include "tests/programs/gdi_objects.h"
#include "tests/programs/uishow/fakes.h"
#include "tests/programs/uishow/layout.h"
#include "tests/programs/uishow/stage.h"

#include <cstdio>
#include <cwchar>

namespace {

// What one run should show. Choices that the fakes hold, such as the login state or the popup
// position, are not here: parseOptions writes them straight into the fakes. reopen counts extra
// openings of one friends dialog object, while repeat counts whole calls of showDialog.
struct Options {
    ktWString dialog;
    ktWString language = L"en";
    int reopen = 0;
    int popups = 3;
    int repeat = 1;
    int autoCloseMs = 0;
    bool hold = false;
};

// Where the pages' links go: into the log.
class ShowLinks : public ktUrlOpener {
public:
    void openUrl(const ktWString& url) override { record(L"open_url", url); }
};

// Runs the program's loop until no popup is left.
void runUntilPopupsDone()
{
    MSG message{};
    // The count is tested first because GetMessageW blocks: with no popup left it could wait for a
    // message that never comes. It returns 0 on WM_QUIT and -1 on an error, and both end the loop.
    while (queuedPopupCount() > 0 && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        runQueuedTasks();
    }
}

// Serves a dialog that is already open until its window is gone. Queued tasks run after each
// message, so work handed to the main thread gets done while the dialog is up.
void runWhileOpen(ktHTMLBasedDlg& dialog)
{
    MSG message{};
    while (dialog.window() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        runQueuedTasks();
    }
}

// Ends whichever dialog is open, so that a run of openings needs no input.
void CALLBACK closeOpenDialog(HWND, UINT, UINT_PTR, DWORD)
{
    // With no matching dialog the tick does nothing, and the timer tries again a period later. One
    // timer can thus close the dialogs of several rounds.
    if (ktHTMLBasedDlg* dialog = findOpenDialogByFlags(DLG_POPUP, 1))
        dialog->endDialog(DLG_RESULT_CANCEL);
}

// The suffix becomes part of the key: _first gives handles_first, and an empty one gives plain
// handles, so both sets can stand in one log and be compared.
void recordCounts(const wchar_t* suffix)
{
    record((ktWString(L"handles") + suffix).c_str(), formatWString(L"%lu", handleCount()));
    record((ktWString(L"gdi_objects") + suffix).c_str(), formatWString(L"%lu", gdiObjectCount()));
    record((ktWString(L"user_objects") + suffix).c_str(),
           formatWString(L"%lu", GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)));
    record((ktWString(L"private_bytes") + suffix).c_str(), formatWString(L"%lu", privateBytes()));
}

ktWString caption(ktTextId id)
{
    return lookupText(id);
}

// Opens the dialog named on the command line and logs its outcome. The return value is the
// program's exit status, not the dialog's result: 0 for a name handled here even if the dialog was
// cancelled, 2 for an unknown one. Captions are looked up on the way, so the text table must be
// loaded before the call.
int showDialog(const Options& options)
{
    const ktWString& name = options.dialog;
    HWND owner = mainWindowHandle();
    if (name == L"login" || name == L"login-fast") {
        ktLoginDlg dialog(L"", L"");
        // The result comes from open itself, and the fields are read from the object afterwards.
        // The progress and friends dialogs below differ: they are served by runWhileOpen and give
        // their outcome through result().
        const int result = dialog.open(owner, caption("CAPTION_LOGIN"_id), ktWString(L"dlg_login.htm"));
        record(L"result", formatWString(L"%d", result));
        record(L"login", dialog.login);
        record(L"password", dialog.password);
        record(L"remember", dialog.remember ? L"1" : L"0");
        return 0;
    }
    if (name == L"options") {
        ktOptionsDlg dialog;
        const int result = dialog.open(owner, caption("CAPTION_OPTIONS"_id), ktWString(L"dlg_options.htm"));
        record(L"result", formatWString(L"%d", result));
        return 0;
    }
    if (name == L"pass" || name == L"pass-own") {
        ktChangePassDlg dialog(name == L"pass-own");
        // The caption text serves as a format string here, so its translations must agree with the
        // one wide string argument passed.
        const ktWString title = formatWString(lookupText("CAPTION_CHANGE_PASS"_id).c_str(), L"anna.k@example.com");
        const int result = dialog.open(owner, title, ktWString(L"dlg_pass.htm"));
        record(L"result", formatWString(L"%d", result));
        record(L"generate", dialog.generatePassword ? L"1" : L"0");
        record(L"new_password", dialog.newPassword);
        return 0;
    }
    if (name == L"newchannel") {
        ktNewChannelDlg dialog;
        const int result = dialog.open(owner, caption("CAPTION_NEW_CHANNEL"_id), ktWString(L"dlg_new_channel.htm"));
        record(L"result", formatWString(L"%d", result));
        record(L"channel", dialog.channel);
        record(L"channel_password", dialog.channelPassword);
        return 0;
    }
    if (name == L"entertext") {
        ktEnterTextDlg dialog("CHANNEL_PASS_DESC"_id, L"");
        const int result = dialog.open(owner, caption("CAPTION_PASS_CHANNEL"_id), ktWString(L"dlg_enter_pass.htm"));
        record(L"result", formatWString(L"%d", result));
        record(L"text", dialog.text);
        return 0;
    }
    if (name == L"fatal") {
        ktFatalErrorDlg dialog(fakeCrashReport().c_str(), fakeSettings().loggedIn);
        const int result = dialog.open(owner, caption("CAPTION_FATAL"_id), ktWString(L"dlg_fatal.htm"));
        record(L"result", formatWString(L"%d", result));
        record(L"attach_email", dialog.attachEmail ? L"1" : L"0");
        return 0;
    }
    if (name == L"about") {
        ktAboutDlg dialog;
        const int result = dialog.open(owner, caption("CAPTION_ABOUT"_id), ktWString(L"dlg_about.htm"));
        record(L"result", formatWString(L"%d", result));
        return 0;
    }
    if (name == L"progress") {
        ktProgressDlg dialog(false);
        dialog.open(owner, caption("CAPTION_PROGRESS"_id), ktWString(L"dlg_progress.htm"));
        record(L"opened", L"1");
        // Started only after open, because the worker reports to the dialog from its first step
        // and finally posts to its window. runWhileOpen must follow, as that WM_CLOSE is handled
        // only when this thread pumps messages.
        runFakeProgress(dialog, options.hold);
        runWhileOpen(dialog);
        record(L"result", formatWString(L"%d", dialog.result()));
        return 0;
    }
    if (name == L"friends") {
        ktFriendsDlg dialog(&fakeFriends(), &fakeBlacklist());
        // The same object is opened each time, so what it keeps from one opening to the next takes
        // part in the run. With --reopen 2 there are three openings, logged as opened=1 to
        // opened=3, and a single result line after the last.
        for (int opening = 0; opening <= options.reopen; ++opening) {
            dialog.open(nullptr, caption("CAPTION_FRIENDS"_id), ktWString(L"dlg_friends.htm"));
            record(L"opened", formatWString(L"%d", opening + 1));
            runWhileOpen(dialog);
        }
        record(L"result", formatWString(L"%d", dialog.result()));
        return 0;
    }
    if (name == L"popup-connection" || name == L"popup-online" || name == L"popups") {
        const int count = name == L"popups" ? options.popups : 1;
        for (int i = 0; i < count; ++i) {
            // Even positions are online and odd ones offline. With the default of three, popups
            // shows <b>x online, then the connection popup with false, then friend3 online;
            // popup-connection alone has i at 0 and so shows the online form.
            const bool online = i % 2 == 0;
            if (name == L"popup-connection" || (name == L"popups" && i == 1))
                createConnectionPopup(online);
            else
                createUserOnlinePopup(i == 0 ? ktWString(L"<b>x") : formatWString(L"friend%d", i + 1),
                                      ktWString(L"/avatars/1.png"), online);
            // The presence task hands its popup to the main thread, which builds it as the client's does.
            runQueuedTasks();
        }
        // The loop starts only after the last popup has been created, so several can be waiting
        // together. The log line after it tells a test that the count has reached zero.
        runUntilPopupsDone();
        record(L"popups_done", L"1");
        return 0;
    }
    if (name == L"gameitems") {
        // A game asks to publish a file of its title: the wizard reads the title and the user's items from the
        // service, then offers its pages.
        const int result = runGameItemsDialog(owner, ktWString(L"HRW"), ktWString(L"C:\\harrow\\maps\\north.map"));
        record(L"result", formatWString(L"%d", result));
        return 0;
    }
    if (name == L"popup-achievement") {
        // As the game's request has it built on the UI thread: it asks the service for its texts, then shows.
        new ktAchievementPopup(ktWString(L"HRW"), ktWString(L"first_steps"));
        // No pointer to the popup is kept, so the popup count is the only sign here that it has
        // finished.
        runUntilPopupsDone();
        record(L"popups_done", L"1");
        return 0;
    }
    if (name == L"chat") {
        showChatWindow(options.language);
        return 0;
    }
    // Tried last, so a name handled above does not get here. False means that no web dialog took
    // the name, which is then reported as unknown.
    if (showWebDialog(name))
        return 0;
    std::fwprintf(stderr, L"uishow: unknown dialog %ls\n", name.c_str());
    return 2;
}

// Some options act while later arguments are still unread: --out opens the log and --layout starts
// its timer. The first argument that no option branch takes becomes the dialog name, and further
// ones are ignored. _wtoi gives 0 for text that is no number, so --popups abc asks for no popups.
Options parseOptions(int argc, wchar_t** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const ktWString argument(argv[i]);
        // Keeps argv[++i] within the array. The value is read and stepped over at once, so in
        // --lang de the de is not taken for the dialog name.
        const bool hasValue = i + 1 < argc;
        if (argument == L"--lang" && hasValue)
            options.language = argv[++i];
        else if (argument == L"--out" && hasValue)
            setRecordFile(argv[++i]);
        else if (argument == L"--layout" && hasValue)
            startLayoutSnapshots(argv[++i], 150);
        else if (argument == L"--logged-in")
            fakeSettings().loggedIn = true;
        else if (argument == L"--proxy-mode" && hasValue)
            fakeSettings().proxyMode = static_cast<std::uint32_t>(_wtoi(argv[++i]));
        else if (argument == L"--popups-pos" && hasValue)
            fakeSettings().popupsPos = static_cast<std::uint32_t>(_wtoi(argv[++i]));
        else if (argument == L"--hold")
            options.hold = true;
        else if (argument == L"--value" && hasValue)
            addStartValue(argv[++i]);
        else if (argument == L"--news-html" && hasValue)
            fakeNewsHtml() = argv[++i];
        else if (argument == L"--place" && hasValue)
            storeWindowPlace(argv[++i]);
        else if (argument == L"--avatar" && hasValue)
            fakeAvatarUrl() = argv[++i];
        else if (argument == L"--reopen" && hasValue)
            options.reopen = _wtoi(argv[++i]);
        else if (argument == L"--popups" && hasValue)
            options.popups = _wtoi(argv[++i]);
        else if (argument == L"--repeat" && hasValue)
            options.repeat = _wtoi(argv[++i]);
        else if (argument == L"--auto-close" && hasValue)
            options.autoCloseMs = _wtoi(argv[++i]);
        else if (options.dialog.empty())
            options.dialog = argument;
    }
    return options;
}

} // namespace

// Returns 2 for a missing or unknown dialog name or a locale that does not load, 1 when the HTML
// engine is not ready, and 0 otherwise.
int wmain(int argc, wchar_t** argv)
{
    const Options options = parseOptions(argc, argv);
    if (options.dialog.empty()) {
        std::fwprintf(stderr, L"usage: uishow DIALOG [--lang xx] [--out FILE] [--logged-in]\n");
        return 2;
    }
    // The fake store is in place before the stage is built and the first dialog opens. Options
    // already parsed into the fakes are kept, since installing only hands over a pointer.
    installFakeSettings();
    fakeSettings().language = options.language;
    if (!loadTextTable(options.language + L"_locale")) {
        std::fwprintf(stderr, L"uishow: no locale %ls\n", options.language.c_str());
        return 2;
    }
    // Declared before the stage, which is given its address, so it is destroyed after the stage.
    ShowLinks links;
    const ktInterfaceStage stage(&links);
    if (!stage.ready()) {
        std::fwprintf(stderr, L"uishow: the HTML engine did not load\n");
        return 1;
    }
    if (options.autoCloseMs > 0)
        SetTimer(nullptr, 0, static_cast<UINT>(options.autoCloseMs), closeOpenDialog);
    int status = 0;
    // Stops at the first failing round, so an unknown name is reported once however large --repeat
    // is. With --repeat 0 no dialog opens and only the final counts are logged.
    for (int round = 0; round < options.repeat && status == 0; ++round) {
        status = showDialog(options);
        // The counts after the first opening are the base that later ones are measured against.
        if (round == 0)
            recordCounts(L"_first");
    }
    // Taken after the last round, when showDialog's local dialog objects are gone. With a single
    // round both sets describe the same opening, so growth per opening shows only with a larger
    // --repeat.
    recordCounts(L"");
    return status;
}
