#include "client/core/links.h"

#include "client/base/threads/mainthread.h"
#include "client/core/application.h"
#include "client/web/links.h"

void openUrlFromPage(const ktWString& url)
{
    openUrlWithShell(mainWindowHandle(), url.c_str(), nullptr, SW_SHOW);
}

ktWString clientFilePath(const wchar_t* folder1, const wchar_t* folder2, const wchar_t* folder3,
                         const ktWString& fileName)
{
    ktWString path = exeFolder() + L"\\";
    for (const wchar_t* folder : {folder1, folder2, folder3}) {
        if (folder)
            path += ktWString(folder) + L"\\";
    }
    if (!fileName.empty() && (fileName.front() == L'/' || fileName.front() == L'\\'))
        path += fileName.substr(1);
    else
        path += fileName;
    return path;
}

const wchar_t* getClientVersionText()
{
    return clientVersionText();
}
