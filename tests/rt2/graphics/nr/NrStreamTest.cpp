/*
 * Tests how nr command streams are decoded against the display list: word 1 holds the stream's
 * length in words and commands follow from word 2 as id, target and arguments. NrStreamBuilder
 * writes streams and runs them through NativeRender::update, while `run` hands words straight to
 * nr::runStream so that its result can be checked. runStream returns false on a bad header, on an
 * unknown command or on a command that runs past the end, and keeps whatever came before. Nodes
 * come from NrTest::make, and filter records come from NativeFilter objects held in `filters`.
 * Those objects must be released before the renderer shuts down.
 */
#include "rt2/graphics/nr/NrStream.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>

#include "rt2/graphics/nr/BitmapNodes.h"
#include "rt2/graphics/nr/ContentNodes.h"
#include "rt2/graphics/nr/DisplayList.h"
#include "rt2/graphics/nr/NativeRender.h"
#include "rt2/graphics/nr/NrCommandTable.h"
#include "tests/rt2/graphics/nr/NrTestSupport.h"
#include "tests/support/LogCapture.h"

namespace vesko::test {
namespace {

using nr::BitmapNode;
using nr::ContainerNode;
using nr::DisplayNode;
using nr::FilterRecord;
using nr::NrCommand;

int32_t cmd(NrCommand c)
{
    return static_cast<int32_t>(c);
}

class NrStreamTest : public NrTest {
protected:
    // Returns runStream's verdict, which NrStreamBuilder::run does not expose.
    bool run(const std::vector<int32_t>& words)
    {
        return nr::runStream(words.data(), words.size(), NativeRender::displayList());
    }
    // A filter record owned by a NativeFilter the test holds.
    FilterRecord* filter()
    {
        // The record belongs to the adopted NativeFilter, so the pointer stays usable only while
        // `filters` holds it.
        filters.push_back(ObjectRef<NativeFilter>::adopt(new NativeFilter()));
        return filters.back()->record();
    }
    void TearDown() override
    {
        // Cleared before NrTest::TearDown so that the filters are released while NativeRender is
        // still running.
        filters.clear();
        NrTest::TearDown();
    }
    std::vector<ObjectRef<NativeFilter>> filters;
};

TEST_F(NrStreamTest, EveryCommandAdvancesByItsWordCount)
{
    // Each command of the table, aimed at no live target, followed by one setX on a live node:
    // the setX lands only when the command before it took exactly its words.
    DisplayNode* probe = make(0);
    // One pass for each command in the table, so adding a command with a wrong word rule fails
    // here under its name.
    for (const nr::NrCommandInfo& info : nr::kNrCommands) {
        SCOPED_TRACE(info.name);
        NrStreamBuilder b;
        b.command(info.id, 0);
        switch (info.rule) {
        // info.words counts the id and target words, so padding starts at 2.
        case nr::NrWordRule::Fixed:
            for (int k = 2; k < info.words; ++k)
                b.i(0);
            break;
        case nr::NrWordRule::CountPlus:
            // A count of 2 and two zero items; the loop then adds any fixed words beyond the count
            // word.
            b.i(2).i(0).i(0);
            for (int k = 3; k < info.words; ++k)
                b.i(0);
            break;
        case nr::NrWordRule::Gradient:
            // The second word is the count that the "huge gradient" case below sets to INT_MAX, so
            // this gradient has one entry.
            b.i(0).i(1).f(1).f(0).f(0).f(1).f(0).f(0).f(0.5f).i(0xFF0000);
            break;
        case nr::NrWordRule::Source:
            // Kind 0 with one id word; BitmapDataSourcesTexturesAndQuads shows that kind -1 takes
            // no id.
            b.i(0).i(7);
            break;
        case nr::NrWordRule::Quads:
            // Data id 0 and one quad of ten floats, the same layout SetDataToBitmapNode uses
            // below.
            b.i(0).i(1);
            for (int k = 0; k < 10; ++k)
                b.f(1);
            break;
        case nr::NrWordRule::Uniform:
            // Index 0, count 1, then one double, aligned to an even word by the builder.
            b.i(0).i(1).d(2.5);
            break;
        case nr::NrWordRule::Uniforms:
            b.i(2).d(1).d(2);
            break;
        case nr::NrWordRule::Texts:
            // Kind 4, then vertex source, fragment source and space-separated uniform names, each
            // zero-terminated.
            b.i(4).text("void main(){}").text("").text("abc ");
            break;
        }
        // Using the command id as the x value makes each pass set a value that differs from the
        // previous pass.
        b.command(cmd(NrCommand::SetX), probe->id()).f(static_cast<float>(info.id));
        // Takes whatever the commands log about the absent target 0.
        LogCapture log;
        b.run();
        EXPECT_EQ(probe->x(), static_cast<float>(info.id));
    }
}

TEST_F(NrStreamTest, StreamHeaderAndUnknownCommands)
{
    DisplayNode* node = make(0);
    // No commands and a length of 2, just the header.
    EXPECT_TRUE(run({ 0, 2 }));
    EXPECT_TRUE(run({ 0, 2, 999, 999 })) << "words past word 1 are not read";

    LogCapture log;
    // The buffer holds 5 words but word 1 claims 6.
    EXPECT_FALSE(run({ 1, 6, cmd(NrCommand::SetX), node->id(), 0 })) << "word 1 beyond the buffer";
    // Lengths below the two header words, and a buffer without word 1, are refused.
    EXPECT_FALSE(run({ 1, 1 }));
    EXPECT_FALSE(run({ 1, -5 }));
    EXPECT_FALSE(run({ 0 }));

    NrStreamBuilder b;
    b.command(cmd(NrCommand::SetX), node->id()).f(3);
    // 109 is not in the command table.
    b.command(109, node->id()).i(0);
    b.command(cmd(NrCommand::SetY), node->id()).f(4);
    EXPECT_FALSE(run(b.words()));
    EXPECT_TRUE(log.contains("undefined cmd id: 109"));
    EXPECT_EQ(node->x(), 3);
    EXPECT_EQ(node->y(), 0) << "nothing after an unknown command is applied";
}

TEST_F(NrStreamTest, MalformedStreamsStopBeforeReadingPastTheEnd)
{
    DisplayNode* node = make(0);
    auto* batch = makeAs<nr::QuadBatchNode>(11);
    FilterRecord* record = filter();
    struct Case {
        const char* name;
        std::vector<int32_t> tail;
    };
    const int32_t id = node->id();
    const Case cases[] = {
        { "truncated fixed command", { cmd(NrCommand::SetMatrix), id, 0, 0 } },
        { "count word missing", { cmd(NrCommand::SetFilters), id } },
        { "negative count", { cmd(NrCommand::SetFilters), id, -1 } },
        { "huge count", { cmd(NrCommand::SetMeshVertices), id, INT_MAX, 0 } },
        { "quad count past the end", { cmd(NrCommand::SetDataToBitmapNode), batch->id(), 0, 1, 0, 0 } },
        { "huge quad count", { cmd(NrCommand::SetDataToBitmapNode), batch->id(), 0, INT_MAX } },
        { "negative quad count", { cmd(NrCommand::SetDataToBitmapNode), batch->id(), 0, INT_MIN } },
        { "huge gradient", { cmd(NrCommand::SetBeginGradientFill), id, 0, INT_MAX } },
        { "huge doubles", { cmd(NrCommand::SetFilterUniforms), record->id, 0x40000000, 0, 0 } },
        { "text without zero", { cmd(NrCommand::SetFilterSources), record->id, 4, 0x41414141, 0x41414141 } },
        { "source kind missing", { cmd(NrCommand::SetSourceToNativeBitmapData), 1 } },
        { "text property count past end", { cmd(NrCommand::SetTextProperty), id, 5, 10, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node->setX(0);
        // Word 0 stays 0, yet the setX still applies, so runStream goes by the length in word 1.
        std::vector<int32_t> words { 0, 0, cmd(NrCommand::SetX), id, 0x40A00000 }; // x = 5
        words.insert(words.end(), c.tail.begin(), c.tail.end());
        // The length is set after the tail is appended, so the header matches the buffer and only
        // the tail can fail.
        words[1] = static_cast<int32_t>(words.size());
        // Copied to a buffer of exactly the used size, so the sanitizer sees any over-read.
        auto exact = std::make_unique<int32_t[]>(words.size());
        std::memcpy(exact.get(), words.data(), words.size() * sizeof(int32_t));
        LogCapture log;
        EXPECT_FALSE(nr::runStream(exact.get(), words.size(), NativeRender::displayList()));
        EXPECT_EQ(node->x(), 5) << "the commands before the bad one are applied";
        EXPECT_TRUE(log.contains("runs past the stream's end"));
    }
    // The rejected quad and text commands left no partial quads or sources behind.
    EXPECT_TRUE(batch->quads().empty());
    EXPECT_TRUE(record->vertexSource.empty());
}

// The words may be a SharedArrayBuffer's that a worker of the page rewrites while the stream
// runs: a count that grows after its command's length was checked is not read again.
TEST_F(NrStreamTest, CountsRewrittenWhileTheStreamRunsAreNotReadAgain)
{
    auto* mesh = makeAs<nr::MeshNode>(12);
    // One vertex, in a buffer of exactly the used size, so the sanitizer sees any over-read.
    const int32_t words[] = { 0, 6, cmd(NrCommand::SetMeshVertices), mesh->id(), 1, 0 };
    auto shared = std::make_unique<int32_t[]>(std::size(words));
    std::memcpy(shared.get(), words, sizeof words);
    std::atomic<bool> stop { false };
    std::thread worker([&] {
        // Flips the count between 1 and a value far past the stream's end while passes run.
        std::atomic_ref<int32_t> count(shared[4]);
        for (uint32_t k = 0; !stop.load(std::memory_order_relaxed); ++k)
            count.store(k & 1 ? 1 : 0x00FFFFFF, std::memory_order_relaxed);
    });
    LogCapture log;
    // Many passes make it likely that a rewrite lands between the length check and the read;
    // either outcome is allowed, so the result is ignored.
    for (int pass = 0; pass < 20000; ++pass)
        nr::runStream(shared.get(), std::size(words), NativeRender::displayList());
    stop = true;
    worker.join();
    // Each pass set the one vertex or stopped at a count past the stream's end.
    EXPECT_LE(mesh->vertices().size(), 1u);
}

TEST_F(NrStreamTest, NodePropertiesAsTheStreamSetsThem)
{
    auto* bitmap = makeAs<BitmapNode>(1);
    ContainerNode* parent = container();
    parent->addChildAt(bitmap, 0);
    const int32_t id = bitmap->id();
    NrStreamBuilder b;
    // 2 is not 1, so the node ends up hidden.
    b.command(cmd(NrCommand::SetVisible), id).i(2);
    // The expectation shows the tint read back with its first and third bytes swapped.
    b.command(cmd(NrCommand::SetTint), id).i(0x112233);
    // With -1 among the grid values the node ends up with scale9 off and needing a rebuild.
    b.command(cmd(NrCommand::SetScale9Grid), id).f(1).f(2).f(-1).f(4);
    b.command(cmd(NrCommand::SetAlpha), id).f(0.5f);
    b.command(cmd(NrCommand::SetBlendMode), id).i(3);
    b.command(cmd(NrCommand::SetSmoothing), id).i(0);
    // Sort mode 1 becomes SortMode::IncreasingY.
    b.command(cmd(NrCommand::SetChildrenSortMode), parent->id()).i(1);
    // Swapping index 0 with itself must leave the order intact.
    b.command(cmd(NrCommand::SwapChild), parent->id()).i(0).i(0);
    b.run();
    EXPECT_FALSE(bitmap->visible()) << "only 1 is true";
    EXPECT_EQ(bitmap->tint(), 0x332211);
    EXPECT_FALSE(bitmap->scale9Enabled());
    EXPECT_TRUE(bitmap->needsRebuild());
    EXPECT_TRUE(bitmap->dirty());
    EXPECT_EQ(bitmap->alpha(), 0.5f);
    EXPECT_EQ(bitmap->blendMode(), 3);
    EXPECT_FALSE(bitmap->smoothing());
    EXPECT_EQ(parent->sortMode(), nr::SortMode::IncreasingY);
}

TEST_F(NrStreamTest, ChildrenMasksAndDeletion)
{
    ContainerNode* stage = makeAs<ContainerNode>(13);
    DisplayNode* a = make(0);
    DisplayNode* b = make(0);
    NrStreamBuilder s;
    // Index -5 still adds `a`; with no other children it is the only place.
    s.command(cmd(NrCommand::AddChildAt), stage->id()).i(a->id()).i(-5);
    // Inserting `b` at 0 puts it before `a`, giving { b, a }.
    s.command(cmd(NrCommand::AddChildAt), stage->id()).i(b->id()).i(0);
    s.command(cmd(NrCommand::SetMask), a->id()).i(b->id());
    // A node cannot mask itself, so b's mask stays null.
    s.command(cmd(NrCommand::SetMask), b->id()).i(b->id());
    // Adding the stage under its own child is refused, and the stage keeps no parent.
    s.command(cmd(NrCommand::AddChildAt), a->id()).i(stage->id()).i(0);
    s.run();
    EXPECT_EQ(stage->children(), (std::vector<DisplayNode*> { b, a }));
    EXPECT_EQ(a->mask(), b);
    EXPECT_EQ(b->mask(), nullptr);
    EXPECT_EQ(stage->parent(), nullptr);

    NrStreamBuilder clear;
    // -1 clears a's mask, which also clears b's mask owner.
    clear.command(cmd(NrCommand::SetMask), a->id()).i(-1);
    clear.command(cmd(NrCommand::RemoveChild), stage->id()).i(b->id());
    // The stage is deleted after `b` has been removed, and `a`, still its child, is left without a
    // parent.
    clear.command(cmd(NrCommand::DeleteNode), stage->id());
    clear.run();
    EXPECT_EQ(b->maskOwner(), nullptr);
    EXPECT_EQ(NativeRender::displayList()->root(), nullptr) << "deleting the stage clears the root";
    EXPECT_EQ(a->parent(), nullptr);
    // The deleted node's script object keeps its life without a node.
    EXPECT_EQ(owners[0]->node(), nullptr);
}

TEST_F(NrStreamTest, FilterListsKeepTheirLength)
{
    DisplayNode* node = make(0);
    FilterRecord* kept = filter();
    FilterRecord* gone = filter();
    const int goneId = gone->id;
    NrStreamBuilder b;
    // Deleted before the list names it, so its id no longer resolves.
    b.command(cmd(NrCommand::DeleteFilter), goneId);
    // Ids that do not resolve, such as the deleted one and -1, become 0 rather than being dropped.
    b.command(cmd(NrCommand::SetFilters), node->id()).i(3).i(kept->id).i(goneId).i(-1);
    b.run();
    EXPECT_EQ(node->filterIds(), (std::vector<int> { kept->id, 0, 0 }));
    EXPECT_EQ(filters[1]->record(), nullptr);
    NrStreamBuilder empty;
    // A count of 0 empties the list.
    empty.command(cmd(NrCommand::SetFilters), node->id()).i(0);
    empty.run();
    EXPECT_TRUE(node->filterIds().empty());
}

TEST_F(NrStreamTest, FilterSourcesNamesAndUniforms)
{
    FilterRecord* f = filter();
    {
        NrStreamBuilder b;
        // "a b" has no trailing space, so only "a" becomes a name.
        b.command(cmd(NrCommand::SetFilterSources), f->id).i(4).text("vs").text("fs").text("a b");
        b.run();
    }
    EXPECT_EQ(f->kind, 4);
    EXPECT_EQ(f->vertexSource, "vs");
    EXPECT_EQ(f->uniformNames.size(), 1u) << "text after the last space is no name";
    {
        NrStreamBuilder b;
        b.command(cmd(NrCommand::SetFilterSources), f->id).i(4).text("vs").text("fs").text("a b ");
        // One nonzero side is enough for hasPadding.
        b.command(cmd(NrCommand::SetFilterPadding), f->id).f(0).f(0).f(2).f(0);
        // A uniform's count larger than the values present is cut to them.
        b.command(cmd(NrCommand::SetFilterUniforms), f->id).i(5).d(2).d(7).d(8).d(9).d(1e9);
        b.run();
    }
    EXPECT_EQ(f->uniformNames.at("a"), 0);
    EXPECT_EQ(f->uniformNames.at("b"), 1);
    EXPECT_TRUE(f->hasPadding);
    ASSERT_EQ(f->uniformLayout.size(), 2u);
    EXPECT_EQ(f->uniformLayout[0].first, 1);
    EXPECT_EQ(f->uniformLayout[0].count, 2);
    EXPECT_EQ(f->uniformLayout[1].first, 4);
    EXPECT_EQ(f->uniformLayout[1].count, 1);
    {
        LogCapture log;
        DisplayNode* probe = make(0);
        NrStreamBuilder b;
        // setX puts the next command's doubles on an odd word: one alignment word goes first.
        b.command(cmd(NrCommand::SetX), probe->id()).f(1);
        // Writes a's two values, at indexes 1 and 2.
        b.command(cmd(NrCommand::SetFilterUniform), f->id).i(0).i(2).d(-1).d(-2);
        // b holds one value, not two; the final values show that index 4 is unchanged.
        b.command(cmd(NrCommand::SetFilterUniform), f->id).i(1).i(2).d(5).d(5);
        // The final values show that index 0 still holds 2 after this command.
        b.command(cmd(NrCommand::SetFilterUniforms), f->id).i(1).d(3);
        std::vector<int32_t> words = b.words();
        // Header 2 plus setX 3 gives 5; the next command adds 4, and word 9 pads its doubles to
        // words 10-13; then 14-17 plus doubles 18-21; then 22-24, a pad at 25 and a double at
        // 26-27, for 28 in all.
        ASSERT_EQ(words.size(), 28u);
        EXPECT_EQ(words[9], 0) << "the alignment word";
        EXPECT_TRUE(run(words));
        EXPECT_TRUE(log.contains("filter uniform data length error !"));
    }
    EXPECT_EQ(f->uniformValues, (std::vector<double> { 2, -1, -2, 9, 1e9 }));
}

TEST_F(NrStreamTest, BitmapDataSourcesTexturesAndQuads)
{
    nr::DisplayList* list = NativeRender::displayList();
    // Made directly on the display list, with no script object owning it.
    nr::BitmapDataRecord* record = list->createBitmapData();
    const int dataId = record->id;
    auto* bitmap = makeAs<BitmapNode>(1);
    auto* batch = makeAs<nr::QuadBatchNode>(11);
    ContainerNode* stage = makeAs<ContainerNode>(13);
    stage->addChildAt(bitmap, 0);
    NrStreamBuilder b;
    b.command(cmd(NrCommand::SetSourceToNativeBitmapData), dataId).i(0).i(42);
    // Kind 3 sets the linked bitmap data's id and leaves sourceKind at 0, as the expectations
    // show.
    b.command(cmd(NrCommand::SetSourceToNativeBitmapData), dataId).i(3).i(9);
    // Ten floats then a rotated flag; the seventh float, 7, becomes textureWidth and the node's
    // width.
    b.command(cmd(NrCommand::SetValuesToNativeBitmapData), bitmap->id());
    for (int k = 1; k <= 10; ++k)
        b.f(static_cast<float>(k));
    b.i(1);
    // Registers the bitmap as a user of the record.
    b.command(cmd(NrCommand::SetTexture), bitmap->id()).i(dataId);
    // Two quads of ten floats; the second starts at 10.
    b.command(cmd(NrCommand::SetDataToBitmapNode), batch->id()).i(dataId).i(2);
    for (int k = 0; k < 20; ++k)
        b.f(static_cast<float>(k));
    b.run();
    EXPECT_EQ(record->sourceKind, 0);
    EXPECT_EQ(record->sourceId, 42);
    EXPECT_EQ(record->linkedBitmapDataId, 9);
    EXPECT_EQ(bitmap->textureFrame().textureWidth, 7);
    EXPECT_EQ(bitmap->textureFrame().rotated, 1);
    EXPECT_EQ(bitmap->getWidth(), 7);
    EXPECT_EQ(record->users, std::vector<int> { bitmap->id() });
    ASSERT_EQ(batch->quads().size(), 2u);
    EXPECT_EQ(batch->quads()[1].quad[0], 10);
    EXPECT_EQ(batch->measureNodeBounds().x, 14) << "the last quad's destination";

    NrStreamBuilder clear;
    // Kind -1 takes no id word.
    clear.command(cmd(NrCommand::SetSourceToNativeBitmapData), dataId).i(-1);
    clear.command(cmd(NrCommand::DisposeNativeBitmapData), dataId);
    // Cleared first, so that `dirty` below can only come from the dispose detaching the record.
    bitmap->clearDirty();
    clear.run();
    EXPECT_EQ(list->bitmapData(dataId), nullptr);
    EXPECT_EQ(bitmap->bitmapData(), nullptr);
    EXPECT_TRUE(bitmap->dirty());
}

TEST_F(NrStreamTest, ParticleCommandsOnOtherNodesAreReported)
{
    DisplayNode* node = make(0);
    auto* emitter = makeAs<nr::ParticleEmitterNode>(10);
    LogCapture log;
    NrStreamBuilder b;
    // A particle command aimed at a node that is not an emitter is logged once.
    b.command(cmd(NrCommand::SetParticleConfig), node->id()).i(2).f(1).f(2);
    // Sent to an actual emitter, this command logs nothing.
    b.command(cmd(NrCommand::SetStartToParticle), emitter->id()).i(0);
    // Still applied, so a reported command does not stop the stream.
    b.command(cmd(NrCommand::SetX), node->id()).f(1);
    b.run();
    EXPECT_EQ(log.count("error: cmdbuffer mdIndex = 901 error"), 1u);
    EXPECT_EQ(log.count("mdIndex = 904"), 0u);
    EXPECT_EQ(node->x(), 1);
}

} // namespace
} // namespace vesko::test

namespace vesko::test {
namespace {

TEST_F(NrStreamTest, AContainersOwnGraphicsIsNoNodeOfItsOwn)
{
    auto* withGraphics = makeAs<nr::GraphicsContainerNode>(9);
    DisplayNode* after = make(0);
    EXPECT_EQ(withGraphics->graphics().id(), 0);
    EXPECT_EQ(withGraphics->graphics().ownerId(), withGraphics->id());
    // The id after the container's names the next node, never the graphics inside it.
    EXPECT_EQ(after->id(), withGraphics->id() + 1);
    NrStreamBuilder b;
    // Id 0 is the id the container's own graphics reports, and it names no node, so this deletes
    // nothing; the next command still reaches the container.
    b.command(static_cast<int32_t>(NrCommand::DeleteNode), 0);
    b.command(static_cast<int32_t>(NrCommand::SetDrawRect), withGraphics->id()).f(0).f(0).f(1).f(1);
    b.run();
    EXPECT_TRUE(withGraphics->dirty());
}

} // namespace
} // namespace vesko::test
