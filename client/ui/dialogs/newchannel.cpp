#include "client/ui/dialogs/newchannel.h"

#include "client/ui/dom/dom.h"

namespace {

constexpr ktTextId kNewChannelTexts[] = {"NEW_CHANNEL_DESC"_id, "OK"_id, "CANCEL"_id, "PASS_PROTECTED"_id};

} // namespace

ktNewChannelDlg::ktNewChannelDlg()
    : ktHTMLBasedDlg(kNewChannelTexts, static_cast<std::int32_t>(std::size(kNewChannelTexts)),
                     DLG_MODAL | DLG_BRING_TO_FRONT)
{}

bool ktNewChannelDlg::isValidChannelName(const ktWString& name)
{
    for (wchar_t c : name) {
        const bool allowed =
            (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_';
        if (!allowed)
            return false;
    }
    return true;
}

void ktNewChannelDlg::onInitDialog()
{
    focusElement(window(), "CHANNEL"_id);
}

void ktNewChannelDlg::onButtonClick(ktTextId id)
{
    HWND w = window();
    if (id == "PASS_PROTECTED"_id) {
        setElementVisible(w, "PASS"_id, isElementChecked(w, "PASS_PROTECTED"_id));
    } else if (id == "OK"_id) {
        channel.clear();
        getElementValue(w, "CHANNEL"_id, channel);
        if (channel.empty()) {
            warnByIdAndFocus("BLANK_CHAT_CHANNEL_NAME_TEXT"_id, "BLANK_CHAT_CHANNEL_NAME_CAPTION"_id, "CHANNEL"_id);
            return;
        }
        if (!isValidChannelName(channel)) {
            warnByIdAndFocus("WRONG_CHAT_CHANNEL_NAME_TEXT"_id, "WRONG_CHAT_CHANNEL_NAME_CAPTION"_id, "CHANNEL"_id);
            return;
        }
        // A password typed and then switched off again is not wanted.
        channelPassword.clear();
        if (isElementChecked(w, "PASS_PROTECTED"_id))
            getElementValue(w, "PASS"_id, channelPassword);
        endDialog(DLG_RESULT_OK);
    } else if (id == "CANCEL"_id) {
        endDialog(DLG_RESULT_CANCEL);
    }
}
