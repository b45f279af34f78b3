// TinyXML as the client uses it: replies and manifests in, documents out.
#include <tinyxml.h>

#include <gtest/gtest.h>

#include <string>

TEST(TinyXml, ReadsElementsAttributesAndText)
{
    TiXmlDocument doc;
    doc.Parse("<?xml version=\"1.0\"?>\n<reply result=\"OK\"><user id=\"42\">J&amp;K</user><user id=\"7\"/></reply>");
    ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();

    const TiXmlElement* reply = doc.RootElement();
    ASSERT_NE(reply, nullptr);
    EXPECT_STREQ(reply->Value(), "reply");
    EXPECT_STREQ(reply->Attribute("result"), "OK");

    const TiXmlElement* first = reply->FirstChildElement("user");
    ASSERT_NE(first, nullptr);
    // Starts at a value other than the expected one, so 42 can only come from the attribute.
    int id = 0;
    EXPECT_EQ(first->QueryIntAttribute("id", &id), TIXML_SUCCESS);
    EXPECT_EQ(id, 42);
    EXPECT_STREQ(first->GetText(), "J&K");
    ASSERT_NE(first->NextSiblingElement("user"), nullptr);
    // The second user element is empty: with no text child there is no string to return, so the
    // result is null and not "".
    EXPECT_EQ(first->NextSiblingElement("user")->GetText(), nullptr);
}

TEST(TinyXml, ReportsWhereADocumentBreaks)
{
    const struct {
        const char* text;
        int row;
        int column;
    } cases[] = {
        {"<a>\n  <b></a>", 2, 6},                     // the wrong end tag
        {"<r>\n\n  <x y=\"1\" y=\"2\"/></r>", 3, 12}, // the repeated attribute
        {"<r>\n <x y=\"1></r>", 2, 5},                // the attribute that never ends
    };
    for (const auto& c : cases) {
        TiXmlDocument doc;
        doc.Parse(c.text);
        EXPECT_TRUE(doc.Error()) << c.text;
        EXPECT_EQ(doc.ErrorRow(), c.row) << c.text;
        EXPECT_EQ(doc.ErrorCol(), c.column) << c.text;
    }
}

TEST(TinyXml, PrintsWhatItReadsBack)
{
    TiXmlDocument doc;
    auto* item = new TiXmlElement("item"); // the document owns its nodes
    item->SetAttribute("name", "a<b & c'");
    item->LinkEndChild(new TiXmlText("x > y"));
    doc.LinkEndChild(item);

    TiXmlPrinter printer;
    // Stream printing leaves out indentation and line breaks, which the exact comparison below
    // depends on.
    printer.SetStreamPrinting();
    doc.Accept(&printer);
    // Copied into a string, so the text no longer depends on the printer's buffer.
    const std::string text = printer.CStr();
    EXPECT_EQ(text, "<item name=\"a&lt;b &amp; c&apos;\">x &gt; y</item>");

    // Parsing the output again shows that the escapes turn back into the characters that were set.
    TiXmlDocument again;
    again.Parse(text.c_str());
    ASSERT_FALSE(again.Error());
    EXPECT_STREQ(again.RootElement()->Attribute("name"), "a<b & c'");
    EXPECT_STREQ(again.RootElement()->GetText(), "x > y");
}
