/*
 * Checks the text form of DataBlock in both directions: the exact text that textOf and
 * saveToTextFile produce, and what loadText and load make of correct, odd and broken input. The
 * alias gives BlkTest a suite name of its own, and the tests read reports through the log that the
 * fixture supplies. Where one test runs several loads, it clears the log between those whose
 * reports could be confused. Tests that touch the disk create a TempFolder and then call
 * useWorkingFolderAsBasePath, in that order, before they write files and load them by relative
 * names.
 */
#include "prog/velkaInclude/ioSys/vel_fileIo.h"
#include "tests/unit/prog/blkTestSupport.h"
#include "tests/unit/prog/tempFolder.h"

#include <string>

using DataBlockText = BlkTest;

TEST_F(DataBlockText, WritesParametersBlocksAndQuotedNames)
{
    DataBlock root;
    root.addInt("a", 5);
    // The tilde is the escape sign of the format: a tilde is written as ~~, a quote as ~" and a
    // newline as ~n, so the value x~y"z plus newline comes out as x~~y~"z~n. The name is quoted
    // because it holds a space.
    root.addStr("my name", "x~y\"z\n");
    DataBlock* b = root.addNewBlock("b");
    b->addBool("c", true);
    b->addNewBlock("deep")->addE3dcolor("col", E3DCOLOR(1, 2, 3, 4));
    root.addNewBlock("");
    // The comparison is exact down to the white space: lines end in \r\n, and an empty line comes
    // before a block that follows other content. Inside b that line still carries the two spaces
    // of indentation.
    EXPECT_EQ(textOf(root), "a:i=5\r\n"
                            "\"my name\":t=\"x~~y~\"z~n\"\r\n"
                            "\r\n"
                            "b{\r\n"
                            "  c:b=yes\r\n"
                            "  \r\n"
                            "  deep{\r\n"
                            "    col:c=1, 2, 3, 4\r\n"
                            "  }\r\n"
                            "}\r\n"
                            "\r\n"
                            "\"\"{\r\n"
                            "}\r\n");

    // Writing, reading and writing again must give the same text, so a change to the writer's
    // escapes needs the matching change in the reader.
    DataBlock back;
    ASSERT_TRUE(loadText(back, textOf(root)));
    EXPECT_EQ(textOf(back), textOf(root));
    EXPECT_STREQ(back.getStr("my name", nullptr), "x~y\"z\n");
    EXPECT_NE(back.getBlockByName(""), nullptr) << "an empty name reads back";
}

TEST_F(DataBlockText, ConvertsValuesByTheirSuffix)
{
    DataBlock blk;
    ASSERT_TRUE(loadText(blk, "hex:i=0x10\n"
                              "oct:i=010\n"
                              "r:r=2.5\n"
                              "rgb:c=1,2,3\n"
                              "on:b=On\n"
                              "off:b=FALSE\n"
                              "bare:t= a b ; // comment\n"
                              "q:t=\"line~nnext~t\";\n"
                              "apostrophe:t='it'\n"
                              "cut:t=abc/* note */def\n"
                              "p:p3=1, 2 ,3\n"
                              "ip:ip2=0x10, -2\n"
                              "m:m=[[1,0,0] [0,2,0] [0,0,3] [4,5,6]]\n"
                              "spread:i=\n  7"));
    EXPECT_EQ(blk.getInt("hex", 0), 16);
    // A leading zero means octal, so 010 is 8 and not 10.
    EXPECT_EQ(blk.getInt("oct", 0), 8);
    EXPECT_EQ(blk.getReal("r", 0), 2.5f);
    const E3DCOLOR c = blk.getE3dcolor("rgb", E3DCOLOR());
    EXPECT_EQ(c.r(), 1);
    EXPECT_EQ(c.g(), 2);
    EXPECT_EQ(c.b(), 3);
    // With three components given, alpha becomes 255, which is opaque.
    EXPECT_EQ(c.a(), 255);
    EXPECT_TRUE(blk.getBool("on", false));
    EXPECT_FALSE(blk.getBool("off", true));
    // An unquoted string loses the spaces around it but keeps those inside, and ends at the
    // semicolon, so the comment after it is not part of the value.
    EXPECT_STREQ(blk.getStr("bare", nullptr), "a b");
    EXPECT_STREQ(blk.getStr("q", nullptr), "line\nnext\t");
    EXPECT_STREQ(blk.getStr("apostrophe", nullptr), "it");
    // A block comment inside an unquoted value is cut out and the text on both sides is joined
    // without a space.
    EXPECT_STREQ(blk.getStr("cut", nullptr), "abcdef");
    EXPECT_EQ(blk.getPoint3("p", Point3{}).z, 3.0f);
    EXPECT_EQ(blk.getIPoint2("ip", IPoint2{}).x, 16);
    // The bracketed groups fill m[0] to m[3] in order, so the third number of the fourth group, 6,
    // lands in m[3][2].
    EXPECT_EQ(blk.getTm("m", TMatrix()).m[3][2], 6.0f);
    EXPECT_EQ(blk.getInt("spread", 0), 7);
    // An empty log shows that none of the spellings above counts as an error, not even the value
    // that stands on the line after its equals sign.
    EXPECT_EQ(log.text(), "");

    DataBlock bad;
    // A value that cannot be converted is reported with its line but does not fail the load,
    // unlike the syntax errors in ReportsSyntaxErrorsWithLineAndText.
    ASSERT_TRUE(loadText(bad, "c:c=1,2\nb:b=maybe\np:p2=1\nm:m=[[1,2]]"));
    EXPECT_TRUE(log.contains("invalid e3dcolor value in line 1 of ''")) << log.text();
    EXPECT_TRUE(log.contains("invalid boolean value in line 2 of ''"));
    EXPECT_TRUE(log.contains("invalid point2 value in line 3 of ''"));
    EXPECT_TRUE(log.contains("invalid TMatrix value in line 4 of ''"));
    // The fallback passed here is true, so false shows that the parameter was stored in spite of
    // its bad value.
    EXPECT_FALSE(bad.getBool("b", true));
    EXPECT_EQ(bad.getPoint2("p", Point2{}).x, 1.0f) << "the components read so far are kept";
}

TEST_F(DataBlockText, ReportsSyntaxErrorsWithLineAndText)
{
    const struct {
        const char* text;
        // The whole report, made of position, reason and the text of the line concerned; the log
        // puts "1:" in front of it.
        const char* report;
    } cases[] = {
        {"}", "BLK error '<unknown>',1: unexpected '}' in top block:\n\n}\n"},
        {"a{\n  b:i=1\n", "BLK error '<unknown>',4: unexpected EOF:\n\nunknown\n"},
        {"a:i 1", "BLK error '<unknown>',1: expected '=':\n\na:i 1\n"},
        {"a:q=1", "BLK error '<unknown>',1: unknown type:\n\na:q=1\n"},
        {"a:=1", "BLK error '<unknown>',1: expected type identifier:\n\na:=1\n"},
        {"x = 1", "BLK error '<unknown>',1: syntax error:\n\nx = 1\n"},
        {"=1", "BLK error '<unknown>',1: expected identifier:\n\n=1\n"},
        {"a:t=\"open\nb:i=1", "BLK error '<unknown>',1: unclosed string:\n\na:t=\"open\n"},
        {"/* one\n two */ // three\n\n  }", "BLK error '<unknown>',4: unexpected '}' in top block:\n\n  }\n"},
        {"a:i=1\r\nb:i=2\r\n}", "BLK error '<unknown>',3: unexpected '}' in top block:\n\n}\n"},
    };
    for (const auto& c : cases) {
        // The check below compares the whole log, so reports of the previous case must be gone.
        log.clear();
        DataBlock blk;
        EXPECT_FALSE(loadText(blk, c.text)) << c.text;
        EXPECT_FALSE(blk.isValid());
        EXPECT_EQ(log.text(), std::string("1:") + c.report) << c.text;
    }

    DataBlock partial;
    EXPECT_FALSE(loadText(partial, "kept:i=1\nbroken"));
    EXPECT_EQ(partial.getInt("kept", 0), 1) << "what was read before the error stays";
}

TEST_F(DataBlockText, AppliesOverrideAndDeleteDirectives)
{
    // Ordinals count from 1 among entries of the same name, and a directive without one means the
    // first. Directives act in the order written: p[2] turns from 2 into 20, then @delete:p
    // removes the p that holds 1, whatever value the directive carries. In the same way @delete:w
    // drops the first w, leaving the one with v=2 and extra. Ordinal 0 matches nothing.
    DataBlock blk;
    // An unquoted value runs to ';' or the end of the line.
    ASSERT_TRUE(loadText(blk, "w{ v:i=1; }\n"
                              "w{ v:i=2; }\n"
                              "p:i=1\nq:t=one\np:i=2\n"
                              "\"@override:w[2]\"{ extra:b=yes; }\n"
                              "\"@override:p[2]\":i=20\n"
                              "\"@override:q\":t=two\n"
                              "\"@delete:p\":i=0\n"
                              "\"@override:w[0]\"{ never:i=1; }\n"
                              "\"@override:p\":r=1\n"
                              "\"@delete:nothing\"{}\n"
                              "\"@delete:w\"{}\n"
                              "\"@other\":i=5\n"));
    // An assertion that stops the test, since getBlock(0) is dereferenced right after it.
    ASSERT_EQ(blk.blockCount(), 1);
    EXPECT_EQ(blk.getBlock(0)->getInt("v", 0), 2);
    EXPECT_TRUE(blk.getBlock(0)->getBool("extra", false));
    EXPECT_EQ(blk.paramCount(), 2);
    EXPECT_STREQ(blk.getParamName(0), "q");
    EXPECT_STREQ(blk.getStr("q", nullptr), "two");
    EXPECT_EQ(blk.getInt("p", 0), 20);
    // Directives that find no target, or one of another type, are only logged; the load above
    // still succeeded.
    EXPECT_TRUE(log.contains("cannot find block <w> (ordinal 0) for override"));
    EXPECT_TRUE(log.contains("different types (3 != 2) of param <p> (ordinal 1) for override"));
    EXPECT_TRUE(log.contains("cannot find block nothing (ordinal 1) for deletion"));
    // An unknown directive is dropped so completely that its name never enters the name table.
    EXPECT_EQ(blk.getNameId("@other"), -1);
}

TEST_F(DataBlockText, SplicesIncludesRelativeToTheFileThatHoldsThem)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    CreateDirectoryA("cfg", nullptr);
    CreateDirectoryA("cfg/sub", nullptr);
    // The path sub/part.blk is looked up from cfg, while inner.blk, named inside part.blk, is
    // looked up from cfg/sub. The parameters of an included file take the place of its include
    // line, which gives the order first, inner, middle, last.
    TempFolder::write("cfg/main.blk", "first:i=1\ninclude \"sub/part.blk\"\nlast:i=3\nafter{ x:i=1; }");
    TempFolder::write("cfg/sub/part.blk", "include inner.blk\nmiddle:i=2");
    TempFolder::write("cfg/sub/inner.blk", "// only a comment and a value\ninner:t=\"deep\"");
    DataBlock blk("cfg/main.blk");
    ASSERT_TRUE(blk.isValid()) << log.text();
    // Wrapping one side in std::string makes this compare characters; two plain char pointers
    // would be compared by address.
    EXPECT_EQ(blk.getParamName(0), std::string("first"));
    EXPECT_EQ(blk.getParamName(1), std::string("inner"));
    EXPECT_EQ(blk.getParamName(2), std::string("middle"));
    EXPECT_EQ(blk.getParamName(3), std::string("last"));
    EXPECT_EQ(blk.getBlockByName("after")->getInt("x", 0), 1);
    // The block keeps the name of the outermost file, although the last include was read from
    // another one.
    EXPECT_STREQ(blk.resolveFilename(), "cfg/main.blk");

    TempFolder::write("cfg/missing.blk", "include \"gone.blk\"");
    EXPECT_FALSE(blk.load("cfg/missing.blk"));
    // The report shows the name after it was joined with the folder of the including file:
    // gone.blk became cfg/gone.blk.
    EXPECT_TRUE(log.contains("can't open include file 'cfg/gone.blk' for 'cfg/missing.blk'")) << log.text();
    EXPECT_TRUE(log.contains(": can't open include file:"));

    TempFolder::write("cfg/self.blk", "a:i=1\ninclude self.blk\n");
    log.clear();
    EXPECT_FALSE(blk.load("cfg/self.blk"));
    EXPECT_TRUE(log.contains("includes nested too deep")) << log.text();
}

// A quoted include name and a plain one are found alike: beside the file that holds the include, also when it is
// the last thing in an included file; and a file that includes itself ends as too deep, whichever way it is named.
TEST_F(DataBlockText, QuotedAndPlainIncludesResolveAlikeAndLoopsEnd)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    CreateDirectoryA("cfg", nullptr);
    CreateDirectoryA("cfg/sub", nullptr);
    // Two files share the name c.blk but hold different texts, so the value of deep tells which
    // folder the include was resolved against. Each case expects the one next to b.blk.
    TempFolder::write("cfg/sub/c.blk", "deep:t=\"beside b\"");
    TempFolder::write("cfg/c.blk", "deep:t=\"beside main\"");
    struct Case {
        const char* included; // the text of cfg/sub/b.blk
        const char* expected;
    };
    const Case cases[] = {
        {"b:i=1\ninclude \"c.blk\"", "beside b"}, {"b:i=1\ninclude \"c.blk\"\n", "beside b"},
        {"b:i=1\ninclude 'c.blk';", "beside b"},  {"b:i=1\ninclude c.blk", "beside b"},
        {"b:i=1\ninclude c.blk\n", "beside b"},   {"include \"c.blk\" // last\n", "beside b"},
    };
    for (const Case& c : cases) {
        TempFolder::write("cfg/sub/b.blk", c.included);
        // The parameter after the include proves that reading goes on in main.blk once the
        // included file ends, even when that file ends directly after its own include.
        TempFolder::write("cfg/main.blk", "include \"sub/b.blk\"\nafter:i=2\n");
        DataBlock blk("cfg/main.blk");
        ASSERT_TRUE(blk.isValid()) << c.included << log.text();
        EXPECT_STREQ(blk.getStr("deep", ""), c.expected) << c.included;
        EXPECT_EQ(blk.getInt("after", 0), 2) << c.included;
    }
    for (const char* self : {"a:i=1\ninclude \"self.blk\"\n", "a:i=1\ninclude \"self.blk\"", "include 'self.blk'"}) {
        TempFolder::write("cfg/self.blk", self);
        log.clear();
        DataBlock blk;
        EXPECT_FALSE(blk.load("cfg/self.blk")) << self;
        EXPECT_TRUE(log.contains("includes nested too deep")) << self << log.text();
    }
}

// A text from outside loads with includes refused: however the directive is spelled, the load fails.
TEST_F(DataBlockText, RefusesIncludesWhenTheLoadSaysSo)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    TempFolder::write("local.blk", "secret:t=\"local\"");
    for (const char* text : {"include local.blk", "\"include\" \"local.blk\"", "x:i=1\n'INCLUDE' 'local.blk'",
                             "b{ include \"local.blk\" }"}) {
        // Each text is loaded twice. The first load, with includes allowed, proves that the
        // spelling really is an include, so the failure of the second one cannot come from a mere
        // syntax error.
        TempFolder::write("outside.blk", text);
        DataBlock allowed;
        EXPECT_TRUE(allowed.load("outside.blk")) << text << log.text();
        // The last text puts the include inside block b, so secret is then looked up in the first
        // sub-block instead of at the top.
        EXPECT_STREQ(allowed.getStr("secret", allowed.getBlock(0) ? allowed.getBlock(0)->getStr("secret", "") : ""),
                     "local")
            << text;
        log.clear();
        DataBlock refused;
        EXPECT_FALSE(refused.load("outside.blk", DataBlock::kLoadNoIncludes)) << text;
        EXPECT_TRUE(log.contains("includes not allowed")) << text << log.text();
    }
}

TEST_F(DataBlockText, RefusesNestingBeyondItsLimit)
{
    // None of these blocks is closed, yet the report expected is the one about depth and not an
    // unexpected end of the text. The limit therefore lies above 50, which passes below, and at or
    // under 5000.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "b{";
    DataBlock blk;
    EXPECT_FALSE(loadText(blk, deep));
    EXPECT_TRUE(log.contains("blocks nested too deep"));

    std::string fine;
    for (int i = 0; i < 50; ++i)
        fine += "b{";
    fine += std::string(50, '}');
    // The same object is used again: a failed load does not keep a later one from succeeding.
    EXPECT_TRUE(loadText(blk, fine));
}

TEST_F(DataBlockText, RemembersTheStartOfATextWithoutAFileName)
{
    DataBlock blk;
    ASSERT_TRUE(loadText(blk, "a:i=1"));
    // Without a file name, resolveFilename answers with a marker followed by the beginning of the
    // text, so that reports can still point at their source.
    EXPECT_STREQ(blk.resolveFilename(), " BLK\na:i=1");
    ASSERT_TRUE(blk.loadText("b:i=2", 5, "from/disk.blk"));
    EXPECT_STREQ(blk.resolveFilename(), "from/disk.blk");
    // Loading replaces the earlier content, so a from the first text is gone and the fallback -1
    // comes back.
    EXPECT_EQ(blk.getInt("a", -1), -1);
}

TEST_F(DataBlockText, SavesToATextFile)
{
    TempFolder folder;
    useWorkingFolderAsBasePath();
    DataBlock blk;
    blk.addInt("a", 5);
    blk.addNewBlock("b");
    EXPECT_TRUE(blk.saveToTextFile("out.blk"));
    EXPECT_EQ(TempFolder::read("out.blk"), "a:i=5\r\n\r\nb{\r\n}\r\n");
    // Missing folders are not created; the save just returns false.
    EXPECT_FALSE(blk.saveToTextFile("no/such/folder/out.blk"));
}
