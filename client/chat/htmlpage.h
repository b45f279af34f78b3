// The chat window's page as the HTML engine holds it. UI thread.
#pragma once

#include "client/chat/page.h"

class ktHTMLBasedDlg;

class ktChatHtmlPage final : public ktChatPage {
public:
    // The dialog outlives the page; its window may come and go.
    explicit ktChatHtmlPage(ktHTMLBasedDlg& dialog) : m_dialog(dialog) {}

    bool hasTab(const ktWString& target) override;
    void createTab(const ktWString& target, const ktWString& closeButtonId) override;
    void setTabOpen(const ktWString& target, bool open) override;
    bool isTabOpen(const ktWString& target) override;
    void activateTab(const ktWString& target) override;
    void markTabSelected(const ktWString& target) override;
    ktWString currentTab() override;
    ktWStringList tabTargets() override;
    void setTabUnread(const ktWString& target, bool unread) override;
    bool tabsFit() override;
    void setTabScroll(bool shown, bool leftEnabled, bool rightEnabled) override;
    void scrollTabIntoView(const ktWString& target) override;
    bool appendLine(const ktWString& target, const ktWString& html, std::uint32_t limit) override;
    void removeInvitationButtons(std::uint32_t invitation) override;
    std::size_t rowCount(ktTextId list) override;
    void insertRow(ktTextId list, std::size_t index, const ktWString& html) override;
    void replaceRow(ktTextId list, std::size_t index, const ktWString& html) override;
    void removeRow(ktTextId list, std::size_t index) override;
    void setEnabled(ktTextId id, bool enabled) override;
    void setHtml(ktTextId id, const ktWString& html) override;
    void clearText(ktTextId id) override;
    ktWString value(ktTextId id) override;
    void setValue(ktTextId id, const ktWString& value) override;
    void setAttribute(ktTextId id, const char* name, const ktWString& value) override;
    void focus(ktTextId id) override;
    bool focusIsButton() override;
    ktWString elementText(HELEMENT element) override;
    bool elementHasId(HELEMENT element, const wchar_t* id) override;
    ktWString inputText() override;
    void setInputText(const ktWString& text) override;
    std::int32_t inputCaret() override;
    void setCaption(const ktWString& caption) override;
    void setText(ktTextId id, const ktWString& text) override;
    bool isWindowVisible() override;
    void hideWindow() override;

private:
    HWND window() const;
    HELEMENT header(const ktWString& target);
    HELEMENT row(ktTextId list, std::size_t index);
    // Puts the markup where the placement says, relative to the element, and lays the list out again.
    void placeHtml(HELEMENT list, HELEMENT at, const ktWString& html, UINT where);

    ktHTMLBasedDlg& m_dialog;
    // The first header of the strip in view; those before it are out of the strip.
    ktWString m_firstTabInView;
};
