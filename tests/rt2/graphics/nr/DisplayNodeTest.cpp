/*
 * Exercises the native display tree through the NrTest fixture's node helpers and the NativeRender
 * entry points. The tests cover several areas: transform setters and matrix decomposition, matrix
 * inversion, and world-space conversion through anchors and scroll rects. They also cover child
 * insertion and reparenting, stage membership and bitmap-data user lists, y- and zIndex-sorted
 * containers, invalidation walks, mask links, bounds measurement, scale-nine slicing and cleanup
 * after deletion. Within each test the order of calls matters, since many checks clear a dirty
 * flag first so that the next action alone must set it.
 */
#include <cmath>
#include <limits>

#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/ContentNodes.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "tests/rt2/graphics/nr/NrTestSupport.h"
#include "tests/support/LogCapture.h"

namespace vesko::test {
namespace {

using nr::BitmapNode;
using nr::ContainerNode;
using nr::DisplayNode;
using nr::Matrix;
using nr::Rect;

constexpr float kPi = 3.14159265f;

// Pairs each expected value, in order, with a, b, c, d, tx and ty, compared to within 1e-5; the
// failure message names the element's index.
void expectMatrix(const Matrix& m, std::initializer_list<float> expected)
{
    const float* values[] = { &m.a, &m.b, &m.c, &m.d, &m.tx, &m.ty };
    int k = 0;
    // k has already been incremented when the message is built, so k - 1 is the element just
    // compared.
    for (float e : expected)
        EXPECT_NEAR(*values[k++], e, 1e-5f) << "element " << k - 1;
}

class DisplayNodeTest : public NrTest { };

TEST_F(DisplayNodeTest, TransformSettersKeepSkewsAndMatrixInStep)
{
    // Rotation is set in degrees but both skews are stored in radians, so 90 gives pi/2 and a
    // local matrix of {cos, sin, -sin, cos, x, y} = {0, 1, -1, 0, 4, 0}.
    DisplayNode* node = make(0);
    node->setX(4);
    node->setRotation(90);
    EXPECT_NEAR(node->skewX(), kPi / 2, 1e-5f);
    EXPECT_NEAR(node->skewY(), kPi / 2, 1e-5f);
    EXPECT_TRUE(node->transformed());
    expectMatrix(node->getLocalMatrix(), { 0, 1, -1, 0, 4, 0 });

    DisplayNode* skewed = make(0);
    // The degree value is kept as given, while the radian skew is normalised: 270 - 360 = -90
    // degrees, which is -pi/2.
    skewed->setSkewX(270);
    EXPECT_EQ(skewed->skewXDegrees(), 270);
    EXPECT_NEAR(skewed->skewX(), -kPi / 2, 1e-5f);

    // A plain translation: no scale, skew or rotation, and nothing marked dirty.
    DisplayNode* moved = make(0);
    moved->setMatrix(1, 0, 0, 1, 5, 6);
    EXPECT_EQ(moved->x(), 5);
    EXPECT_EQ(moved->y(), 6);
    EXPECT_EQ(moved->scaleX(), 1);
    EXPECT_EQ(moved->scaleY(), 1);
    EXPECT_EQ(moved->skewX(), 0);
    EXPECT_EQ(moved->rotation(), 0);
    EXPECT_FALSE(moved->transformed());
    EXPECT_FALSE(moved->dirty());

    // A rotated, scaled matrix comes back out of the decomposed values.
    DisplayNode* turned = make(0);
    // The first column (0, 2) points along +y, so the decomposed rotation is 90 degrees.
    turned->setMatrix(0, 2, -3, 0, 1, 2);
    EXPECT_NEAR(turned->rotation(), 90, 1e-4f);
    // Re-setting scaleX to its own value makes the node rebuild its matrix from the decomposed
    // values.
    turned->setScaleX(turned->scaleX());
    expectMatrix(turned->getLocalMatrix(), { 0, 2, -3, 0, 1, 2 });
}

TEST_F(DisplayNodeTest, InverseOfSingularMatrices)
{
    // Both matrices here have determinant zero (0*1 - 0*0 and 1*1 - 1*1), yet the expected results
    // differ: all zeros for the first, identity for the second.
    expectMatrix(Matrix { 0, 0, 0, 1, 0, 0 }.inverted(), { 0, 0, 0, 0, 0, 0 });
    expectMatrix(Matrix { 1, 1, 1, 1, 0, 0 }.inverted(), { 1, 0, 0, 1, 0, 0 });
    // Determinant 2*3 - 1*(-1) = 7, so this one inverts and its product with its inverse is the
    // identity.
    const Matrix m { 2, 1, -1, 3, 5, -7 };
    expectMatrix(Matrix::concat(m, m.inverted()), { 1, 0, 0, 1, 0, 0 });
}

TEST_F(DisplayNodeTest, WorldMatrixComposesParentsAnchorsAndScrollRects)
{
    // A node made with 13 becomes the display list's root, as the stage-membership test checks.
    ContainerNode* stage = makeAs<ContainerNode>(13);
    stage->setX(10);
    stage->setY(20);
    // Stage at (10, 20) maps (1, 2) to (11, 22), printed with six decimals; id 0 and an unknown id
    // both give the bare "0,0".
    EXPECT_EQ(NativeRender::localToGlobal(stage->id(), 1, 2), "11.000000,22.000000");
    EXPECT_EQ(NativeRender::localToGlobal(0, 1, 2), "0,0");
    EXPECT_EQ(NativeRender::globalToLocal(12345, 1, 2), "0,0");

    ContainerNode* child = container();
    stage->addChildAt(child, 0);
    child->setScaleX(2);
    child->setAnchorOffsetX(3);
    // (1 - 3) x 2 + 10 = 6
    EXPECT_EQ(NativeRender::localToGlobal(child->id(), 1, 0), "6.000000,20.000000");
    // The scroll rect shifts content by -5 in child space before scaling: (1 - 3 - 5) x 2 + 10 =
    // -4, and globalToLocal maps it back.
    child->setScrollRect({ 5, 0, 10, 10 });
    EXPECT_EQ(NativeRender::localToGlobal(child->id(), 1, 0), "-4.000000,20.000000");
    EXPECT_EQ(NativeRender::globalToLocal(child->id(), -4, 20), "1.000000,0.000000");
}

TEST_F(DisplayNodeTest, AddChildAtClampsMovesAndRefusesCycles)
{
    ContainerNode* parent = container();
    DisplayNode* a = make(0);
    DisplayNode* b = make(0);
    parent->addChildAt(a, 0);
    // Index -5 clamps to 0, putting b before a; index 99 below clamps to the end.
    parent->addChildAt(b, -5);
    EXPECT_EQ(parent->children(), (std::vector<DisplayNode*> { b, a }));
    DisplayNode* c = make(1);
    parent->addChildAt(c, 99);
    EXPECT_EQ(parent->children().back(), c);

    // Moving a child takes it out of its old parent, and its subtree's depths follow.
    ContainerNode* other = container();
    ContainerNode* deep = container();
    parent->addChildAt(other, 0);
    other->addChildAt(deep, 0);
    ContainerNode* grandChild = container();
    deep->addChildAt(grandChild, 0);
    // Depth counts parents up to an unparented node: parent 0, other 1, deep 2, grandChild 3.
    EXPECT_EQ(grandChild->depth(), 3);
    ContainerNode* top = container();
    // Adding deep under top detaches it from other, and the depths below it are recomputed
    // relative to top: 1 and 2.
    top->addChildAt(deep, 0);
    EXPECT_EQ(other->children().size(), 0u);
    EXPECT_EQ(deep->parent(), top);
    EXPECT_EQ(deep->depth(), 1);
    EXPECT_EQ(grandChild->depth(), 2);

    LogCapture log;
    // A node cannot take itself or one of its ancestors as a child; each refusal returns false and
    // logs once.
    EXPECT_FALSE(deep->addChildAt(deep, 0));
    EXPECT_FALSE(grandChild->addChildAt(top, 0));
    EXPECT_EQ(log.count("cannot be added"), 2u);
    EXPECT_EQ(top->parent(), nullptr);
}

TEST_F(DisplayNodeTest, StageMembershipReachesTheWholeSubtreeAndTheBitmapUsers)
{
    nr::DisplayList* list = NativeRender::displayList();
    nr::BitmapDataRecord* record = list->createBitmapData();
    ContainerNode* stage = makeAs<ContainerNode>(13);
    EXPECT_EQ(list->root(), stage);
    EXPECT_TRUE(stage->onStage());

    ContainerNode* branch = container();
    ContainerNode* inner = container();
    auto* bitmap = makeAs<BitmapNode>(1);
    branch->addChildAt(inner, 0);
    inner->addChildAt(bitmap, 0);
    // The record counts only on-stage users, so attaching data to an off-stage bitmap leaves the
    // list empty.
    bitmap->setBitmapData(record->id);
    EXPECT_TRUE(record->users.empty());

    // Joining the stage reaches every descendant, and the bitmap registers as a user at that
    // point; removal below undoes both.
    stage->addChildAt(branch, 0);
    EXPECT_TRUE(inner->onStage());
    EXPECT_TRUE(bitmap->onStage());
    EXPECT_EQ(record->users, std::vector<int> { bitmap->id() });

    stage->removeChild(branch);
    EXPECT_FALSE(bitmap->onStage());
    EXPECT_TRUE(record->users.empty());

    // Deleting the record marks its on-stage users dirty.
    stage->addChildAt(branch, 0);
    // The flag is cleared first, so a dirty flag afterwards can only come from deleting the
    // record.
    bitmap->clearDirty();
    list->deleteBitmapData(record->id);
    EXPECT_TRUE(bitmap->dirty());
    EXPECT_EQ(bitmap->bitmapData(), nullptr);

    // A container deleted on stage takes its subtree off the stage: the bitmap below no longer
    // counts as a user of what it shows.
    nr::BitmapDataRecord* second = list->createBitmapData();
    // branch was re-added above, so the bitmap is on stage and registers with the new record at
    // once.
    bitmap->setBitmapData(second->id);
    ASSERT_EQ(second->users, std::vector<int> { bitmap->id() });
    NativeRender::deleteNode(branch->id());
    EXPECT_FALSE(inner->onStage());
    EXPECT_FALSE(bitmap->onStage());
    EXPECT_TRUE(second->users.empty());
}

TEST_F(DisplayNodeTest, YSortedContainersKeepChildrenInPlace)
{
    ContainerNode* parent = container();
    std::vector<DisplayNode*> nodes;
    // Children are appended with y = 30, 10, 20; mode 1 orders them by ascending y as 10, 20, 30.
    for (float y : { 30.0f, 10.0f, 20.0f }) {
        nodes.push_back(make(0));
        nodes.back()->setY(y);
        parent->addChildAt(nodes.back(), 99);
    }
    parent->setChildrenSortMode(1);
    EXPECT_EQ(parent->children(), (std::vector<DisplayNode*> { nodes[1], nodes[2], nodes[0] }));
    // Changing a child's y re-sorts immediately: 10, 15, 20.
    nodes[0]->setY(15);
    EXPECT_EQ(parent->children(), (std::vector<DisplayNode*> { nodes[1], nodes[0], nodes[2] }));
    DisplayNode* late = make(0);
    late->setY(12);
    // Inserted at index 0, yet with y = 12 it lands between 10 and 15.
    parent->addChildAt(late, 0);
    EXPECT_EQ(parent->children()[1], late);
    // Sorted containers refuse swaps.
    parent->swapChildren(0, 1);
    EXPECT_EQ(parent->children()[1], late);

    // Mode 2 puts the largest y first: nodes[2] at 20, then nodes[1] once it is moved to 100.
    parent->setChildrenSortMode(2);
    EXPECT_EQ(parent->children().front(), nodes[2]);
    nodes[1]->setY(100);
    EXPECT_EQ(parent->children().front(), nodes[1]);
}

TEST_F(DisplayNodeTest, NaNSortKeysSortAsZero)
{
    // Enough children for the sort's unguarded inner loops, keys mixed with NaN: a comparator
    // without a total order can run past the children under the address sanitizer.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ContainerNode* parent = container();
    std::vector<DisplayNode*> children;
    for (int k = 0; k < 64; ++k) {
        DisplayNode* child = make(0);
        // Every third y is NaN and the rest fall in -5..5; odd children get a NaN zIndex, even
        // ones -3..3.
        child->setY(k % 3 == 0 ? nan : static_cast<float>((k * 37) % 11) - 5);
        child->setZIndex(k % 2 ? nan : static_cast<float>(k % 7) - 3);
        parent->addChildAt(child, k);
        children.push_back(child);
    }
    // The checks treat NaN as 0, the order the sort must keep.
    auto key = [](float v) { return std::isnan(v) ? 0.0f : v; };
    parent->setChildrenSortMode(1);
    for (size_t k = 1; k < parent->children().size(); ++k)
        EXPECT_LE(key(parent->children()[k - 1]->y()), key(parent->children()[k]->y()));
    // Changing y on sorted children re-sorts them, NaN included.
    children[5]->setY(nan);
    children[6]->setY(-100);
    for (size_t k = 1; k < parent->children().size(); ++k)
        EXPECT_LE(key(parent->children()[k - 1]->y()), key(parent->children()[k]->y()));
    // After sortChildren the children must be ordered by zIndex, and none may be lost.
    parent->sortChildren();
    for (size_t k = 1; k < parent->children().size(); ++k)
        EXPECT_LE(key(parent->children()[k - 1]->zIndex()), key(parent->children()[k]->zIndex()));
    EXPECT_EQ(parent->children().size(), 64u);
}

TEST_F(DisplayNodeTest, InvalidationStopsAtDirtyNodesAndEndsOnMaskCycles)
{
    ContainerNode* root = container();
    ContainerNode* middle = container();
    DisplayNode* leaf = make(0);
    root->addChildAt(middle, 0);
    middle->addChildAt(leaf, 0);
    root->clearDirty();
    middle->clearDirty();
    // Moving the leaf marks its ancestors dirty but, as checked, not the leaf itself.
    leaf->setX(1);
    EXPECT_FALSE(leaf->dirty());
    EXPECT_TRUE(middle->dirty());
    EXPECT_TRUE(root->dirty());
    // An already dirty parent stops the walk.
    root->clearDirty();
    leaf->invalidate(true);
    EXPECT_TRUE(leaf->dirty());
    EXPECT_FALSE(root->dirty());

    // Two nodes masking each other: invalidation ends and reaches both.
    DisplayNode* a = make(0);
    DisplayNode* b = make(0);
    a->setMask(b);
    b->setMask(a);
    a->clearDirty();
    b->clearDirty();
    // The two masks form a cycle, so the walk must end while still leaving both nodes dirty.
    a->invalidate(false);
    EXPECT_TRUE(a->dirty());
    EXPECT_TRUE(b->dirty());
}

TEST_F(DisplayNodeTest, MaskLinksStayConsistent)
{
    DisplayNode* a = make(0);
    DisplayNode* b = make(0);
    DisplayNode* mask = make(0);
    LogCapture log;
    // Self-masking is refused with a log message and leaves no mask.
    a->setMask(a);
    EXPECT_EQ(a->mask(), nullptr);
    EXPECT_TRUE(log.contains("its own mask"));

    a->setMask(mask);
    // Assigning the mask to b takes it from a, and a keeps no stale link.
    b->setMask(mask);
    EXPECT_EQ(mask->maskOwner(), b);
    EXPECT_EQ(a->mask(), nullptr) << "the earlier masked node keeps no link to a mask it lost";
    // After dropOwner(mask) and a render pass, b no longer links to the mask; clearing the empty
    // mask afterwards must be accepted.
    dropOwner(mask);
    NativeRender::customRender();
    EXPECT_EQ(b->mask(), nullptr);
    b->setMask(nullptr);
}

TEST_F(DisplayNodeTest, BoundsOfContainersBitmapsAndFilters)
{
    auto* bitmap = makeAs<BitmapNode>(1);
    // With no bitmap data the width reads 0; once data is set, the 40 x 30 texture gives width 40.
    EXPECT_EQ(bitmap->getWidth(), 0) << "explicit -1 without bitmap data";
    nr::BitmapDataRecord* record = NativeRender::displayList()->createBitmapData();
    bitmap->textureFrame().textureWidth = 40;
    bitmap->textureFrame().textureHeight = 30;
    bitmap->setBitmapData(record->id);
    EXPECT_EQ(bitmap->getWidth(), 40);

    ContainerNode* parent = container();
    parent->addChildAt(bitmap, 0);
    bitmap->setX(10);
    bitmap->setScaleY(2);
    auto* second = makeAs<BitmapNode>(1);
    second->setWidth(5);
    second->setHeight(5);
    second->setX(-5);
    parent->addChildAt(second, 1);
    // Bitmap at x = 10, 40 wide, scaleY 2, covers 10..50 x 0..60; second covers -5..0 x 0..5;
    // union is {-5, 0, 55, 60} as x, y, w, h.
    EXPECT_EQ(parent->measureNodeBounds(), (Rect { -5, 0, 55, 60 }));

    // Filter padding widens the node's own bounds.
    NativeFilter* filter = new NativeFilter();
    filter->record()->setPadding(1, 2, 3, 4);
    bitmap->setFilters({ filter->record()->id, 0 });
    // Own bounds 0, 0, 40, 30 padded by top 1, bottom 2, left 3, right 4 give {-3, -1, 47, 33}.
    EXPECT_EQ(bitmap->measureNodeBounds(), (Rect { -3, -1, 47, 33 }));
    filter->release();

    // A bounds-caching container measures only its bitmap and mesh children.
    auto* cached = makeAs<nr::BoundsCacheContainerNode>(14);
    cached->addChildAt(make(7), 0);
    Rect r { 1, 1, 1, 1 };
    // The result overwrites r even when no child is measured, leaving an empty Rect.
    cached->measureContentBounds(r);
    EXPECT_EQ(r, Rect {});
}

TEST_F(DisplayNodeTest, ScaleNineGrid)
{
    auto* bitmap = makeAs<BitmapNode>(1);
    nr::TextureFrame& f = bitmap->textureFrame();
    f = { 0, 0, 30, 30, 0, 0, 30, 30, 64, 64, 0 };
    bitmap->setBitmapData(NativeRender::displayList()->createBitmapData()->id);
    bitmap->setWidth(90);
    bitmap->setHeight(60);
    // Ten-pixel margins on a 30-pixel source leave a 10 x 10 centre.
    bitmap->setScale9Grid({ 10, 10, 10, 10 });
    bitmap->buildScale9Quads();
    ASSERT_EQ(bitmap->sliceQuadCount(), 9);
    // Each quad is ten floats: source x, y, w, h, destination x, y, w, h, then the texture size.
    // The centre quad is the fifth, at offset 40, and stretches to 90 - 20 = 70 by 60 - 20 = 40.
    const std::vector<float>& q = bitmap->sliceQuads();
    // The centre quad: source (10, 10, 10, 10) stretched to (10, 10, 70, 40).
    EXPECT_EQ(std::vector<float>(q.begin() + 40, q.begin() + 50),
        (std::vector<float> { 10, 10, 10, 10, 10, 10, 70, 40, 64, 64 }));
    // Building the quads clears the rebuild flag.
    EXPECT_FALSE(bitmap->needsRebuild());

    // Too small for the corners: one quad stretched over the whole node.
    bitmap->setHeight(15);
    bitmap->buildScale9Quads();
    ASSERT_EQ(bitmap->sliceQuadCount(), 1);
    EXPECT_EQ(bitmap->sliceQuads(), (std::vector<float> { 0, 0, 30, 30, 0, 0, 90, 15, 64, 64 }));
}

TEST_F(DisplayNodeTest, DestroyedNodesLeaveNoLinksBehind)
{
    ContainerNode* parent = container();
    ContainerNode* doomed = container();
    DisplayNode* child = make(0);
    DisplayNode* masked = make(0);
    parent->addChildAt(doomed, 0);
    doomed->addChildAt(child, 0);
    masked->setMask(doomed);
    // Deleting a node detaches it from its parent, orphans its child at depth 0 and clears the
    // link from the node it masked.
    NativeRender::deleteNode(doomed->id());
    EXPECT_TRUE(parent->children().empty());
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->depth(), 0);
    EXPECT_EQ(masked->mask(), nullptr);
}

} // namespace
} // namespace vesko::test
