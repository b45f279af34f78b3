// The chat window until the chat folder exists: it keeps the chosen status and never connects.
#include "client/core/neighbours.h"

struct ktChatDialog::State {
    std::uint32_t status = 0;
};

ktChatDialog::ktChatDialog(ktApplication*, ktFriendLists&) : m_state(new State) {}

ktChatDialog::~ktChatDialog()
{
    delete m_state;
}

void ktChatDialog::open(HWND, const ktWString&, const wchar_t*) {}
void ktChatDialog::show() {}
void ktChatDialog::requestClose() {}
bool ktChatDialog::hasWindow() const
{
    return false;
}
void ktChatDialog::onTick() {}
bool ktChatDialog::hasUnreadChannels() const
{
    return false;
}
void ktChatDialog::leaveChat() {}
void ktChatDialog::refreshUserLists() {}
void ktChatDialog::setChatMode(std::uint32_t status)
{
    m_state->status = status;
}
std::uint32_t ktChatDialog::chatStatus() const
{
    return m_state->status;
}
void ktChatDialog::joinLanguageChannel() {}
void ktChatDialog::openTab(const ktWString&) {}
void ktChatDialog::autoConnect() {}
