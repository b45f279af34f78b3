/*
 * Pins down what callers may rely on in the engine's containers and its counted base object: how
 * tabs grow, when elements are constructed and destroyed, how map lookups order keys, and when an
 * object deletes itself. Small helper types feed the containers: a comparer, an instance counter
 * and an object that reports its own destruction. The ordinary tests check results in the process
 * itself. The death test breaks one rule per child process and matches the fatal report, which
 * reaches stderr through reportFatalsOnStderr.
 */
#include "prog/velkaInclude/generic/vel_DObject.h"
#include "prog/velkaInclude/generic/vel_DynTab.h"
#include "prog/velkaInclude/generic/vel_dynMap.h"
#include "prog/velkaInclude/util/vel_fileUtils.h"
#include "prog/velkaInclude/util/vel_string.h"
#include "tests/unit/prog/engineTestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct IntCompare {
    // The sign of the difference gives the order. That holds only while the subtraction does not
    // overflow, as with the small keys used here.
    static int compare(int a, int b) { return a - b; }
};

// Counts its live instances, to show that DynTab constructs and destroys in place.
struct Counted {
    static int alive;
    int value;
    explicit Counted(int v = 0) : value(v) { ++alive; }
    // Copies must count as well: the destructor lowers the count for them too, so an uncounted
    // copy would drive it below the true number.
    Counted(const Counted& other) : value(other.value) { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

} // namespace

TEST(Tab, GrowsIntoTheWholeUsableBlockAndKeepsItsContents)
{
    Tab<int> numbers(mem_default);
    EXPECT_EQ(numbers.count(), 0);
    EXPECT_EQ(numbers.ptr(), nullptr);
    for (int i = 0; i < 1000; ++i)
        numbers.push_back(i);
    ASSERT_EQ(numbers.count(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(numbers[i], i);
    // The capacity follows the size the allocator reports for the block, not the number of items
    // asked for, so slack at the end of a block gets used before the next growth.
    EXPECT_EQ(numbers.capacity(), int(mem_default->getSize(numbers.ptr()) / sizeof(int)));

    const int three[] = {-1, -2, -3};
    EXPECT_EQ(numbers.insert(2, three, 3), 2);
    // Three items went in before, so the count is 1003 and position 5000 is cut down to 1003.
    EXPECT_EQ(numbers.insert(5000, three, 1), 1003) << "a position past the end is the end";
    EXPECT_EQ(numbers[2], -1);
    // The old item 2 moved up by the three inserted ones.
    EXPECT_EQ(numbers[5], 2);
    EXPECT_EQ(numbers[1003], -1);

    Tab<int> copy(numbers);
    EXPECT_EQ(copy.allocator(), mem_default);
    EXPECT_EQ(copy.count(), numbers.count());
    EXPECT_EQ(copy[1003], -1);
    // Clearing gives the block back too; a pointer taken from ptr() before does not outlive it.
    numbers.clear();
    EXPECT_EQ(numbers.ptr(), nullptr);
    EXPECT_EQ(numbers.capacity(), 0);
}

TEST(Tab, ReallocatesWithoutCopyingOnlyWhenTheCountChanges)
{
    Tab<char> text(mem_temp);
    text.append("abc", 3);
    text.reallocNoCopy(3);
    EXPECT_EQ(std::string(text.ptr(), 3), "abc") << "the same count keeps the block";
    // Going from 3 to 10 gives up the old text: a caller has to fill all ten items again, not just
    // the seven new ones.
    text.reallocNoCopy(10);
    EXPECT_EQ(text.count(), 10);
    EXPECT_EQ(static_cast<unsigned char>(text[9]), 0xCD) << "a fresh block, not the old contents";
    text.reallocNoCopy(0);
    EXPECT_EQ(text.ptr(), nullptr);
}

TEST(Tab, InsertsItsOwnElementsSafely)
{
    Tab<char> text(mem_temp);
    text.append("abcdef", 6);
    // Opening a gap of 3 at the front moves "def" from index 3 to index 6, so the insert has to
    // follow its source instead of reading the old address.
    text.insert(0, text.ptr() + 3, 3); // the items move while they are inserted
    EXPECT_EQ(std::string(text.ptr(), text.count()), "defabcdef");
}

TEST(DynTab, ConstructsAndDestroysInPlace)
{
    {
        DynTab<Counted> items(mem_temp);
        // Each temporary is destroyed at the end of its statement, so only the element in the tab
        // stays counted.
        for (int i = 0; i < 100; ++i)
            items.append(Counted(i));
        EXPECT_EQ(Counted::alive, 100);
        items.erase(10, 5);
        EXPECT_EQ(Counted::alive, 95);
        // Items 15 and up closed the gap left by 10 to 14.
        EXPECT_EQ(items[10].value, 15);
        DynTab<Counted> copy(items);
        EXPECT_EQ(Counted::alive, 190);
        // Shrinking destroys the 92 items cut off, which leaves 3 here and 95 in the copy.
        items.resize(3);
        EXPECT_EQ(Counted::alive, 98);
    }
    EXPECT_EQ(Counted::alive, 0);

    DynTab<String> strings(mem_temp);
    for (int i = 0; i < 50; ++i)
        strings.append(String(32, "line %d", i));
    EXPECT_STREQ(strings[49].str(), "line 49");
    EXPECT_STREQ(strings[0].str(), "line 0");
}

TEST(DynMap, FindsEveryKeyAlsoWhenSortedKeysMakeAChain)
{
    DynMap<int, int, IntCompare> map(mem_temp);
    EXPECT_EQ(map.find(1), -1);
    // Each key is greater than all before it, the order that turns an unbalanced search tree into
    // one long chain. Keys are added from 0 up, so a key's index equals the key.
    for (int i = 0; i < 300; ++i)
        map.add(i, i * 10);
    map.add(5, 999);
    EXPECT_EQ(map.count(), 300);
    EXPECT_EQ(*map.get(5), 50) << "an existing key keeps its value";
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(map.find(i), i);
    EXPECT_EQ(map.find(300), -1);

    EXPECT_TRUE(map.erase(100));
    // The argument is a key, not an index: taken as an index, the second call would have removed
    // another record.
    EXPECT_FALSE(map.erase(100));
    EXPECT_EQ(map.count(), 299);
    EXPECT_EQ(map[99].key, 99);
    EXPECT_EQ(map[100].key, 101) << "the others keep their order";
    // Records after the erased one have moved down by one, so every remaining key is looked up
    // again to show that the search still reaches it.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(map.get(i) != nullptr, i != 100) << i;
}

TEST(DynMap, LooksUpPathsWithoutRegardToCaseOrSeparator)
{
    // The names are chosen so that the separator decides the order: '/' sorts before '2' and '\'
    // after it. Compared byte by byte, "img2.png" would fall on different sides of the two
    // spellings and a search could take the wrong branch.
    DynMap<String, int, PathCompare> files(mem_app);
    const char* names[] = {"img2.png", "img\\a.png", "Img/B.png", "sounds/click.wav", "img/c.png"};
    for (int i = 0; i < 5; ++i)
        files.add(String(names[i]), i);
    // The expected number is the position in which the name was added.
    EXPECT_EQ(files.find(String("IMG/A.PNG")), 1);
    EXPECT_EQ(files.find(String("img\\b.png")), 2);
    EXPECT_EQ(files.find(String("sounds\\click.wav")), 3);
    EXPECT_EQ(files.find(String("img\\c.png")), 4);
    EXPECT_EQ(files.find(String("img3.png")), -1);
}

namespace {

class Shared : public DObject {
public:
    explicit Shared(bool* gone) : m_gone(gone) {}
    ~Shared() override { *m_gone = true; }
    const char* getClassName() const override { return "Shared"; }

private:
    // Belongs to the test and is written in the destructor, so it must outlive the object.
    bool* m_gone;
};

} // namespace

TEST(DObject, DeletesItselfOnTheLastRelease)
{
    bool gone = false;
    auto* object = new Shared(&gone);
    EXPECT_TRUE(object->isSubOf(DObject::kClassId));
    EXPECT_FALSE(object->isSubOf(2));
    // A new object starts with a count of 0, not 1. Two references are taken, so the first release
    // leaves 1 and the second deletes.
    object->addRef();
    object->addRef();
    object->delRef();
    EXPECT_FALSE(gone);
    object->delRef();
    EXPECT_TRUE(gone);
}

TEST(ContainersDeathTest, BrokenInvariantsEndTheProcess)
{
    using PathRecord = DynMap<String, int, PathCompare>::DynMapRec;
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            Tab<int> unbound(nullptr);
        },
        testing::ExitedWithCode(1),
        "assert failed in prog/velkaInclude/generic/vel_tab.h:\\d+,Tab<int>::ctorInit\\(\\) :\\|\"m\"");
    // Appending from the tab itself is refused, unlike insert: the source must lie wholly before
    // or wholly behind the tab's items. The '|' after the colon in the pattern is a line break as
    // logToStderr writes it.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            Tab<int> numbers(mem_temp);
            numbers.push_back(1);
            numbers.append(numbers.ptr(), 1);
        },
        testing::ExitedWithCode(1),
        "vel_tab.h:\\d+,Tab<int>::append\\(\\) :\\|\"\\(p >= GenSlice<T>::data\\+GenSlice<T>::num\\) \\|\\| "
        "\\(p\\+n <= GenSlice<T>::data\\)\"");
    // The same rule for elements with constructors: even one record passed by reference from the
    // same tab is refused.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            DynTab<PathRecord> records(mem_temp);
            records.append(PathRecord{String("a"), 1, -1, -1});
            records.append(records[0]);
        },
        testing::ExitedWithCode(1),
        "vel_DynTab.h:\\d+,DynTab<DynMap<String,int,PathCompare>::DynMapRec>::append\\(\\) :\\|\"\\(p >= GenSlice");
    // No reference was ever taken, so this release finds the count at 0 and must stop instead of
    // going negative.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            bool gone = false;
            (new Shared(&gone))->delRef();
        },
        testing::ExitedWithCode(1), "BUG: ref_count already 0 Shared ");
    // A direct delete while a reference is held would leave its holder with a dangling pointer, so
    // the destructor checks the count.
    EXPECT_EXIT(
        {
            reportFatalsOnStderr();
            bool gone = false;
            auto* object = new Shared(&gone);
            object->addRef();
            delete object;
        },
        testing::ExitedWithCode(1), "BUG: attempt to destroy DObject\\(\\w+\\) with ref_count=1");
}
