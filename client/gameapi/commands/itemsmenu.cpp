// One page of a title's user content as a tree of menu sections holding items: pipe command 0x14.

#include <tinyxml.h>

#include "client/base/text/convert.h"
#include "client/base/text/textutil.h"
#include "client/base/text/xmldepth.h"
#include "client/gameapi/commands/commands.h"
#include "client/gameapi/status.h"

#include <cstdlib>
#include <list>

namespace {

struct ktMenuItem {
    ktWString guid;
    ktWString title;
    ktWString shortText;
    ktWString fullText;
    ktWString author;
    float price = 0;
    std::int32_t comments = 0;
    std::int32_t likes = 0;
    std::int32_t dislikes = 0;
    std::int32_t date[3] = {};
    ktWStringList tags;
    bool voted = false;
};

struct ktMenuSection {
    ktWString id;
    ktWString title;
    std::uint32_t itemCount = 0; // the server's figure, sent on as it is
    std::list<ktMenuSection, ktAllocator<ktMenuSection>> children;
    std::list<ktMenuItem, ktAllocator<ktMenuItem>> items;
};

// The entries of the reply's "items" element by guid; the later of two with one guid wins.
using ktMenuItemIndex = ktMap<ktWString, const TiXmlElement*>;

std::int32_t intAttribute(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text ? static_cast<std::int32_t>(std::strtol(text, nullptr, 10)) : 0;
}

ktWString textAttribute(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    return text ? utf8ToWide(text) : ktWString();
}

ktWString childText(const TiXmlElement& element, const char* name)
{
    const TiXmlElement* child = element.FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    return text ? utf8ToWide(text) : ktWString();
}

void readMenuItems(const TiXmlElement& root, ktMenuItemIndex& index)
{
    const TiXmlElement* items = root.FirstChildElement("items");
    if (!items)
        return;
    for (const TiXmlElement* item = items->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
        if (const char* guid = item->Attribute("guid"))
            index[ansiToWide(guid)] = item;
    }
}

void readMenuItem(const TiXmlElement& reference, ktMenuItem& item, const ktMenuItemIndex& index)
{
    const char* guid = reference.Attribute("guid");
    if (!guid)
        return;
    const auto found = index.find(ansiToWide(guid));
    if (found == index.end())
        return;
    const TiXmlElement& entry = *found->second;
    item.guid = found->first;
    item.shortText = childText(entry, "short");
    item.fullText = childText(entry, "full");
    item.title = textAttribute(entry, "title");
    item.author = textAttribute(entry, "author");
    if (const char* tags = entry.Attribute("tags"))
        item.tags = splitToList(utf8ToWide(tags), ktWString(L","));
    if (const char* price = entry.Attribute("price")) {
        const float value = static_cast<float>(std::strtod(price, nullptr));
        item.price = static_cast<double>(value) > 0.01 ? value : 0;
    }
    item.comments = intAttribute(entry, "comments");
    item.likes = intAttribute(entry, "likes");
    item.dislikes = intAttribute(entry, "dislikes");
    if (const char* date = entry.Attribute("date")) {
        const ktStringList pieces = splitToListCopy(ktString(date), ktString("/"));
        if (pieces.size() >= 3) {
            auto piece = pieces.begin();
            for (std::int32_t& part : item.date)
                part = static_cast<std::int32_t>(std::strtol((piece++)->c_str(), nullptr, 10));
        }
    }
    item.voted = intAttribute(entry, "voted") != 0;
}

// Child sections come before the items of the same section, whatever their order in the document.
void readMenuSection(const TiXmlElement& element, ktMenuSection& section, const ktMenuItemIndex& index)
{
    section.id = textAttribute(element, "id");
    section.title = textAttribute(element, "title");
    section.itemCount = static_cast<std::uint32_t>(intAttribute(element, "items"));
    for (const TiXmlElement* child = element.FirstChildElement("sect"); child;
         child = child->NextSiblingElement("sect"))
        readMenuSection(*child, section.children.emplace_back(), index);
    for (const TiXmlElement* child = element.FirstChildElement("item"); child;
         child = child->NextSiblingElement("item"))
        readMenuItem(*child, section.items.emplace_back(), index);
}

void writeMenuItem(ktReplyMessage& reply, const ktMenuItem& item)
{
    reply.writeWString(item.guid).writeWString(item.title).writeWString(item.shortText);
    reply.writeWString(item.fullText).writeWString(item.author).writeF32(item.price);
    reply.writeU32(static_cast<std::uint32_t>(item.comments)).writeU32(static_cast<std::uint32_t>(item.likes));
    reply.writeU32(static_cast<std::uint32_t>(item.dislikes)).writeU32(item.voted ? 1 : 0);
    for (const std::int32_t part : item.date)
        reply.writeU32(static_cast<std::uint32_t>(part));
    reply.writeU32(static_cast<std::uint32_t>(item.tags.size()));
    for (const ktWString& tag : item.tags)
        reply.writeWString(tag.c_str());
}

void writeMenuSection(ktReplyMessage& reply, const ktMenuSection& section)
{
    reply.writeWString(section.id).writeWString(section.title).writeU32(section.itemCount);
    reply.writeU32(static_cast<std::uint32_t>(section.children.size()));
    for (const ktMenuSection& child : section.children)
        writeMenuSection(reply, child);
    reply.writeU32(static_cast<std::uint32_t>(section.items.size()));
    for (const ktMenuItem& item : section.items)
        writeMenuItem(reply, item);
}

class ktItemsMenuRecord final : public ktCommandRecord {
public:
    bool parse(ktBufferReader& reader) override
    {
        return reader.readWString(m_titleId) && reader.readWString(m_section) && reader.readWString(m_language) &&
               reader.readU32(m_offset) && reader.readU32(m_count) && m_account.take();
    }

    std::uint32_t run(ktReplyMessage& reply) override
    {
        ktPasswordForm form(m_account.login, m_account.pass);
        form.add("title_id", m_titleId).add("lang", m_language).add("section", m_section);
        form.add("offset", m_offset).add("cnt", m_count);
        const ktServiceAnswer answer = askService(ktServer::Api, "/game_items_menu.php", form.bytes());

        ktMenuSection root;
        std::uint32_t status = answer.status();
        if (answer.isData()) {
            const ktString text(reinterpret_cast<const char*>(answer.body.data()), answer.body.size());
            // Sections nest, and both the parser and the reader recurse: a menu deeper than the bound is refused.
            TiXmlDocument document;
            if (xmlNestingWithin(text))
                document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
            const TiXmlElement* top = document.FirstChildElement();
            const TiXmlElement* sect = top ? top->FirstChildElement("sect") : nullptr;
            if (sect) {
                ktMenuItemIndex index;
                readMenuItems(*top, index);
                readMenuSection(*sect, root, index);
                status = STATUS_DONE;
            }
        }
        reply.writeWString(m_titleId);
        writeMenuSection(reply, root);
        return status;
    }

private:
    ktAccountCopy m_account;
    ktWString m_titleId;
    ktWString m_section;
    ktWString m_language;
    std::uint32_t m_offset = 0;
    std::uint32_t m_count = 0;
};

} // namespace

const ktWorkerCommand kGetItemsMenu{0x14, 0x2001E, true, makeCommandRecord<ktItemsMenuRecord>};
