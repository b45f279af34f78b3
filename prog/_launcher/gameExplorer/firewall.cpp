/*
 * Adds a program to the Windows Firewall's list of authorized applications, or takes it off,
 * through COM. Both public calls hand their step to withProfile, which sets up COM, fetches the
 * firewall's current profile and lends it to the step. Each step first asks whether the program is
 * already enabled and changes the list only when that answer calls for it. Failures travel up as
 * HRESULTs and are traced at each level, but the public calls return 0 whatever happens.
 */
#include "prog/_launcher/gameExplorer/firewall.h"

#include "prog/_launcher/gameExplorer/comScope.h"
#include "prog/_launcher/textConv.h"

// The firewall's interface ids are in no import library: they are defined here.
#include <initguid.h>

#include <netfw.h>

namespace launcher {

namespace {

void traceFailure(const char* what, HRESULT hr)
{
    // The code is printed as eight hex digits: E_OUTOFMEMORY comes out as 0x8007000e.
    outDebugPrintf("%s failed: 0x%08lx\n", what, static_cast<unsigned long>(hr));
}

void traceState(const wchar_t* path, const char* state)
{
    // The temporary string from wideToAnsi lives until the end of this statement, so its c_str()
    // stays valid for the call.
    outDebugPrintf("Authorized application %s is %s in the firewall.\n", wideToAnsi(path).c_str(), state);
}

// On success the caller owns the reference left in `profile`; on failure before the last call it
// stays null. The manager and policy are only steps on the way and are released on return.
HRESULT WindowsFirewallInitialize(INetFwProfile** profile)
{
    *profile = nullptr;
    ComPtr<INetFwMgr> manager;
    HRESULT hr = CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr, manager.putVoid());
    if (FAILED(hr)) {
        traceFailure("CoCreateInstance", hr);
        return hr;
    }
    ComPtr<INetFwPolicy> policy;
    hr = manager->get_LocalPolicy(policy.put());
    if (FAILED(hr)) {
        traceFailure("get_LocalPolicy", hr);
        return hr;
    }
    hr = policy->get_CurrentProfile(profile);
    if (FAILED(hr))
        traceFailure("get_CurrentProfile", hr);
    return hr;
}

// A failure means the state is unknown, and callers stop there. S_OK with `enabled` false covers
// both a program that is not listed and one listed but switched off.
HRESULT WindowsFirewallAppIsEnabled(INetFwProfile* profile, const wchar_t* path, bool& enabled)
{
    enabled = false;
    ComPtr<INetFwAuthorizedApplications> apps;
    HRESULT hr = profile->get_AuthorizedApplications(apps.put());
    if (FAILED(hr)) {
        traceFailure("get_AuthorizedApplications", hr);
        return hr;
    }
    const ComString name(path);
    if (!name) {
        traceFailure("SysAllocString", E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    ComPtr<INetFwAuthorizedApplication> app;
    // Item fails for a program that is not in the list, so a failure here is an answer, not an
    // error; the callers go on with "disabled".
    if (FAILED(apps->Item(name.get(), app.put())) || !app) {
        traceState(path, "disabled");
        return S_OK;
    }
    VARIANT_BOOL on = VARIANT_FALSE;
    hr = app->get_Enabled(&on);
    if (FAILED(hr)) {
        traceFailure("get_Enabled", hr);
        return hr;
    }
    // VARIANT_TRUE is -1, not 1, hence the comparison with VARIANT_FALSE.
    enabled = on != VARIANT_FALSE;
    traceState(path, enabled ? "enabled" : "disabled");
    return S_OK;
}

HRESULT WindowsFirewallAddApp(INetFwProfile* profile, const wchar_t* path, const wchar_t* displayName)
{
    bool enabled = false;
    HRESULT hr = WindowsFirewallAppIsEnabled(profile, path, enabled);
    if (FAILED(hr)) {
        traceFailure("WindowsFirewallAppIsEnabled", hr);
        return hr;
    }
    // An enabled entry is left as it is, including the name it was added under.
    if (enabled)
        return S_OK;
    ComPtr<INetFwAuthorizedApplications> apps;
    if (FAILED(hr = profile->get_AuthorizedApplications(apps.put()))) {
        traceFailure("get_AuthorizedApplications", hr);
        return hr;
    }
    ComPtr<INetFwAuthorizedApplication> app;
    hr = CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                          IID_INetFwAuthorizedApplication, app.putVoid());
    if (FAILED(hr)) {
        traceFailure("CoCreateInstance", hr);
        return hr;
    }
    const ComString image(path);
    // A null or empty display name leaves this string null, so the call ends below with
    // E_OUTOFMEMORY and nothing is added.
    const ComString name(displayName && *displayName ? displayName : nullptr);
    if (!image || !name) {
        traceFailure("SysAllocString", E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    // The entry is filled in completely before Add puts it in the list.
    if (FAILED(hr = app->put_ProcessImageFileName(image.get()))) {
        traceFailure("put_ProcessImageFileName", hr);
        return hr;
    }
    if (FAILED(hr = app->put_Name(name.get()))) {
        traceFailure("put_Name", hr);
        return hr;
    }
    if (FAILED(hr = apps->Add(app.get()))) {
        traceFailure("Add", hr);
        return hr;
    }
    traceState(path, "now enabled");
    return S_OK;
}

HRESULT WindowsFirewallDelApp(INetFwProfile* profile, const wchar_t* path)
{
    bool enabled = false;
    HRESULT hr = WindowsFirewallAppIsEnabled(profile, path, enabled);
    if (FAILED(hr)) {
        traceFailure("WindowsFirewallAppIsEnabled", hr);
        return hr;
    }
    // A listed but disabled program is the user's decision; it stays.
    if (!enabled)
        return S_OK;
    ComPtr<INetFwAuthorizedApplications> apps;
    if (FAILED(hr = profile->get_AuthorizedApplications(apps.put()))) {
        traceFailure("get_AuthorizedApplications", hr);
        return hr;
    }
    const ComString image(path);
    if (!image) {
        traceFailure("SysAllocString", E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    // The entry is removed by its image path, the same key the state was looked up with.
    if (FAILED(hr = apps->Remove(image.get()))) {
        traceFailure("Remove", hr);
        return hr;
    }
    traceState(path, "now disabled");
    return S_OK;
}

template <typename Step>
int withProfile(Step step)
{
    // Declared before the profile, so it is destroyed after it: the interface must be released
    // before COM is given back.
    const ComScope com;
    if (!com.usable())
        return 0;
    ComPtr<INetFwProfile> profile;
    if (const HRESULT hr = WindowsFirewallInitialize(profile.put()); FAILED(hr)) {
        traceFailure("WindowsFirewallInitialize", hr);
        return 0;
    }
    // The step only borrows the profile and finishes before this returns, so the callers' lambdas
    // may capture their parameters by reference.
    step(profile.get());
    return 0;
}

} // namespace

int addFirewallException(const wchar_t* programPath, const wchar_t* displayName)
{
    return withProfile([&](INetFwProfile* profile) {
        if (const HRESULT hr = WindowsFirewallAddApp(profile, programPath, displayName); FAILED(hr))
            traceFailure("WindowsFirewallAddApp", hr);
    });
}

int removeFirewallException(const wchar_t* programPath)
{
    return withProfile([&](INetFwProfile* profile) {
        if (const HRESULT hr = WindowsFirewallDelApp(profile, programPath); FAILED(hr))
            traceFailure("WindowsFirewallDelApp", hr);
    });
}

} // namespace launcher
