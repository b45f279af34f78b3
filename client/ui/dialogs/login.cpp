#include "client/ui/dialogs/login.h"

#include "client/base/text/format.h"
#include "client/base/text/html.h"
#include "client/base/text/texttable.h"
#include "client/system/settings/protected_values.h"
#include "client/ui/dom/dom.h"
#include "client/ui/engine/events.h"
#include "client/ui/host.h"

#include <cwchar>

namespace {

constexpr ktTextId kLoginTexts[] = {
    "LOGIN_DESC"_id,
    "PASS_DESC"_id,
    "REMEMBER"_id,
    "OK"_id,
    "NEW_USER"_id,
    "CHANGE_PASS"_id,
    "LOGIN_REGISTERED_DESC"_id,
    "LOGIN_FAST_REGISTER_DESC"_id,
    "FAST_LOGIN_DESC"_id,
    "FAST_LOGIN_CONFIRM_DESC"_id,
    "FAST_LOGIN_TEXT"_id,
    "FAST_REMEMBER"_id,
};

constexpr std::size_t kMinimumLogin = 6;

bool startsWithNoCase(const ktWString& text, const ktWString& prefix)
{
    if (text.size() < prefix.size())
        return false;
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text.c_str(), static_cast<int>(prefix.size()),
                          prefix.c_str(), static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

bool noModifiers(std::uint32_t keys)
{
    return (keys & (kKeyCtrl | kKeyShift | kKeyAlt)) == 0;
}

} // namespace

ktLoginDlg::ktLoginDlg(const wchar_t* initialLogin, const ktWString& initialPassword)
    : ktHTMLBasedDlg(kLoginTexts, static_cast<std::int32_t>(std::size(kLoginTexts)), DLG_MODAL | DLG_BRING_TO_FRONT),
      login(initialLogin ? initialLogin : L"")
{
    holdSecret(password, initialPassword);
}

ktLoginDlg::~ktLoginDlg()
{
    wipeHeldText(password);
}

ktVector<const wchar_t*> ktLoginDlg::matchSuggestions(const ktWStringList& accounts, const ktWString& typed)
{
    ktVector<const wchar_t*> found;
    for (const ktWString& account : accounts) {
        if (startsWithNoCase(account, typed))
            found.push_back(account.c_str());
        if (account == typed) {
            found.clear();
            break;
        }
    }
    return found;
}

ktWString ktLoginDlg::suggestionHtml(const ktVector<const wchar_t*>& suggestions)
{
    ktWString html;
    for (const wchar_t* suggestion : suggestions) {
        // A saved account is a registry key name the page must show as text.
        const ktWString escaped = escapeHtmlText(ktWString(suggestion));
        html += formatWString(L"<option value=\"%s\">%s</option>", escaped.c_str(), escaped.c_str());
    }
    return html;
}

void ktLoginDlg::onInitDialog()
{
    HWND w = window();
    setElementText(w, "CANCEL"_id, lookupText(uiSettings().read().loggedIn ? "CANCEL"_id : "ANONYM"_id));
    setElementValue(w, "LOGIN"_id, login);
    setElementValue(w, "PASSWORD"_id, password);
    setElementHtml(w, "EULA_ACCEPT"_id, lookupText("EULA_ACCEPT"_id));
    uiSettings().listAccounts(m_savedLogins);
    // The caret waits in the first field that needs typing.
    focusElement(w, login.empty() || !password.empty() ? "LOGIN"_id : "PASSWORD"_id);
}

void ktLoginDlg::onButtonClick(ktTextId id)
{
    HWND w = window();
    if (id == "OK"_id) {
        if (m_ignoreNextOk) {
            m_ignoreNextOk = false;
            return;
        }
        finish(LOGIN_RESULT_LOGIN);
    } else if (id == "CANCEL"_id) {
        finish(LOGIN_RESULT_CANCEL);
    } else if (id == "NEW_USER"_id) {
        toggleNewUser();
    } else if (id == "CHANGE_PASS"_id) {
        finish(LOGIN_RESULT_FORGOT_PASSWORD);
    } else if (id == "EULA_ACCEPT"_id) {
        setElementEnabled(w, "OK"_id, isElementChecked(w, "EULA_ACCEPT"_id));
    }
}

void ktLoginDlg::finish(std::int32_t code)
{
    HWND w = window();
    const bool fastRegistration = isElementVisible(w, "NEW_USER_TAB"_id);
    ktWString typed;
    ktWString confirmation;
    getElementValue(w, fastRegistration ? "FAST_LOGIN"_id : "LOGIN"_id, typed);
    login = typed;
    getElementSecret(w, "PASSWORD"_id, password);
    if (fastRegistration)
        getElementValue(w, "FAST_LOGIN2"_id, confirmation);
    remember = isElementChecked(w, fastRegistration ? "FAST_REMEMBER"_id : "REMEMBER"_id);

    if (code != LOGIN_RESULT_LOGIN) {
        endDialog(code);
        return;
    }
    if (fastRegistration)
        code = LOGIN_RESULT_FAST_REGISTER;
    if (login.size() < kMinimumLogin) {
        warnByIdAndFocus(fastRegistration ? "NEED_USER_TEXT_NEW"_id : "NEED_USER_TEXT"_id, "NEED_USER_CAPTION"_id,
                         fastRegistration ? "FAST_LOGIN"_id : "LOGIN"_id);
        return;
    }
    if (fastRegistration && login != confirmation) {
        warnByIdAndFocus("LOGIN_CONFIRM_FAIL_TEXT"_id, "LOGIN_CONFIRM_FAIL_CAPTION"_id, "FAST_LOGIN"_id);
        return;
    }
    if (!fastRegistration && password.empty()) {
        warnByIdAndFocus("NEED_PASS_TEXT"_id, "NEED_PASS_CAPTION"_id, "PASSWORD"_id);
        return;
    }
    endDialog(code);
}

void ktLoginDlg::toggleNewUser()
{
    HWND w = window();
    const bool loginShown = isElementVisible(w, "REGISTERED_USER_TAB"_id);
    setElementStyle(w, "REGISTERED_USER_TAB"_id, "display", loginShown ? L"none" : L"block");
    setElementStyle(w, "NEW_USER_TAB"_id, "display", loginShown ? L"block" : L"none");
    setElementText(w, "NEW_USER"_id, lookupText(loginShown ? "REGISTERED_USER"_id : "NEW_USER"_id));
    setElementEnabled(w, "OK"_id, loginShown ? isElementChecked(w, "EULA_ACCEPT"_id) : true);
    growToFitDocument();
    focusElement(w, loginShown ? "FAST_LOGIN"_id : "LOGIN"_id);
}

void ktLoginDlg::onEditChanged(ktTextId id)
{
    if (id != "LOGIN"_id)
        return;
    HWND w = window();
    ktWString typed;
    if (!getElementValue(w, "LOGIN"_id, typed) || typed.empty())
        return;
    m_suggestions = matchSuggestions(m_savedLogins, typed);
    if (m_suggestions.empty()) {
        setElementVisible(w, "PREV_LOGINS"_id, false);
        return;
    }
    setElementHtml(w, "PREV_LOGINS"_id, suggestionHtml(m_suggestions));
    setElementVisible(w, "PREV_LOGINS"_id, true);
}

bool ktLoginDlg::onKey(ktTextId id, std::uint32_t key, std::uint32_t keys)
{
    HWND w = window();
    if (id == "LOGIN"_id && key == VK_DOWN && noModifiers(keys) && isElementVisible(w, "PREV_LOGINS"_id)) {
        focusElement(w, "PREV_LOGINS"_id);
        // The list opens on its first suggestion, so that Enter at once picks it.
        ktWString current;
        if (!m_suggestions.empty() && (!getElementValue(w, "PREV_LOGINS"_id, current) || current.empty()))
            setElementValue(w, "PREV_LOGINS"_id, ktWString(m_suggestions.front()));
        return false;
    }
    if (id != "PREV_LOGINS"_id || !isElementVisible(w, "PREV_LOGINS"_id))
        return true;
    if (key == VK_UP && noModifiers(keys)) {
        ktWString current;
        if (!m_suggestions.empty() && getElementValue(w, "PREV_LOGINS"_id, current) &&
            equalsNoCase(current.c_str(), m_suggestions.front())) {
            focusElement(w, "LOGIN"_id);
            return false;
        }
        return true;
    }
    if (key == VK_RETURN) {
        // The Enter also reaches OK through its access key; that click must not log in.
        m_ignoreNextOk = true;
        ktWString current;
        getElementValue(w, "PREV_LOGINS"_id, current);
        pickSuggestion(current);
        return false;
    }
    return true;
}

void ktLoginDlg::onOptionClick(ktTextId list, const wchar_t* value)
{
    if (list == "PREV_LOGINS"_id)
        pickSuggestion(ktWString(value));
}

void ktLoginDlg::pickSuggestion(const ktWString& value)
{
    HWND w = window();
    focusElement(w, "LOGIN"_id);
    setElementValue(w, "LOGIN"_id, value);
    setElementVisible(w, "PREV_LOGINS"_id, false);
}
