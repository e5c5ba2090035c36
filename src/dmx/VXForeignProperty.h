// Properties whose value lives in another object's plain data: the DMX engine's flags and the
// output nodes' records, which the send thread reads directly. The property keeps only the
// previous and committed copies, so such data still takes part in undo, change callbacks and
// peer forwarding. Every write of the outside value happens under the guard the owner names
// (the send lock), so a send pass never meets a half-written text or list.
#pragma once

#include "core/object/VXPrimitiveCollectionProperty.h"
#include "core/object/VXProperty.h"

#include <mutex>

// The lock that guards the outside data; null when there is none (no controller).
using ForeignGuard = std::mutex* (*)();

template <class T>
class VXForeignValueProperty : public VXCallbackProperty<T>
{
public:
    VXForeignValueProperty(VXObject* owner, uint32_t id, T* outside, ForeignGuard guard, PropertyCallback callback,
                           PropertyCallback second = {})
        : VXCallbackProperty<T>(owner, id, *outside, std::move(callback), std::move(second)), mOutside(outside),
          mGuard(guard)
    {
        this->committed = *outside;
    }

    const T* ValuePtr() const override { return mOutside; }
    T* ValuePtr() override { return mOutside; }
    const T& Value() const { return *mOutside; }

    void Set(const T& value, int flags = PropFlag_Edit) override
    {
        if (ValueFormEqual(value, *mOutside)) return;
        Write(value);
        this->CallChange(nullptr, flags);
        this->previous = this->committed = value;
    }
    void SetSilently(const T& value) override
    {
        Write(value);
        this->previous = this->committed = value;
    }
    void Store(const T& value) override { Write(value); }
    void Commit(int flags = PropFlag_Edit) override
    {
        if (ValueFormEqual(*mOutside, this->committed)) return;
        this->CallChange(nullptr, flags);
        this->previous = this->committed = *mOutside;
    }
    void Accept() override { this->previous = this->committed = *mOutside; }

    void SerializeChange(JsonWriter& w, void*) override
    {
        w.StartObject();
        w.Key("Prev");
        WriteValueForm(w, this->committed);
        w.Key("Current");
        WriteValueForm(w, *mOutside);
        w.EndObject();
    }
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override
    {
        const JsonValue* side = FindJsonMember(usePrevious ? "Prev" : "Current", json);
        T value = *mOutside;
        if (!side || !ReadValueForm(*side, value)) return false;
        Write(value);
        this->CallChange(nullptr, PropFlag_FromRecord);
        this->previous = this->committed = value;
        return true;
    }
    bool ReadAndCommit(const JsonValue& json, bool usePrevious) override
    {
        const JsonValue* side = FindJsonMember(usePrevious ? "Prev" : "Current", json);
        T value = *mOutside;
        if (!side || !ReadValueForm(*side, value)) return false;
        Write(value);
        Commit(PropFlag_Edit);
        return true;
    }

private:
    void Write(const T& value)
    {
        std::mutex* lock = mGuard ? mGuard() : nullptr;
        if (lock)
        {
            std::lock_guard<std::mutex> held(*lock);
            *mOutside = value;
        }
        else
            *mOutside = value;
    }

    T* mOutside;
    ForeignGuard mGuard;
};

// A list of plain values kept in another object's vector. Edits through the Locked* calls and
// undo or redo of a record change the vector under the guard.
template <class T>
class VXForeignCollectionProperty : public VXPrimitiveCollectionProperty<T>
{
public:
    VXForeignCollectionProperty(VXObject* owner, uint32_t id, std::vector<T>* outside, ForeignGuard guard,
                                PropertyCallback callback, PropertyCallback second = {})
        : VXPrimitiveCollectionProperty<T>(owner, id, std::move(callback), std::move(second)), mOutside(outside),
          mGuard(guard)
    {
    }

    const std::vector<T>& Items() const override { return *mOutside; }
    std::vector<T>& Items() override { return *mOutside; }

    void LockedPushBack(const T& value)
    {
        Held held(mGuard);
        this->PushBack(value);
    }
    void LockedErase(size_t index)
    {
        Held held(mGuard);
        this->Erase(index);
    }
    void LockedSetAt(size_t index, const T& value)
    {
        Held held(mGuard);
        this->SetAt(index, value);
    }
    // The edits `edit` makes through the plain calls, under the guard, handed on as one change
    // group once the guard is released.
    template <class Edit>
    void LockedBatch(Edit&& edit)
    {
        {
            Held held(mGuard);
            this->BeginBatch();
            edit(*this);
        }
        this->FlushChanges();
    }
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override
    {
        Held held(mGuard);
        return VXPrimitiveCollectionProperty<T>::DeserializeChange(json, usePrevious);
    }

private:
    struct Held
    {
        explicit Held(ForeignGuard guard) : lock(guard ? guard() : nullptr)
        {
            if (lock) lock->lock();
        }
        ~Held()
        {
            if (lock) lock->unlock();
        }
        std::mutex* lock;
    };

    std::vector<T>* mOutside;
    ForeignGuard mGuard;
};
