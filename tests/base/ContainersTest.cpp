/*
 * Pins down the behaviour of the array list and the linked list that callers rely on. For
 * ArrayList that is growth in steps of four up to a 16-bit count, removal, sorting, copying and
 * the position-based iterator. For LinkedList it is the handling of the ends: sentinels hold a
 * default value that searches must not mistake for an element, and reading past the last element
 * extends the list.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/containers/ArrayList.h"
#include "base/containers/Compare.h"
#include "base/containers/LinkedList.h"

namespace {

// ---- ArrayList ----

TEST(ArrayListTest, GrowsByFourAndKeepsOrder) {
    // A capacity of 0 is allowed; the first add then makes room for four.
    ArrayList<int> list(0);
    EXPECT_EQ(list.getCapacity(), 0);
    list.add(10);
    EXPECT_EQ(list.getCapacity(), 4);
    for (int i = 11; i <= 13; ++i) list.add(i);
    EXPECT_EQ(list.getCapacity(), 4);
    list.add(14);  // fifth element
    EXPECT_EQ(list.getCapacity(), 8);
    ASSERT_EQ(list.getCount(), 5);
    for (unsigned short i = 0; i < 5; ++i) EXPECT_EQ(list.get(i), 10 + i);
    // Nine elements need a third step: 4, 8, 12.
    for (int i = 15; i <= 18; ++i) list.add(i);
    EXPECT_EQ(list.getCapacity(), 12);  // linear, never doubling
    EXPECT_EQ(list.length(), 9);
    EXPECT_EQ(list.getAt(8), 18);
    EXPECT_EQ(list[8], 18);
}

TEST(ArrayListTest, HoldsUpToTheSixteenBitLimit) {
    // 65,528 -> 65,532 in a step of 4; the next step is cut to 65,535
    // rather than wrapping around.
    ArrayList<unsigned short> list(65528);
    // The 65,535 adds outgrow the initial capacity twice, at index 65,528 and again at 65,532.
    for (unsigned i = 0; i < 0xFFFF; ++i) list.add(static_cast<unsigned short>(i));
    EXPECT_EQ(list.getCount(), 0xFFFF);
    EXPECT_EQ(list.getCapacity(), 0xFFFF);
    EXPECT_EQ(list.get(0xFFFE), 0xFFFE);
    // Index 65,532 is the first one that exists only after the shortened last step.
    EXPECT_EQ(list.get(65532), 65532);
}

TEST(ArrayListDeathTest, AddingPastTheSixteenBitCountEndsLikeExhaustedMemory) {
    ArrayList<unsigned char> list(0xFFFF);
    // The list is full from the start capacity alone, so the next add is the one that would need a
    // count of 65,536.
    for (unsigned i = 0; i < 0xFFFF; ++i) list.add(1);
    EXPECT_EXIT(list.add(2), ::testing::ExitedWithCode(1), "");
}

TEST(ArrayListTest, RemoveAtShiftsTailAndIgnoresIndexesOutside) {
    ArrayList<std::string> list(4);
    for (const char* s : {"a", "b", "c", "d"}) list.add(s);
    // An index equal to the count is already outside and must leave the list alone.
    list.removeAt(4);  // == count
    list.removeAt(200);
    EXPECT_EQ(list.getCount(), 4);
    list.removeAt(1);
    ASSERT_EQ(list.getCount(), 3);
    EXPECT_EQ(list.get(0), "a");
    EXPECT_EQ(list.get(1), "c");
    EXPECT_EQ(list.get(2), "d");
    list.removeAt(2);  // the last one only lowers the count
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_EQ(list.get(1), "c");
}

TEST(ArrayListTest, SortsPlainAndClassElements) {
    ArrayList<unsigned short> shorts(2);
    // 40000 and 65535 would sort before 0 if the comparison took them as signed 16-bit values.
    for (unsigned short v : {40000, 3, 65535, 0, 3}) shorts.add(v);
    shorts.sort(compareUShort);
    const unsigned short want[] = {0, 3, 3, 40000, 65535};
    for (unsigned short i = 0; i < 5; ++i) EXPECT_EQ(shorts.get(i), want[i]);

    ArrayList<unsigned char> chars(0);
    for (unsigned char v : {200, 1, 255, 7}) chars.add(v);
    chars.sort(compareUChar);
    EXPECT_EQ(chars.get(0), 1);
    EXPECT_EQ(chars.get(3), 255);

    // Strings are sorted with sound moves (checked under the sanitizer build).
    ArrayList<std::string> strings(0);
    for (const char* s : {"pear", "a rather long string that is heap allocated", "apple", "fig"}) strings.add(s);
    strings.sort([](const void* a, const void* b) {
        return static_cast<const std::string*>(a)->compare(*static_cast<const std::string*>(b));
    });
    EXPECT_EQ(strings.get(0), "a rather long string that is heap allocated");
    EXPECT_EQ(strings.get(1), "apple");
    EXPECT_EQ(strings.get(3), "pear");
}

TEST(ArrayListTest, PointerListLeavesObjectsAliveAndCopiesAreIndependent) {
    int a = 1;
    int b = 2;
    auto* list = new ArrayList<int*>(1);
    list->add(&a);
    list->add(&b);
    // The copy needs an array of its own, because the original and its array are gone before the
    // copy is read.
    ArrayList<int*> copy(*list);
    delete list;
    EXPECT_EQ(*copy.get(0), 1);  // the list freed only its own array
    EXPECT_EQ(copy.get(1), &b);
    copy.add(&a);
    ArrayList<int*> assigned(0);
    assigned = copy;
    // Only copy loses its first element; assigned keeps all three, a, b and a.
    copy.removeAt(0);
    EXPECT_EQ(assigned.getCount(), 3);
    EXPECT_EQ(assigned.get(0), &a);
}

TEST(ArrayListTest, IteratorWalksByPosition) {
    ArrayList<int> empty(0);
    ArrayListIterator<int> atOnce(&empty, 0);
    EXPECT_TRUE(atOnce.atEnd());

    ArrayList<int> list(4);
    for (int v : {5, 6, 7}) list.add(v);
    // The second argument is the start position, so the walk skips the 5 and sees 6 and 7.
    ArrayListIterator<int> it(&list, 1);
    std::string seen;
    for (; !it.atEnd(); it.next()) seen += std::to_string(it.current());
    EXPECT_EQ(seen, "67");
    // Reset goes to position 0, not back to the position 1 the iterator was built with.
    it.reset();
    EXPECT_EQ(it.current(), 5);
}

// ---- LinkedList ----

template <typename T>
std::string join(LinkedList<T>& list) {
    // Each element is followed by a comma, the last one too, so 1, 3, 2 becomes "1,3,2,".
    std::string s;
    for (auto it = list.begin(); it != list.end(); ++it) s += std::to_string(*it) + ",";
    return s;
}

TEST(LinkedListTest, NewListIsEmpty) {
    LinkedList<int> list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0);
    EXPECT_TRUE(list.begin() == list.end());
    EXPECT_TRUE(list.end().atEnd());
}

TEST(LinkedListTest, GetPastTheEndAppendsDefaultElements) {
    LinkedList<std::string> list;
    list.pushBack("first");
    // With one element present, asking for index 2 appends two: index 1 as filler and index 2 as
    // the result.
    std::string& third = list.get(2);
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(third, "");
    third = "written";  // the reference designates the stored element
    EXPECT_EQ(list.getAt(2), "written");
    EXPECT_EQ(list.get(1), "");
    EXPECT_EQ(list.get(0), "first");

    LinkedList<int*> pointers;
    // An appended pointer element starts as null.
    EXPECT_EQ(pointers.get(0), nullptr);
    EXPECT_EQ(pointers.size(), 1);
}

TEST(LinkedListTest, FindSetsFoundFlag) {
    LinkedList<int> list;
    for (int v : {4, 5, 6}) list.add(v);
    // A search answers twice: by the iterator, which is the end on a miss, and by the found
    // member, which each search sets anew.
    auto it = list.find(5);
    EXPECT_EQ(list.found, 1);
    EXPECT_EQ(*it, 5);
    it = list.find(9);
    EXPECT_EQ(list.found, 0);
    EXPECT_TRUE(it == list.end());
    list.find(0);  // the sentinels' default value is never matched
    EXPECT_EQ(list.found, 0);
}

TEST(LinkedListTest, EraseRemovesOnlyTheFirstMatch) {
    LinkedList<int> list;
    for (int v : {1, 2, 3, 2}) list.pushBack(v);
    list.erase(0);  // equal to the sentinels' value, but not an element
    list.erase(9);
    EXPECT_EQ(join(list), "1,2,3,2,");
    // Only the 2 behind the 1 goes; the later 2 keeps its place at the tail.
    list.erase(2);
    EXPECT_EQ(join(list), "1,3,2,");
    EXPECT_EQ(list.size(), 3);

    LinkedList<int*> pointers;
    int x = 0;
    pointers.add(&x);
    // Null is the default value for pointers, so it must not match a sentinel and remove it.
    pointers.erase(nullptr);
    EXPECT_EQ(pointers.size(), 1);
}

TEST(LinkedListTest, InsertAtHeadEndAndAfterAnElement) {
    LinkedList<int> list;
    // Inserting at the end appends, at the head prepends, and at an element places the new one
    // behind it. The list grows as 2, then 1,2, then 1,2,4, then 1,2,3,4.
    list.insert(2, list.end());
    list.insert(1, list.head());
    list.insert(4, list.end());
    auto it = list.insert(3, list.find(2));
    EXPECT_EQ(*it, 3);
    list.pushFront(0);
    EXPECT_EQ(join(list), "0,1,2,3,4,");
    EXPECT_EQ(list.size(), 5);
}

TEST(LinkedListTest, AssignmentAndCopyKeepOrder) {
    LinkedList<int> three;
    for (int v : {7, 8, 9}) three.add(v);
    LinkedList<int> five;
    for (int v : {1, 2, 3, 4, 5}) five.add(v);
    // The target is longer than the source, so its surplus elements have to go.
    five = three;
    EXPECT_EQ(join(five), "7,8,9,");
    EXPECT_EQ(five.size(), 3);
    LinkedList<int>& alias = five;
    // Through the alias the list is assigned to itself; clearing the target before copying would
    // lose the elements.
    five = alias;
    EXPECT_EQ(join(five), "7,8,9,");
    LinkedList<int> copy(three);
    three.clear();
    EXPECT_EQ(join(copy), "7,8,9,");
    EXPECT_TRUE(three.empty());
    // A cleared list must still be linked well enough to take new elements.
    three.pushBack(1);
    EXPECT_EQ(join(three), "1,");
}

TEST(LinkedListTest, EndYieldsOneSharedDefaultValue) {
    LinkedList<std::string> list;
    list.add("x");
    auto end = list.end();
    EXPECT_EQ(*end, "");
    EXPECT_EQ(&*end, &*list.end());
    ++end;  // stays at the tail
    EXPECT_TRUE(end == list.end());
    auto it = list.begin();
    // Five steps in a list of one element stop at the end instead of running past it.
    it.advance(5);
    EXPECT_TRUE(it == list.end());
}

TEST(LinkedListTest, PopFrontReturnsAndRemovesFirst) {
    LinkedList<std::string> list;
    list.add("a");
    list.add("b");
    EXPECT_EQ(list.popFront(), "a");
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list.popFront(), "b");
    EXPECT_TRUE(list.empty());
}

}  // namespace
