// The publishing commands without the tray: the end-to-end tests run a manifest through the real publishing steps
// against the stand-in service, as the tray's entries do once the file is chosen. Every message box is answered
// as planned and printed as "box: CAPTION | TEXT"; progress windows are not drawn.
//
//   publish_runner items|achievements MANIFEST LOGIN PASSWORD [ANSWERS]
//
// ANSWERS is a comma list of the buttons to press, in order: ok, cancel, yes, no; any box beyond them gets OK.
#include <windows.h>

#include "boxwatch.h"

#include "client/base/text/convert.h"
#include "client/base/text/texttable.h"
#include "client/publishing/manifest/readers.h"
#include "client/publishing/publisher.h"
#include "client/system/settings/settings.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

std::vector<int> plannedAnswers(const wchar_t* text)
{
    std::vector<int> answers;
    std::wstring list = text ? text : L"";
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(L',', start);
        if (end == std::wstring::npos)
            end = list.size();
        const std::wstring word = list.substr(start, end - start);
        answers.push_back(word == L"cancel" ? IDCANCEL : word == L"yes" ? IDYES : word == L"no" ? IDNO : IDOK);
        start = end + 1;
    }
    return answers;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 5)
        return 2;
    loadTextTable(L"en_locale");
    keepXmlTextAsWritten();
    ktSettings& settings = getSettings();
    settings.loadSettingValues(argv[3]);
    settings.setPassword(argv[4], false);

    std::vector<ktSeenBox> boxes;
    {
        ktBoxWatcher watcher(plannedAnswers(argc > 5 ? argv[5] : nullptr));
        if (std::wcscmp(argv[1], L"items") == 0)
            publishManifestFile(argv[2], &publishItemsOfManifest);
        else
            publishManifestFile(argv[2], &publishAchievementsOfManifest);
        boxes = watcher.boxes();
    }
    // One line per box; the text's own line breaks are written as \n.
    for (const ktSeenBox& box : boxes) {
        std::string text = wideToUtf8(box.text.c_str()).c_str();
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
            text.replace(at, 1, "\\n");
        const std::string line = "box: " + std::string(wideToUtf8(box.caption.c_str()).c_str()) + " | " + text + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fflush(stdout);
    return 0;
}
