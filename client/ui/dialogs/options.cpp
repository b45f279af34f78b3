/*
 * Moves the settings between the store and an HTML page: onInitDialog fills the controls, and
 * finish reads them back and hands each value to its setter. Of the user's choices, only the proxy
 * mode is tracked in the object: m_proxyMode follows the radio buttons through
 * onButtonStateChanged, and finish relies on it instead of reading the radios. The other edits
 * live in the page alone until OK, so finish has to read them while the window still exists.
 */
#include "client/ui/dialogs/options.h"

#include "client/base/text/format.h"
#include "client/base/text/texttable.h"
#include "client/ui/dom/dom.h"
#include "client/ui/host.h"

#include <cwchar>

namespace {

// Each id names both a page element and its localized text: the base class puts the text into the
// element before onInitDialog runs. Lists and input fields are absent because onInitDialog fills
// them.
constexpr ktTextId kOptionTexts[] = {
    "COMMON_OPTIONS"_id,
    "NETWORK_DESC"_id,
    "KT_NETWORK_DESC"_id,
    "NET_COMMON_DESC"_id,
    "START_WITH_WINDOWS"_id,
    "NET_PROXY_DESC"_id,
    "NET_PROXY_NONE"_id,
    "NET_PROXY_IE"_id,
    "NET_PROXY_FIREFOX"_id,
    "NET_PROXY_OPERA"_id,
    "NET_PROXY_CUSTOM"_id,
    "PROXY_LOGIN_DESC"_id,
    "PASS_DESC"_id,
    "KTNET_STATUS_DESC"_id,
    "KTNET_SEND_STATUS"_id,
    "KTNET_SEND_STATUS_WARN"_id,
    "KTNET_ALERTS_DESC"_id,
    "KTNET_ALERT_FRIEND_ONLINE"_id,
    "KTNET_ALERT_FRIEND_OFFLINE"_id,
    "GUI_DESC"_id,
    "POPUPS_DESC"_id,
    "POPUPS_POSITION_DESC"_id,
    "UPD_STATUS_TIME_DESC"_id,
    "CHAT_OPTIONS_DESC"_id,
    "AUTOCONNECT"_id,
    "AUTOJOIN"_id,
    "CHAT_CONNECTION_DESC"_id,
    "CHAT_CHANNELS_UPD_DESC"_id,
    "CHAT_MSG_APPEARANCE_DESC"_id,
    "CHAT_SHOW_MSG_DATE"_id,
    "CHAT_SHOW_MSG_TIME"_id,
    "MSG_LEAVE"_id,
    "MSG_CONNECTED"_id,
    "CHAT_STRINGS_DESC"_id,
    "OK"_id,
    "CANCEL"_id,
};

// Position = proxy mode.
constexpr ktTextId kProxyRadios[] = {
    "NET_PROXY_NONE"_id, "NET_PROXY_IE"_id, "NET_PROXY_FIREFOX"_id, "NET_PROXY_OPERA"_id, "NET_PROXY_CUSTOM"_id,
};
// The index of "NET_PROXY_CUSTOM" in kProxyRadios; the two have to change together.
constexpr std::int32_t kCustomProxy = 4;

// One entry of a drop-down list. The number inside the tag is what the list yields as its integer
// value, and so what reaches the settings.
struct ListOption {
    const wchar_t* tag;
    ktTextId text;
};
// The rows stand in display order, not in the order of their values: 4 comes third. Rows may move,
// but a changed number would give stored settings another meaning.
constexpr ListOption kPopupPositions[] = {
    {L"<option value=0>", "POPUP_TRAY"_id}, {L"<option value=1>", "POPUP_RT"_id}, {L"<option value=4>", "POPUP_LT"_id},
    {L"<option value=2>", "POPUP_RB"_id},   {L"<option value=3>", "POPUP_LB"_id},
};
// Serves two lists, the friends' status period and the chat channels' period.
constexpr ListOption kPeriods[] = {
    {L"<option value=1>", "EVERY_1_MIN"_id},   {L"<option value=3>", "EVERY_3_MIN"_id},
    {L"<option value=7>", "EVERY_7_MIN"_id},   {L"<option value=10>", "EVERY_10_MIN"_id},
    {L"<option value=20>", "EVERY_20_MIN"_id},
};

template <std::size_t N>
ktWString optionsHtml(const ListOption (&options)[N])
{
    ktWString html;
    for (const ListOption& option : options) {
        html += option.tag;
        html += lookupText(option.text);
        html += L"</option>";
    }
    return html;
}

// The getter's result is not looked at; the string starts out empty, and finish takes an empty
// server as none given.
ktWString fieldText(HWND window, ktTextId id)
{
    ktWString text;
    getElementValue(window, id, text);
    return text;
}

// A list or number field that yields no integer leaves its setting as it is.
void storeInteger(HWND window, ktTextId id, void (ktUiSettingsStore::*setter)(std::uint32_t))
{
    std::int32_t value = 0;
    if (getElementIntValue(window, id, value))
        (uiSettings().*setter)(static_cast<std::uint32_t>(value));
}

} // namespace

ktOptionsDlg::ktOptionsDlg()
    : ktHTMLBasedDlg(kOptionTexts, static_cast<std::int32_t>(std::size(kOptionTexts)), DLG_MODAL | DLG_BRING_TO_FRONT)
{}

// "proxy:8080" has its colon at index 5 and gives server "proxy" and port 8080. Without a colon
// the whole address is the server and `port` is left untouched, so callers must check hasPort
// first. "proxy:" counts as having a port, which is 0.
void ktOptionsDlg::splitProxyAddress(const ktWString& address, ktWString& server, bool& hasPort, std::int32_t& port)
{
    const auto colon = address.find(L':');
    hasPort = colon != ktWString::npos;
    if (!hasPort) {
        server = address;
        return;
    }
    server = address.substr(0, colon);
    const wchar_t* digits = address.c_str() + colon + 1;
    port = 0;
    // Reading ends at the first character that is no digit, so "80a" gives 80. The limit keeps the
    // number from overflowing: "1234567" stops at 123456, and no input gets past 999999.
    while (*digits >= L'0' && *digits <= L'9' && port < 100000)
        port = port * 10 + (*digits++ - L'0');
}

void ktOptionsDlg::onInitDialog()
{
    HWND w = window();
    const ktUiSettings settings = uiSettings().read();
    setElementChecked(w, "START_WITH_WINDOWS"_id, uiSettings().isAutorunEnabled());

    m_proxyMode = static_cast<std::int32_t>(settings.proxyMode);
    // A stored mode outside 0 to 4 matches no index and leaves all the radios unchecked.
    for (std::int32_t mode = 0; mode < static_cast<std::int32_t>(std::size(kProxyRadios)); ++mode)
        setElementChecked(w, kProxyRadios[mode], mode == m_proxyMode);
    // Has to be called here: the event sink is attached only after the page is filled, so checking
    // a radio above does not reach onButtonStateChanged.
    enableCustomProxy(m_proxyMode == kCustomProxy);

    ktWString server;
    bool hasPort = false;
    std::int32_t port = 0;
    splitProxyAddress(uiSettings().buildProxyUrl(), server, hasPort, port);
    // Without a port the field is left alone rather than showing the initial 0.
    if (hasPort)
        setElementIntValue(w, "NET_PROXY_PORT"_id, port);
    setElementValue(w, "NET_PROXY_SERVER"_id, server);
    setElementValue(w, "NET_PROXY_LOGIN"_id, settings.proxyLogin);
    setElementValue(w, "NET_PROXY_PASS"_id, settings.proxyPass);

    setElementChecked(w, "KTNET_SEND_STATUS"_id, settings.sendStatus);
    setElementChecked(w, "KTNET_ALERT_FRIEND_ONLINE"_id, settings.alertFriendOnline);
    setElementChecked(w, "KTNET_ALERT_FRIEND_OFFLINE"_id, settings.alertFriendOffline);

    // The options go in before the value, because the value selects one of them. The two period
    // lists below follow the same order.
    setDropdownHtml(w, "POPUP_POSITION"_id, optionsHtml(kPopupPositions));
    setElementIntValue(w, "POPUP_POSITION"_id, static_cast<std::int32_t>(settings.popupsPos));
    setDropdownHtml(w, "UPD_STATUS_TIME"_id, optionsHtml(kPeriods));
    setElementIntValue(w, "UPD_STATUS_TIME"_id, static_cast<std::int32_t>(settings.friendsStatusUpdTime));
    setDropdownHtml(w, "CHAT_CHANNELS_UPD"_id, optionsHtml(kPeriods));
    setElementIntValue(w, "CHAT_CHANNELS_UPD"_id, static_cast<std::int32_t>(settings.chatChannelsUpdTime));
    setElementIntValue(w, "CHAT_STRINGS"_id, static_cast<std::int32_t>(settings.chatStrings));

    setElementChecked(w, "AUTOCONNECT"_id, settings.chatAutoconnect);
    setElementChecked(w, "AUTOJOIN"_id, settings.chatAutojoinKestra);
    setElementChecked(w, "CHAT_SHOW_MSG_DATE"_id, settings.chatShowDate);
    setElementChecked(w, "CHAT_SHOW_MSG_TIME"_id, settings.chatShowTime);
    setElementChecked(w, "MSG_CONNECTED"_id, settings.chatShowJoinMsg);
    setElementChecked(w, "MSG_LEAVE"_id, settings.chatShowLeaveMsg);
}

// Switches only the enabled state and clears nothing. finish reads these four fields in custom
// mode alone.
void ktOptionsDlg::enableCustomProxy(bool enabled)
{
    HWND w = window();
    setElementEnabled(w, "NET_PROXY_SERVER"_id, enabled);
    setElementEnabled(w, "NET_PROXY_PORT"_id, enabled);
    setElementEnabled(w, "NET_PROXY_LOGIN"_id, enabled);
    setElementEnabled(w, "NET_PROXY_PASS"_id, enabled);
}

// Handles the proxy radios; any other id runs through the loop without effect, since finish reads
// the checkboxes straight from the page.
void ktOptionsDlg::onButtonStateChanged(ktTextId id)
{
    for (std::int32_t mode = 0; mode < static_cast<std::int32_t>(std::size(kProxyRadios)); ++mode) {
        if (kProxyRadios[mode] != id)
            continue;
        m_proxyMode = mode;
        enableCustomProxy(mode == kCustomProxy);
        // Comes after the enabling, as a disabled field cannot take the focus.
        if (mode == kCustomProxy)
            focusElement(window(), "NET_PROXY_SERVER"_id);
        return;
    }
}

void ktOptionsDlg::onButtonClick(ktTextId id)
{
    if (id == "OK"_id)
        finish(DLG_RESULT_OK);
    else if (id == "CANCEL"_id)
        finish(DLG_RESULT_CANCEL);
}

void ktOptionsDlg::finish(std::int32_t code)
{
    if (code != DLG_RESULT_OK) {
        endDialog(code);
        return;
    }
    HWND w = window();
    uiSettings().setAutorun(isElementChecked(w, "START_WITH_WINDOWS"_id));

    // In the other modes setProxy is not called, so the page's proxy fields are not passed to the
    // store.
    if (m_proxyMode == kCustomProxy) {
        const ktWString server = fieldText(w, "NET_PROXY_SERVER"_id);
        std::int32_t port = 0;
        // A port field that yields no integer counts as 0: server "proxy" is then passed on as
        // "proxy:0".
        if (!getElementIntValue(w, "NET_PROXY_PORT"_id, port))
            port = 0;
        // Custom mode without a server falls back to mode 0, the "NET_PROXY_NONE" radio, and
        // setProxy is skipped.
        if (server.empty())
            m_proxyMode = 0;
        else
            uiSettings().setProxy(formatWString(L"%s:%d", server.c_str(), port), fieldText(w, "NET_PROXY_LOGIN"_id),
                                  fieldText(w, "NET_PROXY_PASS"_id));
    }
    // Stored after the branch above, which may have changed the mode.
    uiSettings().setProxyMode(static_cast<std::uint32_t>(m_proxyMode));

    uiSettings().setSendStatus(isElementChecked(w, "KTNET_SEND_STATUS"_id));
    uiSettings().setAlertFriendOnline(isElementChecked(w, "KTNET_ALERT_FRIEND_ONLINE"_id));
    uiSettings().setAlertFriendOffline(isElementChecked(w, "KTNET_ALERT_FRIEND_OFFLINE"_id));
    storeInteger(w, "POPUP_POSITION"_id, &ktUiSettingsStore::setPopupsPos);
    storeInteger(w, "UPD_STATUS_TIME"_id, &ktUiSettingsStore::setFriendsStatusUpdTime);
    storeInteger(w, "CHAT_CHANNELS_UPD"_id, &ktUiSettingsStore::setChatChannelsUpdTime);
    // A line count below 1 would leave the chat without its lines: such a number changes nothing.
    std::int32_t lines = 0;
    if (getElementIntValue(w, "CHAT_STRINGS"_id, lines) && lines >= 1)
        uiSettings().setChatStrings(static_cast<std::uint32_t>(lines));
    uiSettings().setChatAutoconnect(isElementChecked(w, "AUTOCONNECT"_id));
    uiSettings().setChatAutojoinKestra(isElementChecked(w, "AUTOJOIN"_id));
    uiSettings().setChatShowDate(isElementChecked(w, "CHAT_SHOW_MSG_DATE"_id));
    uiSettings().setChatShowTime(isElementChecked(w, "CHAT_SHOW_MSG_TIME"_id));
    uiSettings().setChatShowJoinMsg(isElementChecked(w, "MSG_CONNECTED"_id));
    uiSettings().setChatShowLeaveMsg(isElementChecked(w, "MSG_LEAVE"_id));
    // Comes last: it closes the window synchronously, and after that window() no longer leads to
    // the page's fields.
    endDialog(DLG_RESULT_OK);
}
