// The log-in dialog: e-mail and password, a saved account picked from a suggestion list, or a request for a fast
// registration or a new password. It makes no service call and writes no setting; the caller reads the fields.
#pragma once

#include "client/ui/dlg/htmldlg.h"

inline constexpr std::int32_t LOGIN_RESULT_LOGIN = 1;
inline constexpr std::int32_t LOGIN_RESULT_CANCEL = 2;
inline constexpr std::int32_t LOGIN_RESULT_FAST_REGISTER = 3;
inline constexpr std::int32_t LOGIN_RESULT_FORGOT_PASSWORD = 4;

class ktLoginDlg : public ktHTMLBasedDlg {
public:
    ktLoginDlg(const wchar_t* login, const ktWString& password);
    ~ktLoginDlg() override;

    void onInitDialog() override;
    void onButtonClick(ktTextId id) override;
    void onEditChanged(ktTextId id) override;
    bool onKey(ktTextId id, std::uint32_t key, std::uint32_t keys) override;
    void onOptionClick(ktTextId list, const wchar_t* value) override;
    bool showsInOverlay() override { return true; }

    // The saved accounts whose start matches the typed text ignoring case; none once one equals it exactly.
    static ktVector<const wchar_t*> matchSuggestions(const ktWStringList& accounts, const ktWString& typed);
    // The suggestion list's options, each account escaped.
    static ktWString suggestionHtml(const ktVector<const wchar_t*>& suggestions);

    ktWString login;
    ktWString password; // held in heap units (holdSecret) and wiped when the dialog ends
    bool remember = false;

private:
    void finish(std::int32_t code);
    void toggleNewUser();
    void pickSuggestion(const ktWString& value);

    ktWStringList m_savedLogins;
    ktVector<const wchar_t*> m_suggestions; // point into m_savedLogins
    bool m_ignoreNextOk = false;
};
