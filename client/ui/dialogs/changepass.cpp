#include "client/ui/dialogs/changepass.h"

#include "client/system/settings/protected_values.h"
#include "client/ui/dom/dom.h"

#include <cwctype>

namespace {

constexpr ktTextId kChangePassTexts[] = {
    "PASS_USER"_id,
    "PASS_GENERATE"_id,
    "NEW_PASS_DESC"_id,
    "PASS_CONFIRM_DESC"_id,
    "PASS_GEN_DESC"_id,
    "PASS_GEN_RULE1_DESC"_id,
    "PASS_GEN_RULE2_DESC"_id,
    "PASS_GEN_RULE3_DESC"_id,
    "OK"_id,
    "CANCEL"_id,
};

} // namespace

ktChangePassDlg::ktChangePassDlg(bool allowOwn)
    : ktHTMLBasedDlg(kChangePassTexts, static_cast<std::int32_t>(std::size(kChangePassTexts)),
                     DLG_MODAL | DLG_BRING_TO_FRONT),
      allowOwnPassword(allowOwn)
{
    holdSecret(newPassword, ktWString());
}

ktChangePassDlg::~ktChangePassDlg()
{
    wipeHeldText(newPassword);
}

bool ktChangePassDlg::isStrongPassword(const ktWString& password)
{
    if (password.size() < 8)
        return false;
    ktWString lower;
    const ktWipeOnExit wipe{lower};
    holdSecret(lower, password);
    if (CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size())) != lower.size())
        return false;
    std::size_t distinct = 0;
    std::size_t digits = 0;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        if (lower.find(lower[i], i + 1) == ktWString::npos)
            ++distinct;
        if (std::iswdigit(lower[i]))
            ++digits;
    }
    return distinct >= 7 && digits < lower.size();
}

void ktChangePassDlg::onInitDialog()
{
    setElementEnabled(window(), "PASS_USER"_id, allowOwnPassword);
}

void ktChangePassDlg::onButtonStateChanged(ktTextId id)
{
    if (id == "PASS_USER"_id)
        generatePassword = false;
    else if (id == "PASS_GENERATE"_id)
        generatePassword = true;
    // The part keeps its room while hidden, so the window and its buttons stay where they are.
    setElementVisible(window(), "USER_PASS_FRAME"_id, !generatePassword);
}

void ktChangePassDlg::onButtonClick(ktTextId id)
{
    if (id == "OK"_id)
        finish(DLG_RESULT_OK);
    else if (id == "CANCEL"_id)
        finish(DLG_RESULT_CANCEL);
}

void ktChangePassDlg::finish(std::int32_t code)
{
    if (code != DLG_RESULT_OK) {
        endDialog(code);
        return;
    }
    if (generatePassword) {
        holdSecret(newPassword, ktWString());
        endDialog(DLG_RESULT_OK);
        return;
    }
    HWND w = window();
    ktWString confirmation;
    const ktWipeOnExit wipe{confirmation};
    getElementSecret(w, "PASS"_id, newPassword);
    getElementSecret(w, "PASS2"_id, confirmation);
    if (newPassword.empty())
        warnByIdAndFocus("ENTER_NEW_PASS_TEXT"_id, "ENTER_NEW_PASS_CAPTION"_id, "PASS"_id);
    else if (confirmation.empty())
        warnByIdAndFocus("ENTER_NEW_PASS2_TEXT"_id, "ENTER_NEW_PASS2_CAPTION"_id, "PASS2"_id);
    else if (newPassword != confirmation)
        warnByIdAndFocus("PASS_PASS2_MISMATCH_TEXT"_id, "PASS_PASS2_MISMATCH_CAPTION"_id, "PASS"_id);
    else if (!isStrongPassword(newPassword))
        warnByIdAndFocus("PASS_TOO_SIMPLE_TEXT"_id, "PASS_TOO_SIMPLE_CAPTION"_id, "PASS"_id);
    else
        endDialog(DLG_RESULT_OK);
}
