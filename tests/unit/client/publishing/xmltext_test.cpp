// TinyXML's white-space switch is one for the whole process: under the client's setting the manifest readers keep a
// text's inner blanks, and the readers of the service's answers to games still find what they need.
#include <windows.h>

#include "client/publishing/manifest/readers.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class XmlText : public testing::Test {
protected:
    void SetUp() override { keepXmlTextAsWritten(); }
    void TearDown() override { TiXmlBase::SetCondenseWhiteSpace(true); }

    const TiXmlElement* parse(const char* text)
    {
        m_document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
        return m_document.RootElement();
    }

    TiXmlDocument m_document;
};

TEST_F(XmlText, ManifestTextsKeepTheirBlanksAndLoseOnlyTheLineBreaksAtTheirEnds)
{
    const TiXmlElement* item = parse("<item><description>\r\n  Two  marsh roads,\n\tone ford. \n</description>"
                                     "<title>Marsh Roads</title></item>");
    ktWString text;
    ASSERT_TRUE(getChildText(item, "description", true, text, true));
    EXPECT_EQ(std::wstring(text.c_str()), L"  Two  marsh roads,\n\tone ford. ");
    ASSERT_TRUE(getChildText(item, "title", true, text, true));
    EXPECT_EQ(std::wstring(text.c_str()), L"Marsh Roads");
}

// The game readers take an element's text as TinyXML gives it, call an element without text incomplete, and read
// the price as a number that may start with blanks.
TEST_F(XmlText, GameRepliesReadTheirTextsAndTellEmptyElements)
{
    const TiXmlElement* root = parse("<item guid=\"g\"><title>Marsh Roads</title><short>  </short><full></full>"
                                     "<price> 12.5</price></item>");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->FirstChildElement("title")->GetText(), "Marsh Roads");
    EXPECT_EQ(root->FirstChildElement("short")->GetText(), nullptr);
    EXPECT_EQ(root->FirstChildElement("full")->GetText(), nullptr);
    EXPECT_FLOAT_EQ(static_cast<float>(std::strtod(root->FirstChildElement("price")->GetText(), nullptr)), 12.5f);

    TiXmlDocument menuReply;
    menuReply.Parse("<menu><items><item title=\" A  b \"/></items></menu>", nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* menu = menuReply.RootElement();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->FirstChildElement("items")->FirstChildElement("item")->Attribute("title"), " A  b ");
}

} // namespace
