/*
 * Tests the reference counting of CoreObject and of the ObjectRef and ScriptRef holders. A new
 * object starts with one reference owned by its creator, retain and release move that count, and
 * the release that brings it to zero destroys the object. Each script retain raises both the
 * script count and the reference count. Counted sets a flag in its destructor, so each test can
 * see which release ended the object's life.
 */
#include "rt2/core/object/CoreObject.h"

#include <gtest/gtest.h>

#include "rt2/core/ObjectRef.h"
#include "rt2/core/object/ScriptRef.h"

namespace vesko {
namespace {

struct Counted : CoreObject {
    explicit Counted(bool* destroyed)
        : destroyed(destroyed)
    {
    }
    ~Counted() override { *destroyed = true; }
    bool* destroyed;
};

TEST(CoreObjectTest, LastReleaseDestroys)
{
    bool destroyed = false;
    auto* object = new Counted(&destroyed);
    EXPECT_EQ(object->refCount(), 1);
    object->retain();
    object->release();
    EXPECT_FALSE(destroyed);
    object->release();
    EXPECT_TRUE(destroyed);
}

TEST(CoreObjectTest, ScriptCountsMoveTheReferenceCountToo)
{
    bool destroyed = false;
    auto* object = new Counted(&destroyed);
    object->scriptRetain();
    object->scriptRetain();
    EXPECT_EQ(object->scriptRefCount(), 2);
    // Two script retains on top of the creator's reference: 1 + 2 = 3.
    EXPECT_EQ(object->refCount(), 3);
    object->scriptRelease();
    object->scriptRelease();
    EXPECT_EQ(object->scriptRefCount(), 0);
    EXPECT_EQ(object->refCount(), 1);
    object->scriptRetain();
    object->release(); // the creator lets go; the script holder keeps it
    EXPECT_FALSE(destroyed);
    object->scriptRelease();
    EXPECT_TRUE(destroyed);
}

TEST(CoreObjectTest, ObjectRefTakesAndDropsReferences)
{
    bool destroyedA = false, destroyedB = false;
    // adopt takes over the creator's reference without adding one, so a single copy brings the
    // count to 2.
    auto a = ObjectRef<Counted>::adopt(new Counted(&destroyedA));
    ObjectRef<Counted> copy = a;
    EXPECT_EQ(a->refCount(), 2);
    ObjectRef<Counted>& same = copy;
    copy = same; // self-assignment keeps the object
    EXPECT_EQ(a->refCount(), 2);
    // Reassigning releases copy's hold on a's object, leaving only a's reference, 1.
    copy = ObjectRef<Counted>::adopt(new Counted(&destroyedB));
    EXPECT_EQ(a->refCount(), 1);
    a = nullptr;
    EXPECT_TRUE(destroyedA);
    // Moving leaves the source empty and keeps the count at 1.
    ObjectRef<Counted> moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(moved->refCount(), 1);
    moved.reset(nullptr);
    EXPECT_TRUE(destroyedB);
}

TEST(CoreObjectTest, ScriptRefHoldsBothCounts)
{
    bool destroyed = false;
    auto* object = new Counted(&destroyed);
    {
        ScriptRef<Counted> ref(object);
        EXPECT_EQ(object->scriptRefCount(), 1);
        ref = ScriptRef<Counted>(object); // the same object: no change
        EXPECT_EQ(object->scriptRefCount(), 1);
        // The creator's reference plus one from the script retain.
        EXPECT_EQ(object->refCount(), 2);
        ScriptRef<Counted> second = ref;
        EXPECT_EQ(object->scriptRefCount(), 2);
        ref = nullptr;
        EXPECT_EQ(object->scriptRefCount(), 1);
    }
    EXPECT_EQ(object->scriptRefCount(), 0);
    EXPECT_EQ(object->refCount(), 1);
    object->release();
    EXPECT_TRUE(destroyed);
}

} // namespace
} // namespace vesko
