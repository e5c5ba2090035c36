// A test stage object whose class takes every other object it is handed as observed: the stand-in
// for the object kinds whose own filter (a projector's surfaces, a screen's throwers) the drop's
// acceptance rules have already applied.
#pragma once

#include "stage/StageTestKit.h"

#include <algorithm>

namespace stagetest
{
class ObservingTestObject : public TestObject
{
public:
    using TestObject::TestObject;
    bool TryAddObservedObjects(const std::vector<ViewportActor*>& objects) override
    {
        std::vector<ViewportActor*> fresh;
        for (ViewportActor* o : objects)
            if (o && o != this && std::find(ObservedObjects.items.begin(), ObservedObjects.items.end(), o) ==
                                      ObservedObjects.items.end())
                fresh.push_back(o);
        if (fresh.empty()) return false;
        AddObservedObjects(fresh);
        return true;
    }
};

// One put on the stage, as StageTest::Add puts a plain test object.
inline ObservingTestObject* AddObservingTestObject(SceneRoot& root, int32_t type, const glm::vec3& position)
{
    auto* o = CreateObjectWithNewId<ObservingTestObject>(position, type, TestCapabilities(type));
    o->Color.SetSilently({0.3f, 0.55f, 0.8f});
    root.AddActor(o);
    return o;
}
}  // namespace stagetest
