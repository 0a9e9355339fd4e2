// The two list classes of the system: Collection (cursor, both directions, sort) and PtrList.
#pragma once
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "common/errors.h"

// compare (a, b) < 0 means that a must come after b. findItem calls compare (key, item).
using CompareFunc = std::int16_t (*)(const void* a, const void* b);
using Deleter = void (*)(void* item);
// A sort key that agrees with a compare: an item of smaller key sorts first; equal keys leave
// the order to the compare.
using SortKeyFunc = std::uint64_t (*)(const void* item);

// The two deleters of owning lists: free the memory of an item allocated with std::malloc
// (texts, records), or delete an Object through its virtual destructor.
void freeItem(void* item);
void deleteObject(void* item);

// A copy of text in memory from std::malloc (to be freed by freeItem); nullptr when no memory.
char* copyText(const char* text);

enum : std::uint16_t { ListOwnsItems = 1 };

// Items are kept in order by position; the cursor is a position (1-based, 0 when empty).
class Collection : public Object {
public:
    explicit Collection(Deleter deleter = freeItem, bool owns = false);
    ~Collection() override;
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;

    void clear();
    int first();
    int last();
    int next();
    int prev();
    void* current() const;                    // none when empty
    int insertAfter(void* item);              // after the cursor; becomes the cursor
    void* removeCurrent();                    // the caller owns the item then
    void* replaceCurrent(void* item);         // returns the previous item
    void* findItem(const void* key, CompareFunc compare) const;
    // Room for count items, made before they come so that inserting never moves them all;
    // memory not yet filled is not touched. Without the memory nothing changes.
    void reserve(std::int32_t count);
    // Removes every item for which take (context, item) is true, in one pass; take becomes the
    // owner of the items it takes. The others keep their order, so a sorted list stays sorted.
    // The cursor ends on the last item. Returns how many were taken.
    std::int32_t removeTaken(bool (*take)(void* context, void* item), void* context);
    // Insertion-sort order (equal items included), computed in O(n log n). The cursor
    // keeps its position.
    void sortItems(CompareFunc compare);
    // The same order, the keys deciding wherever they differ.
    void sortItems(CompareFunc compare, SortKeyFunc key);

    std::int32_t count() const { return static_cast<std::int32_t>(items_.size()); }
    std::int32_t position() const { return position_; }
    std::uint16_t flags() const { return flags_; }

    // Fast access for large sorted collections.
    void* itemAt(std::int32_t position) const;     // 1-based; none outside 1..count
    std::span<void* const> items() const { return items_; }  // position 1 first
    int moveTo(std::int32_t position);             // cursor := position; 0 outside 1..count
    // After sortItems with the same order: the position of the first item with
    // compare (key, item) == 0, or 0; binary search.
    std::int32_t findSortedPosition(const void* key, CompareFunc compare) const;
    void* findSorted(const void* key, CompareFunc compare) const;
    // The compare of the last sortItems while no insertAfter or replaceCurrent has changed
    // the order since; nullptr otherwise.
    CompareFunc sortedBy() const { return sortedBy_; }

private:
    std::uint16_t flags_;
    Deleter deleter_;
    std::vector<void*> items_;
    std::int32_t position_ = 0;
    CompareFunc sortedBy_ = nullptr;
};

// Walks a Collection without moving its cursor.
class CollectionIterator {
public:
    // Starts at the cursor when fromCursor is set, else at the first item (position 1).
    CollectionIterator(const Collection& collection, bool fromCursor);
    int first();
    int restart();                  // from the collection's cursor
    bool valid() const;             // 1 <= position <= count
    void* current() const;          // none when not valid
    int next();
    int prev();
    std::int32_t position() const { return position_; }

private:
    const Collection* collection_;
    std::int32_t position_;
};

class PtrList : public Object, public StatusField {
public:
    explicit PtrList(Deleter deleter = freeItem, bool owns = false);
    ~PtrList() override;
    PtrList(const PtrList&) = delete;
    PtrList& operator=(const PtrList&) = delete;

    void clear();
    // 0 with status ErrNoMemory when no memory, ErrOutOfRange when 65,535 items are held.
    int append(void* item);
    void* removeFirst();
    void* removeLast();
    void* findItem(const void* key, CompareFunc compare) const;

    std::uint16_t count() const { return static_cast<std::uint16_t>(items_.size()); }
    std::uint16_t flags() const { return flags_; }
    void* itemAt(std::uint16_t index) const;       // 0-based; none outside

private:
    std::uint16_t flags_;
    Deleter deleter_;
    std::deque<void*> items_;
};

class PtrListIterator {
public:
    explicit PtrListIterator(const PtrList& list) : list_(&list) {}
    // The next item; none after the last, after which it starts again from the first.
    void* next();
    void restart() { index_ = -1; }

private:
    const PtrList* list_;
    std::int32_t index_ = -1;       // -1: before the first item
};
