// A program that links the engine through its import library, as the launcher does: the __stdcall names the header
// declares resolve to the DLL's plain exports.
#include "platform/html/include/htmlayout.h"

#include <gtest/gtest.h>

namespace {

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Starts at FALSE, so a message the engine leaves unmarked goes to DefWindowProcW and the
    // engine's result is dropped.
    BOOL handled = FALSE;
    const LRESULT r = HTMLayoutProcND(hwnd, msg, wParam, lParam, &handled);
    return handled ? r : DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

TEST(EngineImports, ResolveToTheDllsPlainExports)
{
    // GetModuleHandleW loads nothing itself, so a handle here shows that linking the import
    // library already brought the DLL into the process.
    ASSERT_NE(GetModuleHandleW(L"htmlayout.dll"), nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KestraEngineImportsTest";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
    const char page[] = "<body style='margin:0'><div id=d style='width:77px'>x</div></body>";
    // The size passed is without the literal's closing null, which is not part of the page.
    ASSERT_TRUE(HTMLayoutLoadHtml(hwnd, reinterpret_cast<const BYTE*>(page), sizeof page - 1));
    EXPECT_EQ(HTMLayoutGetMinWidth(hwnd), 77u);
    HELEMENT root = nullptr, found = nullptr;
    ASSERT_EQ(HTMLayoutGetRootElement(hwnd, &root), HLDOM_OK);
    UINT uid = 0;
    ASSERT_EQ(HTMLayoutGetElementUID(root, &uid), HLDOM_OK);
    // The root's UID is looked up again in the same window and must give back the same element
    // handle.
    EXPECT_EQ(HTMLayoutGetElementByUID(hwnd, uid, &found), HLDOM_OK);
    EXPECT_EQ(found, root);
    EXPECT_EQ(HTMLayoutGetRootElement(nullptr, &root), HLDOM_INVALID_HWND);
    DestroyWindow(hwnd);
}
