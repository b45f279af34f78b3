// What the launcher calls of Windows Games Explorer, which the system's headers here do not declare.
#pragma once

#include <windows.h>

#include <oaidl.h>

// The numbers are passed to the system through AddGame, so they must keep these values.
enum GAME_INSTALL_SCOPE {
    GIS_NOT_INSTALLED = 1,
    GIS_CURRENT_USER = 2,
    GIS_ALL_USERS = 3,
};

// {9A5EA990-3034-4D6F-9128-01F3C61022BC}
inline constexpr CLSID kClsidGameExplorer = {
    0x9a5ea990, 0x3034, 0x4d6f, {0x91, 0x28, 0x01, 0xf3, 0xc6, 0x10, 0x22, 0xbc}};
// {E7B2FB72-D728-49B3-A5F2-18EBF5F1349E}
inline constexpr IID kIidGameExplorer = {0xe7b2fb72, 0xd728, 0x49b3, {0xa5, 0xf2, 0x18, 0xeb, 0xf5, 0xf1, 0x34, 0x9e}};

// Calls go through the table of virtual functions, so the order must match the system's interface.
// UpdateGame has to stay although the launcher does not call it: without it, VerifyAccess would
// move from slot 6 to slot 5, counting from 0 with IUnknown's three methods first.
struct IGameExplorer : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddGame(BSTR gdfBinaryPath, BSTR gameInstallDirectory,
                                              GAME_INSTALL_SCOPE installScope, GUID* instanceId) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGame(GUID instanceId) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateGame(GUID instanceId) = 0;
    virtual HRESULT STDMETHODCALLTYPE VerifyAccess(BSTR gdfBinaryPath, BOOL* hasAccess) = 0;
};
