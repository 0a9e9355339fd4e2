// Collection and PtrList: cursor and position rules, sorting order, ownership, iterators.
#include "common/collection.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the cursor list Collection, the simpler PtrList and their iterators against small items
// whose key drives the compare functions and whose id tells equal keys apart. The lists hold
// pointers into vectors owned by the tests, so a vector must not grow while a list points into it.
// Sorting is checked against referenceSort, a plain model that fixes even the order of equal
// items. Deletions are logged in the global vector deleted, which a test must clear before it
// counts on it.
struct Item {
    int key;
    int id;
};

// b minus a: ascending keys.
std::int16_t ascending(const void* a, const void* b) {
    // A negative result means that a must come after b, the reverse of the strcmp sign: keys 3 and
    // 1 give 1 - 3 = -2, so they are exchanged.
    return static_cast<std::int16_t>(static_cast<const Item*>(b)->key - static_cast<const Item*>(a)->key);
}
std::int16_t descending(const void* a, const void* b) { return ascending(b, a); }
// A key given as a plain int against an item.
std::int16_t keyIs(const void* key, const void* item) {
    // The key takes the place of a, so the sign agrees with ascending; 0 is a match.
    return static_cast<std::int16_t>(static_cast<const Item*>(item)->key - *static_cast<const int*>(key));
}
// The same for items sorted with descending.
std::int16_t keyIsDescending(const void* key, const void* item) {
    return static_cast<std::int16_t>(-keyIs(key, item));
}

// Positions run from 1 to count().
std::vector<int> ids(const Collection& c) {
    std::vector<int> out;
    for (std::int32_t p = 1; p <= c.count(); ++p) out.push_back(static_cast<Item*>(c.itemAt(p))->id);
    return out;
}

// Goes through the iterator where ids goes by position, so the two ways of walking are both
// tested.
std::vector<int> keys(const Collection& c) {
    std::vector<int> out;
    for (CollectionIterator it(c, false); it.valid(); it.next()) out.push_back(static_cast<Item*>(it.current())->key);
    return out;
}

// Each insert goes behind the cursor, which then stands on the new item, so the vector order is
// kept when the list starts empty. A failed assertion leaves only this helper, not the calling
// test.
void fill(Collection& c, std::vector<Item>& items) {
    for (Item& item : items) ASSERT_TRUE(c.insertAfter(&item));
}

// The neighbour-exchange insertion sort, as the list does it node by node.
void referenceSort(std::vector<Item*>& v, CompareFunc compare) {
    std::size_t n = v.size();
    // Also keeps n - 1 from wrapping round for an empty vector.
    if (n < 2) return;
    // The last item is compared as if it stood before the first, so the two are exchanged when the
    // last key belongs later, even in a list already in order. The former first item then moves
    // back to the front. Keys 1, 2, 3, 2 with ids 1 to 4 become ids 4, 2, 3, 1 and then 1, 4, 2,
    // 3, which leaves the two equal keys reversed.
    if (compare(v[n - 1], v[0]) < 0) {
        std::swap(v[0], v[n - 1]);
        std::size_t i = n - 1;
        while (i != 0 && compare(v[i - 1], v[i]) < 0) {
            std::swap(v[i - 1], v[i]);
            --i;
        }
    }
    for (std::size_t node = 1; node < n; ++node) {
        std::size_t i = node;
        // Only a negative result exchanges, so equal neighbours stay as they are in this pass.
        if (compare(v[i - 1], v[i]) < 0) {
            std::swap(v[i - 1], v[i]);
            --i;
            while (i != 0 && compare(v[i - 1], v[i]) < 0) {
                std::swap(v[i - 1], v[i]);
                --i;
            }
        }
    }
}

// Shared by all tests in this file. The items live in vectors, so recordDelete only notes the id
// and frees nothing.
std::vector<int> deleted;
void recordDelete(void* item) { deleted.push_back(static_cast<Item*>(item)->id); }

}  // namespace

TEST(Collection, InsertAfterAppendsAtTheCursor) {
    std::vector<Item> items{{1, 1}, {2, 2}, {3, 3}};
    Collection c(nullptr, false);
    // Position 0 stands for no current item, which is the case only for an empty list here.
    EXPECT_EQ(c.position(), 0);
    EXPECT_EQ(c.current(), nullptr);
    fill(c, items);
    EXPECT_EQ(ids(c), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(c.position(), 3);
    EXPECT_EQ(c.count(), 3);
    Item middle{9, 9};
    c.first();
    ASSERT_TRUE(c.insertAfter(&middle));
    EXPECT_EQ(ids(c), (std::vector<int>{1, 9, 2, 3}));
    EXPECT_EQ(c.position(), 2);
    EXPECT_EQ(c.current(), &middle);
}

TEST(Collection, CursorMovesStopAtTheEnds) {
    Collection empty(nullptr, false);
    // Every move on an empty list reports 0, so a sum other than 0 shows that one of them claimed
    // to have moved.
    EXPECT_EQ(empty.first() + empty.last() + empty.next() + empty.prev(), 0);
    EXPECT_EQ(empty.removeCurrent(), nullptr);
    Item x{0, 0};
    EXPECT_EQ(empty.replaceCurrent(&x), nullptr);

    std::vector<Item> items{{1, 1}, {2, 2}, {3, 3}};
    Collection c(nullptr, false);
    fill(c, items);
    // fill leaves the cursor on the last item. The failed move reports 0 and does not push the
    // cursor off the list.
    EXPECT_EQ(c.next(), 0);
    EXPECT_EQ(c.position(), 3);
    EXPECT_EQ(c.first(), 1);
    EXPECT_EQ(c.prev(), 0);
    EXPECT_EQ(c.position(), 1);
    EXPECT_EQ(c.next(), 1);
    EXPECT_EQ(c.current(), &items[1]);
    EXPECT_EQ(c.last(), 1);
    EXPECT_EQ(c.prev(), 1);
    EXPECT_EQ(c.position(), 2);
    EXPECT_EQ(c.moveTo(4), 0);
    EXPECT_EQ(c.moveTo(0), 0);
    EXPECT_EQ(c.moveTo(3), 1);
    EXPECT_EQ(c.current(), &items[2]);
    EXPECT_EQ(c.itemAt(0), nullptr);
    EXPECT_EQ(c.itemAt(4), nullptr);
}

TEST(Collection, RemoveCurrentKeepsPositionOrStepsBackFromTheLast) {
    std::vector<Item> items{{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    Collection c(nullptr, false);
    fill(c, items);
    // The third item slides into position 2 when the second goes. Removing the last item, then at
    // position 3, has nothing to slide in, so the cursor steps back to 2.
    c.moveTo(2);
    EXPECT_EQ(c.removeCurrent(), &items[1]);
    EXPECT_EQ(c.position(), 2);
    EXPECT_EQ(c.current(), &items[2]);
    c.last();
    EXPECT_EQ(c.removeCurrent(), &items[3]);
    EXPECT_EQ(c.position(), 2);
    EXPECT_EQ(c.current(), &items[2]);
    EXPECT_EQ(ids(c), (std::vector<int>{1, 3}));
    EXPECT_EQ(c.replaceCurrent(&items[3]), &items[2]);
    EXPECT_EQ(ids(c), (std::vector<int>{1, 4}));
    // Takes the last item, so the cursor steps back to position 1 and the next call gets the first
    // item.
    c.removeCurrent();
    EXPECT_EQ(c.removeCurrent(), &items[0]);
    EXPECT_EQ(c.count(), 0);
    EXPECT_EQ(c.position(), 0);
    EXPECT_EQ(c.current(), nullptr);
    ASSERT_TRUE(c.insertAfter(&items[2]));   // usable again
    EXPECT_EQ(c.position(), 1);
}

TEST(Collection, FindItemTakesTheFirstMatchAndLeavesTheCursor) {
    std::vector<Item> items{{5, 1}, {7, 2}, {7, 3}};
    Collection c(nullptr, false);
    fill(c, items);
    // Puts the cursor away from the match at position 2, so that a search which moved it would be
    // noticed.
    c.first();
    int seven = 7, eight = 8;
    EXPECT_EQ(c.findItem(&seven, keyIs), &items[1]);
    EXPECT_EQ(c.findItem(&eight, keyIs), nullptr);
    EXPECT_EQ(c.position(), 1);
}

TEST(Collection, OwningListDeletesOnClearNonOwningDoesNot) {
    std::vector<Item> items{{0, 1}, {0, 2}, {0, 3}};
    deleted.clear();
    {
        // The inner block ends the list's life before the log is read, so the destructor's
        // deletions are in it.
        Collection c(recordDelete, true);
        fill(c, items);
        EXPECT_EQ(c.flags() & ListOwnsItems, ListOwnsItems);
        c.clear();
        EXPECT_EQ(deleted, (std::vector<int>{3, 1, 2}));   // from the last node on through the first
        EXPECT_EQ(c.count(), 0);
        EXPECT_EQ(c.position(), 0);
        fill(c, items);
        c.first();
        EXPECT_EQ(c.removeCurrent(), &items[0]);   // now the caller's
    }
    // The first three ids come from clear(). The destructor adds 3 and 2, again starting at the
    // last node; item 1 was removed before and is not deleted.
    EXPECT_EQ(deleted, (std::vector<int>{3, 1, 2, 3, 2}));
    deleted.clear();
    {
        Collection c(recordDelete, false);
        fill(c, items);
    }
    EXPECT_TRUE(deleted.empty());
    Collection texts(freeItem, true);
    ASSERT_TRUE(texts.insertAfter(copyText("freed by the list")));
}

TEST(Collection, SortKeepsTheOrderOfItsExchanges) {
    struct Case { std::vector<int> keys, ids; };
    const Case cases[] = {
        {{3, 1, 2}, {2, 3, 1}},
        {{1, 2, 3}, {1, 2, 3}},
        {{1, 2, 3, 2}, {1, 4, 2, 3}},   // a, b1, c, b2 gives a, b2, b1, c
        {{}, {}},
        {{4}, {1}},
        {{2, 2, 2}, {1, 2, 3}},
    };
    for (const Case& k : cases) {
        std::vector<Item> items;
        for (std::size_t i = 0; i < k.keys.size(); ++i) items.push_back({k.keys[i], int(i) + 1});
        Collection c(nullptr, false);
        fill(c, items);
        // The sort keeps the position number, not the item under the cursor. Lists shorter than
        // two items keep the position that fill left, 1 or 0.
        if (c.count() > 1) c.moveTo(2);
        std::int32_t position = c.position();
        c.sortItems(ascending);
        EXPECT_EQ(ids(c), k.ids);
        EXPECT_EQ(c.position(), position);
    }
}

TEST(Collection, SortGivesExactlyTheInsertionSortOrder) {
    // A fixed seed gives the same lists on every run, so the round number in a failure message is
    // enough to repeat it.
    std::mt19937 random(20261222);
    for (int round = 0; round < 3000; ++round) {
        // 2900 short lists of 0 to 39 items, then 100 long ones of 500 to 1999.
        std::size_t n = round < 2900 ? random() % 40 : 500 + random() % 1500;
        // Few distinct keys, at most 3 in every third round and at most 12 otherwise, make many
        // equal items, whose order is the hard part.
        int distinct = 1 + static_cast<int>(random() % (round % 3 == 0 ? 3 : 12));
        std::vector<Item> items;
        for (std::size_t i = 0; i < n; ++i) items.push_back({static_cast<int>(random() % distinct), int(i)});
        CompareFunc compare = round % 2 ? ascending : descending;
        if (round % 4 < 2 && n > 1) {
            // Nearly in order, as a loaded index is: a few items out of place.
            std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return compare(&b, &a) < 0; });
            for (int k = 0; k < 3; ++k) std::swap(items[random() % n], items[random() % n]);
        }
        // Comparing pointers rather than keys shows a wrong order among equal items too. They are
        // taken after the shuffling above, since that moves items within the vector.
        std::vector<Item*> expected;
        for (Item& item : items) expected.push_back(&item);
        referenceSort(expected, compare);
        // Coarse keys that agree with the compare leave the rest to it; spread over all eight
        // bytes, they take every pass of the radix sort.
        SortKeyFunc key = round % 2 ? [](const void* a) { return std::uint64_t(static_cast<const Item*>(a)->key / 2); }
                                    : [](const void* a) { return std::uint64_t(50 - static_cast<const Item*>(a)->key / 2); };
        // The multiplier puts a multiple of the small key into every byte and keeps the order: 2
        // becomes 0x020406080A0C0E10. The largest key, 50, still fits 64 bits, so nothing wraps.
        if (round % 3 == 1)
            key = round % 2 ? [](const void* a) { return std::uint64_t(static_cast<const Item*>(a)->key / 2) * 0x0102030405060708u; }
                            : [](const void* a) { return std::uint64_t(50 - static_cast<const Item*>(a)->key / 2) * 0x0102030405060708u; };
        // The sort key may only speed up the sort; with and without it the result must be the
        // same, and sortedBy names the compare function in both cases.
        for (bool keyed : {false, true}) {
            Collection c(nullptr, false);
            fill(c, items);
            if (keyed) c.sortItems(compare, key);
            else c.sortItems(compare);
            std::vector<Item*> got;
            for (std::int32_t p = 1; p <= c.count(); ++p) got.push_back(static_cast<Item*>(c.itemAt(p)));
            ASSERT_EQ(got, expected) << "round " << round << ", " << n << " items" << (keyed ? ", keyed" : "");
            EXPECT_EQ(c.sortedBy(), compare);
        }
    }
}

TEST(Collection, SortedByHoldsUntilTheOrderCanChange) {
    std::vector<Item> items{{2, 1}, {1, 2}}, more{{0, 3}, {5, 4}};
    Collection c(nullptr, false);
    fill(c, items);
    EXPECT_EQ(c.sortedBy(), nullptr);
    c.sortItems(ascending);
    EXPECT_EQ(c.sortedBy(), ascending);
    c.first();
    c.removeCurrent();  // removing keeps the order
    EXPECT_EQ(c.sortedBy(), ascending);
    // Key 0 lands behind key 2, so the list is really out of order now.
    c.insertAfter(&more[0]);
    EXPECT_EQ(c.sortedBy(), nullptr);
    c.sortItems(ascending);
    // The list becomes 0, 5, which happens to be in order, yet the mark goes: a replacement drops
    // it without regard to the keys.
    c.replaceCurrent(&more[1]);
    EXPECT_EQ(c.sortedBy(), nullptr);
}

TEST(Collection, FindSortedGivesTheFirstMatch) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<Item> items;
        // Keys are even, 0 to 38, so the odd ones, -1 and 40 searched for below are sure misses.
        // Round 0 searches an empty list.
        for (int i = 0; i < round; ++i) items.push_back({static_cast<int>(random() % 20) * 2, i});
        for (CompareFunc compare : {ascending, descending}) {
            Collection c(nullptr, false);
            fill(c, items);
            c.sortItems(compare);
            for (int key = -1; key <= 40; ++key) {
                std::int32_t first = 0;
                // Walking from the back leaves the lowest matching position in first, or 0 when
                // there is none.
                for (std::int32_t p = c.count(); p >= 1; --p)
                    if (static_cast<Item*>(c.itemAt(p))->key == key) first = p;
                // The search function must follow the direction of the sort, or the search would
                // turn the wrong way.
                CompareFunc find = compare == ascending ? keyIs : keyIsDescending;
                ASSERT_EQ(c.findSortedPosition(&key, find), first) << "key " << key;
                // A miss is covered as well, since itemAt(0) is null.
                EXPECT_EQ(c.findSorted(&key, find), c.itemAt(first));
            }
        }
    }
}

TEST(CollectionIterator, WalksWithoutMovingTheCursor) {
    std::vector<Item> items{{10, 1}, {20, 2}, {30, 3}};
    Collection c(nullptr, false);
    fill(c, items);
    c.moveTo(2);
    EXPECT_EQ(keys(c), (std::vector<int>{10, 20, 30}));
    // With true the iterator starts at the list's cursor, with false at the first item, as keys
    // uses it.
    CollectionIterator it(c, true);
    EXPECT_EQ(it.position(), 2);
    EXPECT_EQ(it.current(), &items[1]);
    EXPECT_EQ(it.next(), 1);
    EXPECT_EQ(it.next(), 1);   // past the last: position count + 1
    EXPECT_FALSE(it.valid());
    EXPECT_EQ(it.current(), nullptr);
    EXPECT_EQ(it.next(), 0);
    EXPECT_EQ(it.position(), 4);
    // Back to where this iterator started, the cursor position 2, not to the first item.
    EXPECT_EQ(it.restart(), 1);
    EXPECT_EQ(it.position(), 2);
    EXPECT_EQ(it.first(), 1);
    // Stepping before the first item succeeds once and gives position 0, the counterpart of count
    // + 1 at the other end; a further step fails.
    EXPECT_EQ(it.prev(), 1);
    EXPECT_EQ(it.position(), 0);
    EXPECT_FALSE(it.valid());
    EXPECT_EQ(it.prev(), 0);
    EXPECT_EQ(c.position(), 2);

    Collection empty(nullptr, false);
    CollectionIterator none(empty, false);
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.first(), 0);
    EXPECT_EQ(none.restart(), 0);
}

TEST(PtrList, AppendsAndRemovesAtBothEnds) {
    std::vector<Item> items{{0, 1}, {0, 2}, {0, 3}};
    PtrList list(nullptr, false);
    for (Item& item : items) ASSERT_EQ(list.append(&item), 1);
    EXPECT_EQ(list.count(), 3);
    int key = 0;
    // All keys are 0, so the first of three matches must come back.
    EXPECT_EQ(list.findItem(&key, keyIs), &items[0]);
    EXPECT_EQ(list.removeFirst(), &items[0]);
    EXPECT_EQ(list.removeFirst(), &items[1]);
    EXPECT_EQ(list.removeFirst(), &items[2]);
    EXPECT_EQ(list.removeFirst(), nullptr);
    // A list emptied from the front must take items again and give them up at the back.
    ASSERT_EQ(list.append(&items[1]), 1);
    EXPECT_EQ(list.removeLast(), &items[1]);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.removeLast(), nullptr);
    EXPECT_EQ(list.findItem(&key, keyIs), nullptr);
    // Removing from an empty list returns null but sets no error.
    EXPECT_EQ(list.status, ErrOk);
}

TEST(PtrList, OwningListDeletesFromTheFirstOn) {
    std::vector<Item> items{{0, 1}, {0, 2}, {0, 3}};
    deleted.clear();
    {
        PtrList list(recordDelete, true);
        for (Item& item : items) list.append(&item);
        EXPECT_EQ(list.removeLast(), &items[2]);
    }
    // The removed item 3 is the caller's. The others go first to last, unlike in Collection, which
    // starts at the last node.
    EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
    PtrList texts(freeItem, true);
    texts.append(copyText("freed by the list"));
}

TEST(PtrList, AFullListRefusesTheNextItem) {
    PtrList list(nullptr, false);
    Item item{0, 0};
    // One item can stand in the list many times because the list does not own it; an owning list
    // would delete it once for each entry.
    for (int i = 0; i < 0xFFFF; ++i) ASSERT_EQ(list.append(&item), 1);
    EXPECT_EQ(list.append(&item), 0);
    EXPECT_EQ(list.status, ErrOutOfRange);
    EXPECT_EQ(list.count(), 0xFFFF);
}

TEST(PtrListIterator, EndsWithNoneThenStartsAgain) {
    std::vector<Item> items{{0, 1}, {0, 2}, {0, 3}};
    PtrList list(nullptr, false);
    PtrListIterator none(list);
    EXPECT_EQ(none.next(), nullptr);
    for (Item& item : items) list.append(&item);
    PtrListIterator it(list);
    EXPECT_EQ(it.next(), &items[0]);
    EXPECT_EQ(it.next(), &items[1]);
    EXPECT_EQ(it.next(), &items[2]);
    EXPECT_EQ(it.next(), nullptr);
    // The null at the end also rewinds the iterator, so a loop that calls next() again after it
    // starts over.
    EXPECT_EQ(it.next(), &items[0]);
    // Only one item has been handed out since the rewind, so without restart the next would be the
    // second.
    it.restart();
    EXPECT_EQ(it.next(), &items[0]);
}
