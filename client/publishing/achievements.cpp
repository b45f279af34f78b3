#include <windows.h>

#include "client/base/files/files.h"
#include "client/base/files/images.h"
#include "client/base/text/convert.h"
#include "client/base/text/format.h"
#include "client/base/text/localized.h"
#include "client/base/text/texttable.h"
#include "client/base/text/textutil.h"
#include "client/base/web/multipart.h"
#include "client/base/win/msgbox.h"
#include "client/publishing/manifest/messages.h"
#include "client/publishing/manifest/readers.h"
#include "client/publishing/publisher.h"
#include "client/publishing/upload/addresses.h"
#include "client/system/settings/settings.h"
#include "client/web/forms.h"
#include "client/web/hosts.h"
#include "client/web/results.h"
#include "client/web/web_client.h"

namespace {

struct ktAchievementText {
    ktWString name;
    ktWString description;
};

struct ktAchievementEntry {
    bool hidden = false;
    ktWString icon;
    ktMap<ktString, ktAchievementText> languageTexts;
};

using ktAchievements = ktMap<ktWString, ktAchievementEntry>;

ktWString lostTag(const char* name)
{
    return formatLocalizedText("XML_TAG_LOST_TEXT"_id, ansiToWide(name));
}

// Empty when the icon will do, else the message.
ktWString achievementIconProblem(const ktWString& path)
{
    const ktImageCheck check = checkImage240x240(path);
    if (check == IMAGE_TOO_MANY_BYTES)
        return formatLocalizedText("PICTURE_TOO_BIG_TEXT"_id, path);
    const ktImageKind kind = readImageHeader(path.c_str());
    if (check != IMAGE_OK || (kind != IMAGE_JPEG && kind != IMAGE_PNG && kind != IMAGE_GIF))
        return lookupText("XML_WRONG_ACHIEVEMENT_ICON_ERROR_TEXT"_id);
    return {};
}

// The achievements of the element, or the message of the first problem.
ktWString readAchievements(const TiXmlElement* element, bool utf8, ktAchievements& achievements)
{
    for (const TiXmlElement* achievement = element->FirstChildElement("achievement"); achievement;
         achievement = achievement->NextSiblingElement()) {
        ktWString id;
        if (!getChildText(achievement, "id", utf8, id, true) || id.empty())
            return lostTag("id");
        ktAchievementEntry entry;
        entry.hidden = achievement->FirstChildElement("hidden") != nullptr;
        if (!getChildText(achievement, "icon", utf8, entry.icon, true) || entry.icon.empty())
            return lostTag("icon");
        if (const ktWString problem = achievementIconProblem(entry.icon); !problem.empty())
            return problem;
        const TiXmlElement* description = achievement->FirstChildElement("description");
        if (!description)
            return lostTag("description");
        for (const TiXmlElement* language = description->FirstChildElement(); language;
             language = language->NextSiblingElement()) {
            ktAchievementText texts;
            if (!getChildText(language, "name", utf8, texts.name, true) || texts.name.empty())
                return lostTag("name");
            if (!getChildText(language, "description", utf8, texts.description, true) || texts.description.empty())
                return lostTag("description");
            entry.languageTexts[ktString(language->Value())] = texts;
        }
        achievements[id] = entry;
    }
    return {};
}

bool post(const char* path, const ktByteBuffer& form, ktByteBuffer& reply, const char* boundary = nullptr)
{
    reply.clear();
    return ktWebClient::instance().sendRequest(apiUrl(path).c_str(), &form, &reply, boundary, nullptr);
}

void addCredentialsAndTitle(ktByteBuffer& form, const ktCredentials& credentials, const ktWString& titleId)
{
    addFormCredentials(form, credentials.login.c_str(), credentials.password.c_str());
    addFormString(form, "title_id", titleId, false);
}

// The ids the service lists for the title that the manifest no longer has. The list is UTF-8, like every reply.
ktWStringList surplusAchievements(const ktCredentials& credentials, const ktWString& titleId,
                                  const ktAchievements& achievements)
{
    ktWStringList surplus;
    ktByteBuffer form;
    addCredentialsAndTitle(form, credentials, titleId);
    ktByteBuffer reply;
    if (!post("achievements_list.php", form, reply) || reply.empty() ||
        getResultCode(terminatedBytesCopy(reply)) != RESULT_NO_WORD)
        return surplus;
    const ktWString list = utf8ToWide(reinterpret_cast<const char*>(reply.data()), static_cast<int>(reply.size()));
    for (const ktWString& id : splitToList(list, L";"))
        if (!id.empty() && achievements.find(id) == achievements.end())
            surplus.push_back(id);
    return surplus;
}

bool deactivate(const ktCredentials& credentials, const ktWString& titleId, const ktWString& id)
{
    ktByteBuffer form;
    addCredentialsAndTitle(form, credentials, titleId);
    addFormString(form, "id", id, false);
    addFormInt(form, "del", 1, false);
    ktByteBuffer reply;
    return post("achievements.php", form, reply) && !reply.empty() &&
           getResultCode(terminatedBytes(reply)) == RESULT_DONE;
}

bool publishAchievement(const ktCredentials& credentials, const ktWString& titleId, const ktWString& id,
                        const ktAchievementEntry& entry)
{
    ktByteBuffer form;
    const ktString boundary = startTitleForm(form, credentials, titleId);
    const char* b = boundary.c_str();
    appendFormWString(form, "id", id, b);
    appendFormInt(form, "hidden", entry.hidden ? 1 : 0, b);
    for (const auto& [language, texts] : entry.languageTexts) {
        appendFormWString(form, formatString("desc[%s][name]", language.c_str()), texts.name, b);
        appendFormWString(form, formatString("desc[%s][desc]", language.c_str()), texts.description, b);
    }
    ktByteBuffer icon;
    if (readWholeFile(entry.icon, icon))
        appendFormFile(form, "icon", icon, wideToUtf8(fileNameOf(entry.icon.c_str())).c_str(), b);
    closeFormBody(form, b);
    ktByteBuffer reply;
    return post("achievements.php", form, reply, b) && getResultCode(terminatedBytes(reply)) == RESULT_DONE;
}

} // namespace

ktWString publishAchievements(const TiXmlElement* element, bool utf8, const ktWString& titleId)
{
    ktAchievements achievements;
    ktWString message = readAchievements(element, utf8, achievements);
    if (!message.empty())
        return message;

    const ktCredentials credentials = getSettings().credentials();
    const ktWStringList surplus = surplusAchievements(credentials, titleId, achievements);
    if (!surplus.empty()) {
        const ktWString question =
            surplus.size() == 1 ? formatLocalizedText("DELETE_ACHIEVEMENT_TEXT"_id, surplus.front())
                                : formatCountAndText("DELETE_ACHIEVEMENTS_TEXT"_id, static_cast<int>(surplus.size()),
                                                     joinVector(surplus, L"; "));
        if (askQuestionText(question, "DELETE_ACHIEVEMENTS_CAPTION"_id, MB_YESNO) == IDYES) {
            // A deactivation that gets no answer is a failure: the run must not end in the success box.
            for (const ktWString& id : surplus)
                if (!deactivate(credentials, titleId, id))
                    return L"-";
        }
    }

    for (const auto& [id, entry] : achievements)
        if (!publishAchievement(credentials, titleId, id, entry))
            return L"-";
    return {};
}

bool readAchievementsManifest(const TiXmlElement* root, bool utf8)
{
    for (const TiXmlElement* element = root->FirstChildElement("achievements"); element;
         element = element->NextSiblingElement()) {
        ktWString titleId;
        ktWString message;
        if (!getChildText(element, "title_id", utf8, titleId, true) || titleId.empty())
            message = lostTag("title_id");
        else
            message = publishAchievements(element, utf8, titleId);
        if (!message.empty()) {
            if (message != L"-")
                showErrorText(message, "XML_ERROR_CAPTION"_id, MB_OK);
            return false;
        }
    }
    return true;
}

bool publishAchievementsOfManifest(const ktWString&, const TiXmlElement* root, bool utf8, ktString&)
{
    return readAchievementsManifest(root, utf8);
}

void publishAchievementsCommand(ktApplication*)
{
    runManifestCommand(&publishAchievementsOfManifest);
}
