#include "client/web/account.h"

#include "client/base/text/convert.h"
#include "client/base/threads/mainthread.h"
#include "client/base/threads/tasks.h"
#include "client/system/settings/protected_values.h"
#include "client/system/settings/settings.h"
#include "client/web/forms.h"
#include "client/web/host.h"
#include "client/web/hosts.h"
#include "client/web/web_client.h"

#include <cstring>
#include <cwchar>
#include <memory>

namespace {

constexpr size_t kMaxCredentialUnits = 127;
constexpr ktTaskId kProfileTask = 0x20004;
constexpr ktTaskId kLanguageTask = 0x2000d;
constexpr int kLanguageAttempts = 3;
constexpr DWORD kLanguagePauseMs = 10000;

bool credentialsFit(const wchar_t* login, const wchar_t* password)
{
    const size_t loginUnits = login ? wcslen(login) : 0;
    const size_t passwordUnits = password ? wcslen(password) : 0;
    return loginUnits > 0 && loginUnits <= kMaxCredentialUnits && passwordUnits > 0 &&
           passwordUnits <= kMaxCredentialUnits;
}

bool post(const char* path, const ktFormParams& form, ktByteBuffer& reply, HANDLE abort = nullptr)
{
    return ktWebClient::instance().sendRequest(apiUrl(path).c_str(), &form, &reply, nullptr, nullptr, abort);
}

// The language post's own stop, and the application's, which ends it at shut-down.
struct LanguagePost {
    UniqueHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE shutdown = nullptr;
};

LanguagePost& languagePost()
{
    static LanguagePost post;
    return post;
}

// The profile as it arrived, applied on the UI thread, and only for the account it was read for.
class ProfileArrived final : public ktQueuedTask {
public:
    ProfileArrived(ktReplyFields fields, ktWString login) : m_fields(std::move(fields)), m_login(std::move(login)) {}
    void run() override
    {
        ktSettings& settings = getSettings();
        if (isClientClosing() || !settings.loggedIn || settings.user != m_login)
            return;
        const bool nickChanged = applyProfileFields(m_fields);
        onProfileStored(nickChanged);
    }

private:
    ktReplyFields m_fields;
    ktWString m_login;
};

// A profile text from the service is stored at most this long: each goes into the registry at every save.
constexpr size_t kMaxStoredProfileUnits = 1024;

ktWString storable(const ktWString& value)
{
    return value.size() > kMaxStoredProfileUnits ? value.substr(0, kMaxStoredProfileUnits) : value;
}

bool flagOf(const ktReplyFields& fields, const char* key)
{
    const auto found = fields.find(key);
    return found != fields.end() && found->second == L"1";
}

} // namespace

std::uint32_t checkLogin(const wchar_t* login, const wchar_t* password, HANDLE abort)
{
    if (!credentialsFit(login, password))
        return RESULT_ERROR;
    ktFormParams form;
    addFormCredentials(form, login, password);
    ktByteBuffer reply;
    const bool posted = post("/check_login.php", form, reply, abort);
    wipeBytes(form);
    if (!posted || reply.empty())
        return RESULT_ERROR;
    return getResultCode(terminatedBytes(reply));
}

std::uint32_t fetchUserInfo(const wchar_t* login, const wchar_t* password, ktReplyFields& fields)
{
    if (!credentialsFit(login, password))
        return RESULT_ERROR;
    fields.clear();
    ktFormParams form;
    addFormCredentials(form, login, password);
    ktByteBuffer reply;
    const bool posted = post("/userinfo.php", form, reply);
    wipeBytes(form);
    if (!posted || reply.empty())
        return RESULT_ERROR;
    ktByteBuffer text = reply;
    const std::uint32_t code = getResultCode(terminatedBytes(text));
    if (code != RESULT_NO_WORD)
        return code;
    parseReplyFields(utf8StringToWide(reply), fields);
    return RESULT_DONE;
}

bool applyProfileFields(const ktReplyFields& fields)
{
    ktSettings& settings = getSettings();
    settings.ableToPost = flagOf(fields, "able_to_post");
    settings.ableToPublish = flagOf(fields, "able_to_publish");
    if (const auto id = fields.find("id"); id != fields.end())
        settings.setUserId(wcstoll(id->second.c_str(), nullptr, 10));
    bool nickChanged = false;
    if (const auto nick = fields.find("nick"); nick != fields.end()) {
        const ktWString value = storable(nick->second);
        nickChanged = value != settings.user_nick;
        settings.setUserNick(value);
    }
    using Setter = void (ktSettings::*)(const ktWString&);
    const struct {
        const char* key;
        Setter set;
    } texts[] = {
        {"names", &ktSettings::setUserName}, {"location", &ktSettings::setUserRegion},
        {"motto", &ktSettings::setMotto},    {"occupation", &ktSettings::setUserOccupation},
        {"url", &ktSettings::setUrl},
    };
    for (const auto& text : texts) {
        if (const auto found = fields.find(text.key); found != fields.end())
            (settings.*text.set)(storable(found->second));
    }
    return nickChanged;
}

std::uint32_t fetchProfileTask(void*)
{
    ktCredentials credentials = getSettings().credentials();
    ktFormParams none;
    const ktWipeWhenDone wipe(credentials.password, none);
    ktReplyFields fields;
    if (fetchUserInfo(credentials.login.c_str(), credentials.password.c_str(), fields) != RESULT_DONE)
        return 0;
    // The settings and the window title belong to the UI thread, which may at this moment be waiting for this task.
    postToMainThread(new ProfileArrived(std::move(fields), credentials.login));
    return 0;
}

void startProfileFetch()
{
    joinTask(taskSlot(kProfileTask));
    ktSettings& settings = getSettings();
    settings.ableToPost = false;
    settings.ableToPublish = false;
    startTask(kProfileTask, fetchProfileTask, nullptr);
}

std::uint32_t registerAccount(const wchar_t* login, ktWString& password, HANDLE abort)
{
    if (!login || !*login)
        return RESULT_ERROR;
    ktFormParams form;
    addFormString(form, "login", ktWString(login), true);
    addFormInt(form, "send_news", 1, false);
    addFormInt(form, "fast", 1, false);
    addFormString(form, "lang", getSettings().currentLanguage(), false);
    ktByteBuffer reply;
    if (!post("/register.php", form, reply, abort) || reply.empty())
        return RESULT_ERROR;
    const char* text = terminatedBytes(reply);
    const std::uint32_t code = getResultCode(text);
    if (code != RESULT_NO_WORD)
        return code;
    // Converted straight into heap units: a short password in a converted string would sit in its inline buffer on
    // this thread's stack, and the string's own buffer wherever its holder lives.
    const int length = static_cast<int>(strlen(text));
    const int units = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, length, nullptr, 0);
    holdSecret(password, ktWString());
    if (units > 0) {
        password.resize(static_cast<size_t>(units));
        MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, length, password.data(), units);
    }
    return RESULT_DONE;
}

std::uint32_t postInterfaceLanguage(void*)
{
    const LanguagePost& state = languagePost();
    ktCredentials credentials = getSettings().credentials();
    ktFormParams form;
    const ktWipeWhenDone wipe(credentials.password, form);
    addFormCredentials(form, credentials.login.c_str(), credentials.password.c_str());
    addFormString(form, "lang", getSettings().currentLanguage(), false);

    const HANDLE stops[2] = {state.stop.get(), state.shutdown ? state.shutdown : state.stop.get()};
    for (int attempt = 0; attempt < kLanguageAttempts; ++attempt) {
        ktByteBuffer reply;
        if (post("/user_lang_set.php", form, reply, state.stop.get()) && !reply.empty() &&
            getResultCode(terminatedBytes(reply)) == RESULT_DONE)
            return 0;
        if (WaitForMultipleObjects(2, stops, FALSE, kLanguagePauseMs) != WAIT_TIMEOUT)
            return 1;
    }
    return 1;
}

void stopLanguagePost()
{
    const LanguagePost& state = languagePost();
    if (!isTaskRunning(kLanguageTask))
        return;
    SetEvent(state.stop.get());
    joinTask(taskSlot(kLanguageTask));
    ResetEvent(state.stop.get());
}

void startLanguagePost(HANDLE shutdownEvent)
{
    stopLanguagePost();
    languagePost().shutdown = shutdownEvent;
    startTask(kLanguageTask, postInterfaceLanguage, nullptr);
}
