// Ordered lists of objects held as properties: every edit reaches the change callback with a
// change record naming objects by id, so undo and redo rebuild the list from the live objects.
// The items are not owned.
#pragma once

#include "core/object/VXProperty.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

enum CollectionChangeKind : int64_t
{
    CollectionChange_Insert = 0,
    CollectionChange_Erase = 1,
    CollectionChange_Replace = 2,
    CollectionChange_Clear = 3,
};

template <class T>
struct CollectionSingleChange
{
    int64_t kind = 0;
    std::vector<T> items;  // insert: one null; erase/replace: the item; clear: every item
    uint32_t index = 0;
};

// Incremental (isChange) or snapshot (the whole "before" list).
template <class T>
struct CollectionChangeRecord
{
    bool isChange = true;
    std::vector<T> before;
    std::vector<CollectionSingleChange<T>> changes;
};

template <class T>
class VXCollectionPropertyBase : public VXCallbackPropertyBase
{
public:
    VXCollectionPropertyBase(VXObject* owner, uint32_t id, PropertyCallback callback,
                             PropertyCallback second = {})
        : VXCallbackPropertyBase(owner, id, std::move(callback), std::move(second))
    {
    }
    // Collections are never taken from stored values this way.
    bool ReadAndCommit(const JsonValue&, bool) override { return false; }

    // A batch still open (a gesture whose end never came, an edit begun while another holds the
    // list) is handed on as an edit of its own first: replacing it would drop its changes from
    // the undo history and from the peers without a word.
    void BeginBatch()
    {
        if (mBatch) FlushChanges();
        mBatch = std::make_unique<CollectionChangeRecord<T>>();
    }
    // Hands the open batch to the change callback with the flags (1 and 2: no undo record,
    // 16: second callback, 32: peers only) when it holds a change; closes it either way.
    void FlushChanges(int flags = PropFlag_Edit)
    {
        if (mBatch && !mBatch->changes.empty())
            this->CallChange(mBatch.get(), flags);
        mBatch.reset();
    }
    bool HasOpenBatch() const { return mBatch != nullptr; }

    // A snapshot record holds the whole list before and after; an incremental one the list
    // after and its changes, last made first.
    void SerializeChange(JsonWriter& w, void* change) override
    {
        const auto* record = static_cast<const CollectionChangeRecord<T>*>(change);
        w.StartObject();
        if (record && !record->isChange)
        {
            w.Key("IsChange");
            w.Bool(false);
            w.Key("Before");
            WriteItems(w, record->before);
            w.Key("After");
            WriteItems(w, CurrentItems());
        }
        else
        {
            w.Key("IsChange");
            w.Bool(true);
            w.Key("After");
            WriteItems(w, CurrentItems());
            w.Key("Changes");
            w.StartArray();
            if (record)
            {
                for (auto it = record->changes.rbegin(); it != record->changes.rend(); ++it)
                {
                    w.StartObject();
                    w.Key("Kind");
                    w.Int64(it->kind);
                    if (it->kind == CollectionChange_Erase || it->kind == CollectionChange_Replace)
                    {
                        WriteChangedItem(w, *it);
                    }
                    else if (it->kind == CollectionChange_Clear)
                    {
                        w.Key("Items");
                        WriteItems(w, it->items);
                    }
                    w.Key("Index");
                    w.Uint(it->index);
                    w.EndObject();
                }
            }
            w.EndArray();
        }
        w.EndObject();
    }

protected:
    virtual const std::vector<T>& CurrentItems() const = 0;
    // How a list and the item of an erase or replace are written into a record.
    virtual void WriteItems(JsonWriter& w, const std::vector<T>& list) const = 0;
    virtual void WriteChangedItem(JsonWriter& w, const CollectionSingleChange<T>& change) const = 0;

    // Inside a batch a replace of an index already replaced is not recorded again (a drag sets
    // one point many times), so the record holds what the index had before. Only while the list
    // kept its shape since that replace: after an insert, erase or clear the index holds another
    // item, whose old value its own replace must keep.
    bool ReplacedInBatch(size_t index) const
    {
        if (!mBatch) return false;
        for (auto c = mBatch->changes.rbegin(); c != mBatch->changes.rend(); ++c)
        {
            if (c->kind != CollectionChange_Replace) return false;
            if (c->index == index) return true;
        }
        return false;
    }
    // Records the change (into the open batch, or as a record of its own handed to the change
    // callback after the edit).
    template <class Fn>
    void Apply(CollectionSingleChange<T> change, Fn&& mutate)
    {
        if (mBatch)
        {
            mBatch->changes.push_back(std::move(change));
            mutate();
            return;
        }
        CollectionChangeRecord<T> record;
        record.changes.push_back(std::move(change));
        mutate();
        this->CallChange(&record, PropFlag_Edit);
    }

    std::unique_ptr<CollectionChangeRecord<T>> mSnapshot;
    std::unique_ptr<CollectionChangeRecord<T>> mBatch;
};

template <class T>
class VXObjectCollectionProperty : public VXCollectionPropertyBase<T*>
{
public:
    using Record = CollectionChangeRecord<T*>;
    using Change = CollectionSingleChange<T*>;

    VXObjectCollectionProperty(VXObject* owner, uint32_t id, PropertyCallback callback,
                               PropertyCallback second = {})
        : VXCollectionPropertyBase<T*>(owner, id, std::move(callback), std::move(second))
    {
    }

    const std::vector<T*>& Items() const { return items; }
    std::vector<T*>& Items() { return items; }
    size_t Size() const { return items.size(); }
    bool Empty() const { return items.empty(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    virtual void NotifyEdited() {}

    void PushBack(T* item)
    {
        Change c{CollectionChange_Insert, {nullptr}, static_cast<uint32_t>(items.size())};
        this->Apply(std::move(c), [&] { items.push_back(item); });
    }
    void Erase(size_t position)
    {
        if (position >= items.size()) return;
        Change c{CollectionChange_Erase, {items[position]}, static_cast<uint32_t>(position)};
        this->Apply(std::move(c), [&] { items.erase(items.begin() + static_cast<std::ptrdiff_t>(position)); });
    }
    // Puts the item at an existing position; inside a batch a repeated change of a position
    // is kept once (see ReplacedInBatch), so the record holds the item it had before.
    void SetAt(size_t index, T* item)
    {
        if (index >= items.size() || items[index] == item) return;
        if (this->ReplacedInBatch(index))
        {
            items[index] = item;
            return;
        }
        Change c{CollectionChange_Replace, {items[index]}, static_cast<uint32_t>(index)};
        this->Apply(std::move(c), [&] { items[index] = item; });
    }
    void Clear()
    {
        Change c{CollectionChange_Clear, items, 0};
        this->Apply(std::move(c), [&] { items.clear(); });
    }

    void BeginChange()
    {
        this->mSnapshot = std::make_unique<Record>();
        this->mSnapshot->isChange = false;
        this->mSnapshot->before = items;
    }
    void EndChange()
    {
        if (!this->mSnapshot) return;
        this->CallChange(this->mSnapshot.get(), PropFlag_Edit);
        this->mSnapshot.reset();
    }
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;

    // For a list that another thread walks: the lock that thread holds while it does, taken
    // while a change record (undo, redo, a peer's record) puts the list in place, and what is
    // brought up to date with the list under that same lock. The edits above are guarded by
    // their callers.
    void GuardRecordedRebuilds(std::mutex* lock, std::function<void()> rebuilt = {})
    {
        mRebuildLock = lock;
        mRebuilt = std::move(rebuilt);
    }

    std::vector<T*> items;

private:
    // The list a record put together becomes the items.
    void Install(std::vector<T*> list)
    {
        std::unique_lock<std::mutex> lock;
        if (mRebuildLock) lock = std::unique_lock<std::mutex>(*mRebuildLock);
        items = std::move(list);
        if (mRebuilt) mRebuilt();
    }
    std::mutex* mRebuildLock = nullptr;
    std::function<void()> mRebuilt;

    static uint32_t IdOf(T* item)
    {
        VXObject* o = item ? ObjectCaster<T>::ToObject(item) : nullptr;
        return o ? o->VXId() : kNullObjectRef;
    }
    static void WriteIds(JsonWriter& w, const std::vector<T*>& list)
    {
        w.StartArray();
        for (T* item : list) w.Uint(IdOf(item));
        w.EndArray();
    }
    static T* Lookup(uint32_t id) { return ObjectCaster<T>::Cast(FindObjectById(id)); }

protected:
    const std::vector<T*>& CurrentItems() const override { return items; }
    void WriteItems(JsonWriter& w, const std::vector<T*>& list) const override { WriteIds(w, list); }
    // An erase or replace names its object, or the null reference.
    void WriteChangedItem(JsonWriter& w, const Change& change) const override
    {
        w.Key("Item");
        w.Uint(change.items.empty() ? kNullObjectRef : IdOf(change.items.front()));
    }
};

// Every entry that is `item` taken out of the list, last first: recorded (one erase each in the
// undo history) or silently, as when an undo itself rebuilds the list. A list read from a file
// may name an object twice; an entry left behind would point at the object once it is gone.
template <class T, class U>
void EraseFromList(VXObjectCollectionProperty<T>& property, U* item, bool recorded)
{
    auto& items = property.Items();
    for (size_t i = items.size(); i-- > 0;)
    {
        if (static_cast<const void*>(static_cast<U*>(items[i])) != static_cast<const void*>(item)) continue;
        if (recorded)
            property.Erase(i);
        else
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// The list emptied, recorded or silently; an empty list records nothing.
template <class T>
void ClearList(VXObjectCollectionProperty<T>& property, bool recorded)
{
    if (property.Empty()) return;
    if (recorded)
        property.Clear();
    else
        property.Items().clear();
}

// Reading records needs the JSON document API; kept out of line for the few users.
#include "core/object/VXCollectionPropertyImpl.h"
