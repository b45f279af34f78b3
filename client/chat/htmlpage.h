// The chat window's page as the HTML engine holds it. UI thread.
#pragma once

#include "client/chat/page.h"

class ktHTMLBasedDlg;

class ktChatHtmlPage final : public ktChatPage {
public:
    // The dialog outlives the page; its window may come and go.
    explicit ktChatHtmlPage(ktHTMLBasedDlg& dialog) : m_dialog(dialog) {}

    bool hasTab(const ktWString& target) override;
    void createTab(const ktWString& target) override;
    void setTabOpen(const ktWString& target, bool open) override;
    bool isTabOpen(const ktWString& target) override;
    void activateTab(const ktWString& target) override;
    void markTabSelected(const ktWString& target) override;
    ktWString currentTab() override;
    ktWStringList tabTargets() override;
    void setTabUnread(const ktWString& target, bool unread) override;
    bool tabsFit() override;
    void setTabScroll(bool shown, bool leftEnabled, bool rightEnabled) override;
    bool appendLine(const ktWString& target, const ktWString& html, std::uint32_t limit) override;
    void removeInvitationButtons(const ktWString& channel) override;
    void setEnabled(ktTextId id, bool enabled) override;
    void setHtml(ktTextId id, const ktWString& html) override;
    void clearText(ktTextId id) override;
    ktWString value(ktTextId id) override;
    void setValue(ktTextId id, const ktWString& value) override;
    void setAttribute(ktTextId id, const char* name, const ktWString& value) override;
    void focus(ktTextId id) override;
    bool focusIsButton() override;
    ktWString elementText(HELEMENT element) override;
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

    ktHTMLBasedDlg& m_dialog;
};
