/*
 * Answers the messages by which games join the overlay, size their image, fetch handles and pass
 * on input, and keeps the stack of dialogs shown there. handleMessage maps a registered message
 * number to an OverlayMessage and, except for registration, shutdown and the wheel, finds the
 * session named by wParam before one method takes over. A session gets its event at registration
 * and its image at an accepted resize, so a game has to register, then resize, then ask for the
 * image. The drawing code shares m_sessions and m_windows and composes into the pixel buffers
 * allocated here.
 */
#include "client/gameapi/overlay/overlay.h"

#include <algorithm>
#include <cstring>

namespace {

// The values index both kMessageNames and m_messages, so a new entry needs the same position in
// the enum and the name table, and m_messages with its 16 slots has to grow with OV_MESSAGE_COUNT.
enum OverlayMessage {
    OV_GAME_REGISTER,
    OV_GAME_RESIZE,
    OV_GAME_SHUTDOWN,
    OV_GAME_MOUSE_MOVE,
    OV_GAME_MOUSE_LBUTTON_DN,
    OV_GAME_MOUSE_LBUTTON_UP,
    OV_GAME_MOUSE_RBUTTON_DN,
    OV_GAME_MOUSE_RBUTTON_UP,
    OV_GAME_MOUSE_MBUTTON_DN,
    OV_GAME_MOUSE_MBUTTON_UP,
    OV_GAME_KEYDOWN,
    OV_GAME_KEYUP,
    OV_REQUEST_SHARED_IMAGE,
    OV_REQUEST_BMP_WRITE_EVENT,
    OV_GAME_MOUSE_WHEEL,
    OV_GAME_WINMODE_CHANGED,
    OV_MESSAGE_COUNT,
};

// RegisterWindowMessage gives two programs the same number when they pass the same string, so
// these texts are the protocol itself: a changed spelling cuts off games that register the old
// one.
constexpr const char* kMessageNames[OV_MESSAGE_COUNT] = {
    "OV_GAME_REGISTER",         "OV_GAME_RESIZE",
    "OV_GAME_SHUTDOWN",         "OV_GAME_MOUSE_MOVE",
    "OV_GAME_MOUSE_LBUTTON_DN", "OV_GAME_MOUSE_LBUTTON_UP",
    "OV_GAME_MOUSE_RBUTTON_DN", "OV_GAME_MOUSE_RBUTTON_UP",
    "OV_GAME_MOUSE_MBUTTON_DN", "OV_GAME_MOUSE_MBUTTON_UP",
    "OV_GAME_KEYDOWN",          "OV_GAME_KEYUP",
    "OV_REQUEST_SHARED_IMAGE",  "OV_REQUEST_BMP_WRITE_EVENT",
    "OV_GAME_MOUSE_WHEEL",      "OV_GAME_WINMODE_CHANGED",
};

// Room for the four u32 fields that resizeSession writes ahead of the pixels: width, height, pitch
// and a flag.
constexpr std::uint32_t kHeaderBytes = 16;
// Both the highest id and the mask in findSession, so it has to remain an unbroken run of one
// bits.
constexpr std::uint32_t kMaxSessionId = 0xFFFF;

// Forwarded input comes as sent messages, which a waiting GetMessage handles without returning: a dialog that a
// forwarded click or key ends would leave its modal loop asleep until some unrelated message came. Real input is
// posted, so the loop looks again after it; this posts the same wake-up for the thread.
void wakeMessageLoop()
{
    // With a null window the message goes to the calling thread's own queue, so this has to run on
    // the thread whose loop should wake.
    PostMessageW(nullptr, WM_NULL, 0, 0);
}

// The characters that TranslateMessage queued for a forwarded key, handed over at once. The game's keys come as sent
// messages, which the thread handles ahead of anything queued: left in the queue, the characters of a typed word
// would reach the field only after a later Enter had already taken its text.
void deliverPostedCharacters(HWND window)
{
    MSG character;
    // Two ranges, because a single one from WM_CHAR to WM_SYSDEADCHAR would also pull out queued
    // WM_SYSKEYDOWN and WM_SYSKEYUP, which lie between them.
    while (PeekMessageW(&character, window, WM_CHAR, WM_DEADCHAR, PM_REMOVE) ||
           PeekMessageW(&character, window, WM_SYSCHAR, WM_SYSDEADCHAR, PM_REMOVE))
        DispatchMessageW(&character);
}

// The result is a handle value that means something only inside `process`; null reports failure,
// which the callers pass on to the game as 0.
HANDLE duplicateInto(HANDLE process, HANDLE handle)
{
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, process, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return duplicate;
}

HANDLE duplicateInto(DWORD processId, HANDLE handle)
{
    const UniqueHandle process(OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId));
    return process ? duplicateInto(process.get(), handle) : nullptr;
}

// Whether the game's handle value still names the mapping. Without the system's comparison (before Windows 10) a
// value that still opens counts as held, so that the bound errs on the safe side.
bool stillHolds(HANDLE process, const ktSharedImage& image)
{
    HANDLE probe = nullptr;
    // Copying the game's handle back into the client is the probe: it fails when the value no
    // longer names an open handle there.
    if (!DuplicateHandle(process, image.inGame, GetCurrentProcess(), &probe, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return false;
    const UniqueHandle owned(probe);
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const auto compare = reinterpret_cast<Compare>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
    // An open value is not proof enough, since the game may have closed the image and received the
    // same value for another object; the comparison tells the two apart.
    return !compare || compare(owned.get(), image.mapping.get());
}

} // namespace

ktOverlayHost& ktOverlayHost::instance()
{
    static ktOverlayHost host;
    return host;
}

ktOverlayHost::ktOverlayHost()
{
    // A registration that fails leaves 0 in its slot, which handleMessage skips.
    for (int i = 0; i < OV_MESSAGE_COUNT; ++i)
        m_messages[i] = RegisterWindowMessageA(kMessageNames[i]);
    setDialogOverlay(this);
}

std::uint32_t ktOverlayHost::pitchFor(std::uint32_t width)
{
    // Widened to 64 bits because width × 4 can exceed 32. A width of 800 gives a row of 3200 and a
    // pitch of 4096; 1024 gives 4096 and, as the pitch must be greater, 8192. From a width of 2^29
    // on the pitch no longer fits and 0 is returned, which resizeSession refuses.
    const std::uint64_t row = static_cast<std::uint64_t>(width) * 4;
    std::uint64_t pitch = 2;
    while (pitch <= row)
        pitch <<= 1;
    return pitch > UINT32_MAX ? 0 : static_cast<std::uint32_t>(pitch);
}

ktOverlaySession* ktOverlayHost::findSession(WPARAM id)
{
    // Key messages carry the virtual key in the high word: a wParam of 0x00410003 is key 0x41 for
    // session 3. The mask leaves the id.
    const auto found = m_sessions.find(static_cast<std::uint32_t>(id & kMaxSessionId));
    return found == m_sessions.end() ? nullptr : &found->second;
}

std::uint32_t ktOverlayHost::registerSession(HWND gameWindow)
{
    DWORD processId = 0;
    if (!gameWindow || !IsWindow(gameWindow) || gameWindow == GetDesktopWindow() || gameWindow == GetShellWindow() ||
        !GetWindowThreadProcessId(gameWindow, &processId) || processId == 0)
        return 0;
    // Comes before the counting, so that sessions of vanished windows do not use up the process's
    // share.
    dropDeadSessions();
    std::size_t held = 0;
    for (const auto& [id, session] : m_sessions) {
        // Registering a window again answers its existing id, even when the process already holds
        // its full share.
        if (session.gameWindow == gameWindow)
            return id;
        held += session.processId == processId ? 1 : 0;
    }
    // The bound on the total also ends the search below: with fewer than 65535 sessions, at least
    // one id from 1 to 65535 is free.
    if (held >= kMaxSessionsPerProcess || m_sessions.size() >= kMaxSessionId)
        return 0;
    std::uint32_t id = m_lastSessionId;
    // Counts on from the last id given and wraps from 65535 to 1, which puts off the reuse of a
    // removed session's id. 0 is skipped because it is the answer for a refusal.
    do
        id = id >= kMaxSessionId ? 1 : id + 1;
    while (m_sessions.count(id));
    m_lastSessionId = id;
    ktOverlaySession& session = m_sessions[id];
    session.processId = processId;
    session.gameWindow = gameWindow;
    // Manual reset and signalled from the start, so the first frame or the game can take the image
    // without waiting for a release.
    session.writeEvent.reset(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    return id;
}

LRESULT ktOverlayHost::resizeSession(ktOverlaySession& session, std::uint32_t width, std::uint32_t height)
{
    // An unchanged size keeps the current image and its shared state, and answers 0 just as a
    // refusal does.
    if (width == session.width && height == session.height)
        return 0;
    // The old image goes before the new size is judged, so a refused size leaves neither mapping
    // nor pixels. Clearing imageShared lets the game ask once for the new mapping.
    session.imageMapping.reset();
    session.imageShared = false;
    session.width = width;
    session.height = height;
    session.pitch = pitchFor(width);
    session.headerFlag = 1;
    session.pixels.clear();
    // An image past the stated bounds is refused; the session draws nothing until a later resize.
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(session.pitch) * height;
    // At a width of 8192 the pitch is 65536, so 2560 rows fill the 160 MiB exactly and one row
    // more is refused. The bound also keeps the sum below within a DWORD.
    if (session.pitch == 0 || width > kMaxOverlaySide || height > kMaxOverlaySide || pixelBytes > kMaxOverlayImageBytes)
        return 0;
    const auto imageBytes = static_cast<DWORD>(pixelBytes + kHeaderBytes);
    session.imageMapping.reset(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, imageBytes, nullptr));
    if (!session.imageMapping)
        return 0;
    try {
        // The mapping holds exactly these bytes after its header, and writeFrame copies
        // pixels.size() bytes there, so the two sizes must stay derived from the same number.
        session.pixels.assign(static_cast<std::size_t>(pixelBytes), 0);
    } catch (const std::exception&) {
        // Without a buffer to compose in, the mapping is given up too, so that shareImage has
        // nothing to hand out.
        session.imageMapping.reset();
        return 0;
    }
    const UniqueView header(MapViewOfFile(session.imageMapping.get(), FILE_MAP_WRITE, 0, 0, kHeaderBytes));
    if (!header)
        return 0;
    const std::uint32_t fields[4] = {width, height, session.pitch, 1};
    std::memcpy(header.get(), fields, sizeof fields);
    return 1;
}

LRESULT ktOverlayHost::removeSession(std::uint32_t id)
{
    // Erasing the session closes the client's handles; duplicates inside the game stay open until
    // the game closes them or ends.
    return m_sessions.erase(id) ? 1 : 0;
}

LRESULT ktOverlayHost::forwardMouse(UINT message, LPARAM point, bool answerEmpty)
{
    // With no dialog listed, button messages answer 1 and moves answer 0, as the caller chooses
    // through answerEmpty.
    if (m_windows.empty())
        return answerEmpty ? 1 : 0;
    const POINT screen{static_cast<LONG>(LOWORD(point)), static_cast<LONG>(HIWORD(point))};
    // From the back of the list, so the top-most dialog under the point gets the event. The point
    // arrives in screen coordinates and is converted afresh for each candidate.
    for (auto entry = m_windows.rbegin(); entry != m_windows.rend(); ++entry) {
        POINT client = screen;
        RECT area{};
        if (!ScreenToClient(entry->window, &client) || !GetClientRect(entry->window, &area))
            continue;
        if (client.x < 0 || client.y < 0 || client.x > area.right || client.y > area.bottom)
            continue;
        SendMessageW(entry->window, message, 0, MAKELPARAM(client.x, client.y));
        if (message != WM_MOUSEMOVE)
            wakeMessageLoop();
        // Leaving at once also matters for the iterator: the dialog may have closed while handling
        // the message, and removeWindow would then have erased this entry.
        break;
    }
    return 1;
}

void trackForwardedKey(std::array<BYTE, 256>& keys, UINT message, UINT virtualKey)
{
    constexpr BYTE kPressed = 0x80;
    constexpr BYTE kToggled = 0x01;
    // The table has 256 entries; a larger key would index past it.
    if (virtualKey > 0xFF)
        return;
    const bool down = message == WM_KEYDOWN;
    auto follow = [&](UINT key) { keys[key] = static_cast<BYTE>(down ? keys[key] | kPressed : keys[key] & ~kPressed); };
    // Tested before the pressed bit is set, so that auto-repeat does not toggle again. Caps Lock
    // goes from 0x00 to 0x81 on the press, stays there while repeating, drops to 0x01 on release,
    // and the next press and release bring it back to 0x00.
    if (down && (virtualKey == VK_CAPITAL || virtualKey == VK_NUMLOCK || virtualKey == VK_SCROLL) &&
        !(keys[virtualKey] & kPressed))
        keys[virtualKey] ^= kToggled;
    follow(virtualKey);
    struct Sides {
        UINT generic, left, right;
    };
    constexpr Sides kModifiers[] = {
        {VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
        {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
        {VK_MENU, VK_LMENU, VK_RMENU},
    };
    for (const Sides& sides : kModifiers) {
        if (virtualKey == sides.left || virtualKey == sides.right) {
            // A left or right key also moves the generic entry, which is where character
            // translation looks for Shift, Ctrl and Alt.
            follow(sides.generic);
        } else if (virtualKey == sides.generic && !down) {
            // A generic release lets go of both sides, so that no side stays pressed behind it.
            follow(sides.left);
            follow(sides.right);
        }
    }
}

// The character that a key makes follows the game's keyboard layout and the game's modifiers, not the client's:
// the keys come as sent messages alone, so the thread's keyboard state is the session's while a key is handled.
LRESULT ktOverlayHost::forwardKey(ktOverlaySession& session, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_windows.empty())
        return 0;
    const UINT virtualKey = HIWORD(wParam);
    trackForwardedKey(session.keys, message, virtualKey);
    const HKL gameLayout = GetKeyboardLayout(GetWindowThreadProcessId(session.gameWindow, nullptr));
    const HKL ownLayout = GetKeyboardLayout(0);
    BYTE ownKeys[256];
    const bool ownKeysRead = GetKeyboardState(ownKeys) != FALSE;
    MSG key{};
    // Keys go to the top-most dialog, whichever one was clicked last.
    key.hwnd = m_windows.back().window;
    key.message = message;
    key.wParam = virtualKey;
    key.lParam = lParam;
    // The session's keys and the game's layout have to be in place before TranslateMessage, which
    // makes the character from them, and stay until the key and its characters are delivered,
    // since a handler may query the key state too.
    SetKeyboardState(session.keys.data());
    ActivateKeyboardLayout(gameLayout, 0);
    TranslateMessage(&key);
    SendMessageW(key.hwnd, key.message, key.wParam, key.lParam);
    deliverPostedCharacters(key.hwnd);
    wakeMessageLoop();
    ActivateKeyboardLayout(ownLayout, 0);
    // Restored only if it was read; otherwise ownKeys holds indeterminate bytes.
    if (ownKeysRead)
        SetKeyboardState(ownKeys);
    return 1;
}

// The client never closes a handle in the game, whose value the game may have closed and used again; it only stops
// giving images to a process that keeps the session's earlier ones open.
LRESULT ktOverlayHost::shareImage(ktOverlaySession& session, DWORD processId)
{
    if (!session.imageMapping || processId != session.processId || session.imageShared)
        return 0;
    const UniqueHandle process(OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId));
    if (!process)
        return 0;
    // Forgets the images the game has closed before counting. A game that keeps three open is
    // answered 0, and because imageShared stays false it can ask again after closing one.
    session.sharedImages.remove_if([&](const ktSharedImage& image) { return !stillHolds(process.get(), image); });
    if (session.sharedImages.size() >= kMaxImagesHeld)
        return 0;
    ktSharedImage image;
    // The record needs its own handle to the mapping: the next resize closes imageMapping, and
    // stillHolds still has to compare against this image later.
    if (!DuplicateHandle(GetCurrentProcess(), session.imageMapping.get(), GetCurrentProcess(), image.mapping.put(), 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        return 0;
    image.inGame = duplicateInto(process.get(), session.imageMapping.get());
    if (!image.inGame)
        return 0;
    session.imageShared = true;
    const HANDLE shared = image.inGame;
    session.sharedImages.push_back(std::move(image));
    return reinterpret_cast<LRESULT>(shared);
}

LRESULT ktOverlayHost::shareWriteEvent(ktOverlaySession& session, DWORD processId)
{
    if (!session.writeEvent || processId != session.processId || session.eventShared)
        return 0;
    const HANDLE shared = duplicateInto(processId, session.writeEvent.get());
    // Set only on success, so a failed request can be repeated. The event lives as long as the
    // session, so nothing clears the flag.
    session.eventShared = shared != nullptr;
    return reinterpret_cast<LRESULT>(shared);
}

LRESULT ktOverlayHost::handleMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    handled = false;
    int kind = 0;
    // Slots holding 0 are passed over; otherwise a failed registration would claim WM_NULL, whose
    // number is 0.
    while (kind < OV_MESSAGE_COUNT && (m_messages[kind] == 0 || m_messages[kind] != message))
        ++kind;
    if (kind == OV_MESSAGE_COUNT)
        return 0;
    handled = true;
    if (kind == OV_GAME_REGISTER) {
        const auto gameWindow = reinterpret_cast<HWND>(lParam);
        DWORD owner = 0;
        if (GetWindowThreadProcessId(gameWindow, &owner) && owner == GetCurrentProcessId())
            return 0;
        return static_cast<LRESULT>(registerSession(gameWindow));
    }
    // Handled ahead of the lookup, since removeSession searches by id itself and answers 0 for an
    // unknown one.
    if (kind == OV_GAME_SHUTDOWN)
        return removeSession(static_cast<std::uint32_t>(wParam));
    if (kind == OV_GAME_MOUSE_WHEEL)
        return 0;
    ktOverlaySession* session = findSession(wParam);
    if (!session)
        return 0;
    switch (kind) {
    case OV_GAME_RESIZE:
        // Width and height share one lParam, 16 bits each, so neither can exceed 65535 here.
        return resizeSession(*session, LOWORD(lParam), HIWORD(lParam));
    case OV_GAME_MOUSE_MOVE:
        return forwardMouse(WM_MOUSEMOVE, lParam, false);
    case OV_GAME_MOUSE_LBUTTON_DN:
    case OV_GAME_MOUSE_RBUTTON_DN:
    case OV_GAME_MOUSE_MBUTTON_DN:
        return forwardMouse(WM_LBUTTONDOWN, lParam, true);
    case OV_GAME_MOUSE_LBUTTON_UP:
    case OV_GAME_MOUSE_RBUTTON_UP:
    case OV_GAME_MOUSE_MBUTTON_UP:
        return forwardMouse(WM_LBUTTONUP, lParam, true);
    case OV_GAME_KEYDOWN:
        return forwardKey(*session, WM_KEYDOWN, wParam, lParam);
    case OV_GAME_KEYUP:
        return forwardKey(*session, WM_KEYUP, wParam, lParam);
    case OV_REQUEST_SHARED_IMAGE:
        return shareImage(*session, static_cast<DWORD>(lParam));
    case OV_REQUEST_BMP_WRITE_EVENT:
        return shareWriteEvent(*session, static_cast<DWORD>(lParam));
    case OV_GAME_WINMODE_CHANGED:
        session->overlayMode = lParam != 0;
        return 1;
    default:
        return 0;
    }
}

void ktOverlayHost::dropDeadSessions()
{
    for (auto entry = m_sessions.begin(); entry != m_sessions.end();) {
        if (IsWindow(entry->second.gameWindow))
            ++entry;
        else
            entry = m_sessions.erase(entry);
    }
}

bool ktOverlayHost::isOverlayActive()
{
    dropDeadSessions();
    return std::any_of(m_sessions.begin(), m_sessions.end(),
                       [](const auto& entry) { return entry.second.overlayMode; });
}

std::list<ktOverlayWindow, ktAllocator<ktOverlayWindow>>::iterator ktOverlayHost::find(HWND window)
{
    return std::find_if(m_windows.begin(), m_windows.end(),
                        [window](const ktOverlayWindow& entry) { return entry.window == window; });
}

void ktOverlayHost::addWindow(HWND window)
{
    if (find(window) != m_windows.end())
        return;
    // A new dialog goes to the back and is therefore top-most. Its mask size starts at 0 × 0, so
    // the first drawing with a real size builds the mask.
    ktOverlayWindow& entry = m_windows.emplace_back();
    entry.window = window;
    entry.header.bmiHeader.biSize = sizeof entry.header.bmiHeader;
    entry.header.bmiHeader.biPlanes = 1;
    // Three bytes per pixel, which the row stride and the blend in the drawing code count on.
    entry.header.bmiHeader.biBitCount = 24;
    entry.header.bmiHeader.biCompression = BI_RGB;
}

void ktOverlayHost::removeWindow(HWND window)
{
    const auto entry = find(window);
    if (entry != m_windows.end())
        m_windows.erase(entry);
}

void ktOverlayHost::raiseWindow(HWND window)
{
    const auto entry = find(window);
    // splice relinks the node within the list, so the entry keeps its bitmap and mask, and
    // pointers to it stay valid.
    if (entry != m_windows.end())
        m_windows.splice(m_windows.end(), m_windows, entry);
}

// The first call builds the host and with it the message numbers, so even the first registration
// is recognised.
LRESULT handleOverlayMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    return ktOverlayHost::instance().handleMessage(window, message, wParam, lParam, handled);
}

void renderOverlays()
{
    ktOverlayHost::instance().renderOverlay();
}
