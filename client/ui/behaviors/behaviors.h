// The client's own HTML behaviours, named in the pages' style sheets: "exe_res" draws an icon of the program or of a
// system module, "hyperlink" opens an element's "href", "select_changer" shows the panel of the selected option, and
// "window_frame" resizes a dialog by the frame elements of its page. Each object serves every element it is attached
// to, in every window; none is ever unlinked from the kit's list. UI thread only.
#pragma once

#include <windows.h>

#include "client/base/strings.h"

#include "platform/htmlkit/eventhandler.h"

#include <cstdint>

// The application's way of opening an address in the user's browser.
class ktUrlOpener {
public:
    virtual void openUrl(const ktWString& url) = 0;

protected:
    ~ktUrlOpener() = default;
};

class ktExeResBehavior : public htmlBehavior {
public:
    ktExeResBehavior();
    ~ktExeResBehavior() override;

    void attached(HELEMENT element) override;
    bool onDraw(HELEMENT element, UINT layer, HDC dc, const RECT& area) override;

    // Makes sure the cache holds the program's icon of that name.
    void loadOwnIcon(const ktWString& res);
    // Loads the element's module icon into the cache; the key used, or empty when nothing was loaded.
    ktWString loadModuleIcon(HELEMENT element, const ktWString& res);

    std::size_t cachedIcons() const { return m_iconCache.size(); }
    HICON cachedIcon(const ktWString& key) const;

private:
    ktMap<ktWString, HICON> m_iconCache;
    ktVector<HMODULE> m_loadedModules;
};

class ktHyperlinkBehavior : public htmlBehavior {
public:
    explicit ktHyperlinkBehavior(ktUrlOpener* urlOpener);
    bool onMouse(HELEMENT element, HELEMENT target, UINT code, POINT position, UINT buttons, UINT keys) override;
    // Enter on the focused link opens it, as a click does.
    bool onKey(HELEMENT element, HELEMENT target, UINT code, UINT key, UINT keys) override;

private:
    ktUrlOpener* m_urlOpener; // not owned
};

class ktSelectChangerBehavior : public htmlBehavior {
public:
    ktSelectChangerBehavior();
    void attached(HELEMENT element) override;
    bool onBehaviorEvent(HELEMENT element, HELEMENT target, HELEMENT source, UINT code, UINT_PTR reason) override;
};

class ktWindowFrameBehavior : public htmlBehavior {
public:
    ktWindowFrameBehavior();
    bool onMouse(HELEMENT element, HELEMENT target, UINT code, POINT position, UINT buttons, UINT keys) override;

    std::uint32_t edgeMask() const { return m_edgeMask; }

private:
    void beginResize(HELEMENT element);
    void endResize();
    void resizeStep(HELEMENT element);

    std::uint32_t m_edgeMask = 0; // 0x01 top, 0x02 bottom, 0x04 right, 0x08 left; 0 while no drag runs
    std::int32_t m_anchorX = 0;
    std::int32_t m_anchorY = 0;
};

// The one window-frame behaviour of the process, built by static initialisation.
ktWindowFrameBehavior& windowFrameBehavior();

// The three behaviours the application object owns, built in the order hyperlink, exe_res, select_changer.
class ktClientBehaviors {
public:
    explicit ktClientBehaviors(ktUrlOpener* urlOpener);
    ~ktClientBehaviors();
    ktClientBehaviors(const ktClientBehaviors&) = delete;
    ktClientBehaviors& operator=(const ktClientBehaviors&) = delete;

    ktExeResBehavior& exeRes() { return *m_exeRes; }

private:
    ktHyperlinkBehavior* m_hyperlink;
    ktExeResBehavior* m_exeRes;
    ktSelectChangerBehavior* m_selectChanger;
};
