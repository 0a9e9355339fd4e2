// The two list classes of the system over contiguous storage; positions are list indexes + 1.
#include "common/collection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// Keeps two ordered lists of untyped pointers: a vector with a cursor and sorting, and a deque
// that gives up items at both ends. The cursor is a 1-based position, 0 only while the list is
// empty, so it also serves as the insertion index. Sorting records its compare, and the binary
// search is right only under that same order. An owning list passes its items to the deleter in
// clear, which the destructors call; removed or replaced items go back to the caller undeleted.
void freeItem(void* item) { std::free(item); }

// The item must have been an Object* when it became void*, as the cast back adjusts nothing.
void deleteObject(void* item) { delete static_cast<Object*>(item); }

char* copyText(const char* text) {
    std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

namespace {

template <class Items>
void* firstMatch(const Items& items, const void* key, CompareFunc compare) {
    for (void* item : items)
        if (compare(key, item) == 0) return item;
    return nullptr;
}

// A stable merge of the ascending runs, so a list that is nearly in order (as the keyword
// collection is at every lookup) costs only a few passes.
template <class Item, class Less>
void mergeRuns(std::vector<Item>& items, Less less) {
    std::size_t n = items.size();
    std::vector<std::size_t> bounds, merged;
    std::vector<Item> other;
    try {
        bounds.push_back(0);
        for (std::size_t i = 1; i < n; ++i)
            if (less(items[i], items[i - 1])) bounds.push_back(i);
        bounds.push_back(n);
        if (bounds.size() <= 2) return;
        merged.reserve(bounds.size());
        other.resize(n);
    } catch (const std::bad_alloc&) {
        std::stable_sort(items.begin(), items.end(), less);   // manages without memory
        return;
    }
    // Nothing below allocates.
    std::vector<Item>* from = &items;
    std::vector<Item>* to = &other;
    while (bounds.size() > 2) {
        merged.assign(1, 0);
        std::size_t k = 0;
        for (; k + 2 < bounds.size(); k += 2) {
            auto base = from->begin();
            std::merge(base + bounds[k], base + bounds[k + 1], base + bounds[k + 1], base + bounds[k + 2],
                       to->begin() + bounds[k], less);
            merged.push_back(bounds[k + 2]);
        }
        if (k + 1 < bounds.size()) {
            std::copy(from->begin() + bounds[k], from->end(), to->begin() + bounds[k]);
            merged.push_back(n);
        }
        bounds.swap(merged);
        std::swap(from, to);
    }
    if (from != &items) items.swap(*from);
}

}  // namespace

Collection::Collection(Deleter deleter, bool owns)
    : flags_(owns ? ListOwnsItems : 0), deleter_(deleter) {}

Collection::~Collection() { clear(); }

// The list is emptied before the deleter runs, so a deleter that looks at it finds no freed items.
void Collection::clear() {
    std::vector<void*> items;
    items.swap(items_);
    position_ = 0;
    if (!(flags_ & ListOwnsItems) || !deleter_ || items.empty()) return;
    // The last node first, then on from the first.
    deleter_(items.back());
    for (std::size_t i = 0; i + 1 < items.size(); ++i) deleter_(items[i]);
}

int Collection::first() {
    if (items_.empty()) return 0;
    position_ = 1;
    return 1;
}

int Collection::last() {
    if (items_.empty()) return 0;
    position_ = count();
    return 1;
}

int Collection::next() {
    if (position_ >= count()) return 0;
    ++position_;
    return 1;
}

int Collection::prev() {
    if (position_ <= 1) return 0;
    --position_;
    return 1;
}

void* Collection::current() const { return itemAt(position_); }

// With the cursor at 2 of 3 the item goes to index 2 and becomes position 3; with 0 it goes to the
// front. On failure the list is unchanged and the item stays with the caller.
int Collection::insertAfter(void* item) {
    try {
        items_.insert(items_.begin() + position_, item);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    sortedBy_ = nullptr;
    ++position_;
    return 1;
}

void Collection::reserve(std::int32_t count) {
    try {
        if (count > 0) items_.reserve(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        // Inserting finds the room it needs, or reports there is none.
    }
}

// The cursor then stands on the item that followed, on the new last one, or at 0 when none is
// left. Removal cannot break the order, so sortedBy_ stays.
void* Collection::removeCurrent() {
    if (items_.empty()) return nullptr;
    void* item = items_[position_ - 1];
    bool wasLast = position_ == count();
    items_.erase(items_.begin() + (position_ - 1));
    if (wasLast) --position_;
    return item;
}

void* Collection::replaceCurrent(void* item) {
    if (items_.empty()) return nullptr;
    std::swap(items_[position_ - 1], item);
    sortedBy_ = nullptr;
    return item;
}

void* Collection::findItem(const void* key, CompareFunc compare) const {
    return firstMatch(items_, key, compare);
}

std::int32_t Collection::removeTaken(bool (*take)(void* context, void* item), void* context) {
    auto kept = std::remove_if(items_.begin(), items_.end(), [&](void* item) { return take(context, item); });
    const auto taken = static_cast<std::int32_t>(items_.end() - kept);
    items_.erase(kept, items_.end());
    position_ = count();
    return taken;
}

namespace {

// The exchange of the last item with the first and its way back to the front decide the
// order of equal items; after it, an insertion sort with neighbour exchanges gives exactly
// what a stable sort gives.
void exchangeEnds(std::vector<void*>& items, CompareFunc compare) {
    const std::size_t n = items.size();
    if (compare(items[n - 1], items[0]) < 0) {
        std::swap(items[0], items[n - 1]);
        for (std::size_t i = n - 1; i > 0 && compare(items[i - 1], items[i]) < 0; --i)
            std::swap(items[i - 1], items[i]);
    }
}

}  // namespace

void Collection::sortItems(CompareFunc compare) {
    if (items_.size() >= 2) {
        exchangeEnds(items_, compare);
        mergeRuns(items_, [compare](const void* a, const void* b) { return compare(b, a) < 0; });
    }
    sortedBy_ = compare;
}

void Collection::sortItems(CompareFunc compare, SortKeyFunc key) {
    if (items_.size() < 2) {
        sortedBy_ = compare;
        return;
    }
    using Keyed = std::pair<std::uint64_t, void*>;
    std::vector<Keyed> keyed, other;
    try {
        keyed.reserve(items_.size());
        other.resize(items_.size());
    } catch (const std::bad_alloc&) {
        sortItems(compare);  // without the keys' room, the plain sort
        return;
    }
    exchangeEnds(items_, compare);
    for (void* item : items_) keyed.emplace_back(key(item), item);
    auto less = [compare](const Keyed& a, const Keyed& b) { return compare(b.second, a.second) < 0; };
    std::size_t descents = 0;
    for (std::size_t i = 1; i < keyed.size(); ++i) descents += keyed[i].first < keyed[i - 1].first;
    if (descents * 16 < keyed.size()) {
        // Nearly in order, as a loaded index is: the runs are merged, keys deciding first.
        mergeRuns(keyed, [less](const Keyed& a, const Keyed& b) { return a.first != b.first ? a.first < b.first : less(a, b); });
        for (std::size_t i = 0; i < keyed.size(); ++i) items_[i] = keyed[i].second;
        sortedBy_ = compare;
        return;
    }
    // A stable radix sort by the keys, a byte at a time from the lowest; a byte that is the
    // same in every key takes no pass. The counts of all eight bytes come from one reading.
    std::uint32_t counts[8][257] = {};
    for (const Keyed& k : keyed)
        for (int b = 0; b < 8; ++b) ++counts[b][((k.first >> (8 * b)) & 0xFF) + 1];
    for (int b = 0; b < 8; ++b) {
        std::uint32_t* at = counts[b];
        if (std::find(at + 1, at + 257, keyed.size()) != at + 257) continue;
        for (int c = 1; c < 257; ++c) at[c] += at[c - 1];
        const int shift = 8 * b;
        for (const Keyed& k : keyed) other[at[(k.first >> shift) & 0xFF]++] = k;
        keyed.swap(other);
    }
    // Items of equal keys lie together, still in their order: the compare orders each group.
    for (std::size_t from = 0; from < keyed.size();) {
        std::size_t to = from + 1;
        while (to < keyed.size() && keyed[to].first == keyed[from].first) ++to;
        if (to - from > 1) std::stable_sort(keyed.begin() + static_cast<std::ptrdiff_t>(from),
                                            keyed.begin() + static_cast<std::ptrdiff_t>(to), less);
        from = to;
    }
    for (std::size_t i = 0; i < keyed.size(); ++i) items_[i] = keyed[i].second;
    sortedBy_ = compare;
}

void* Collection::itemAt(std::int32_t position) const {
    if (position < 1 || position > count()) return nullptr;
    return items_[position - 1];
}

int Collection::moveTo(std::int32_t position) {
    if (position < 1 || position > count()) return 0;
    position_ = position;
    return 1;
}

std::int32_t Collection::findSortedPosition(const void* key, CompareFunc compare) const {
    // Sorted, the items that must come before the key (compare (key, item) < 0) lead.
    auto it = std::partition_point(items_.begin(), items_.end(),
                                   [&](const void* item) { return compare(key, item) < 0; });
    // In ascending 10 20 20 30, key 20 stops at index 1 and gives 2; key 25 stops at 30, which
    // does not match, and gives 0.
    if (it == items_.end() || compare(key, *it) != 0) return 0;
    return static_cast<std::int32_t>(it - items_.begin()) + 1;
}

void* Collection::findSorted(const void* key, CompareFunc compare) const {
    return itemAt(findSortedPosition(key, compare));
}

CollectionIterator::CollectionIterator(const Collection& collection, bool fromCursor)
    : collection_(&collection), position_(fromCursor ? collection.position() : 1) {}

int CollectionIterator::first() {
    if (collection_->count() == 0) return 0;
    position_ = 1;
    return 1;
}

int CollectionIterator::restart() {
    if (collection_->count() == 0) return 0;
    position_ = collection_->position();
    return 1;
}

bool CollectionIterator::valid() const {
    return position_ >= 1 && position_ <= collection_->count();
}

void* CollectionIterator::current() const { return collection_->itemAt(position_); }

// Stepping past the last item still returns 1, so the end shows in valid or current; from there
// prev leads back to the last item.
int CollectionIterator::next() {
    if (position_ > collection_->count()) return 0;
    ++position_;
    return 1;
}

int CollectionIterator::prev() {
    if (position_ < 1) return 0;
    --position_;
    return 1;
}

PtrList::PtrList(Deleter deleter, bool owns) : flags_(owns ? ListOwnsItems : 0), deleter_(deleter) {}

PtrList::~PtrList() { clear(); }

void PtrList::clear() {
    std::deque<void*> items;
    items.swap(items_);
    if (!(flags_ & ListOwnsItems) || !deleter_) return;
    for (void* item : items) deleter_(item);
}

// A failed append leaves the item with the caller, and a later success does not reset status.
int PtrList::append(void* item) {
    // The count is 16-bit: a 65,536th item would wrap it.
    if (items_.size() >= 0xFFFF) {
        status = ErrOutOfRange;
        return 0;
    }
    try {
        items_.push_back(item);
    } catch (const std::bad_alloc&) {
        status = ErrNoMemory;
        return 0;
    }
    return 1;
}

void* PtrList::removeFirst() {
    if (items_.empty()) return nullptr;
    void* item = items_.front();
    items_.pop_front();
    return item;
}

void* PtrList::removeLast() {
    if (items_.empty()) return nullptr;
    void* item = items_.back();
    items_.pop_back();
    return item;
}

void* PtrList::findItem(const void* key, CompareFunc compare) const {
    return firstMatch(items_, key, compare);
}

void* PtrList::itemAt(std::uint16_t index) const {
    return index < items_.size() ? items_[index] : nullptr;
}

// With two items the calls give the first, the second, null, then the first again.
void* PtrListIterator::next() {
    std::int32_t n = list_->count();
    if (n == 0) return nullptr;
    if (index_ + 1 >= n) {
        // At the last item (or past a list that shrank): the end, then the first again.
        index_ = -1;
        return nullptr;
    }
    ++index_;
    return list_->itemAt(static_cast<std::uint16_t>(index_));
}
