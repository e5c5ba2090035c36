// Object classes that live in higher libraries but are named by object-model containers
// (collections of stage objects, of assets). Core cannot see their definitions, so the class
// test of a looked-up object goes through a function their library installs at start-up.
#pragma once

#include "core/object/VXProperty.h"

template <class T>
struct UpwardCast
{
    static inline T* (*fn)(VXObject*) = nullptr;
    static inline VXObject* (*toObject)(T*) = nullptr;
};

// The object id of an object of such a class; the null reference when its library is absent.
template <class T>
uint32_t ObjectIdOfUpward(T* t)
{
    VXObject* o = t && UpwardCast<T>::toObject ? UpwardCast<T>::toObject(t) : nullptr;
    return o ? o->VXId() : kNullObjectRef;
}

#define VX_UPWARD_OBJECT_CLASS(T)                                                        \
    class T;                                                                             \
    template <>                                                                          \
    struct ObjectCaster<T>                                                               \
    {                                                                                    \
        static T* Cast(VXObject* o) { return UpwardCast<T>::fn ? UpwardCast<T>::fn(o) : nullptr; } \
        static VXObject* ToObject(T* t) { return UpwardCast<T>::toObject ? UpwardCast<T>::toObject(t) : nullptr; } \
    };

VX_UPWARD_OBJECT_CLASS(ViewportActor)
VX_UPWARD_OBJECT_CLASS(VAsset)
VX_UPWARD_OBJECT_CLASS(VCanvas)
VX_UPWARD_OBJECT_CLASS(VDeviceNode)
VX_UPWARD_OBJECT_CLASS(VXLayerConnection)
VX_UPWARD_OBJECT_CLASS(VBatchAsset)
