/*
 * Fixtures behind NrTest: NrStreamBuilder::run feeds its finished words to NativeRender::update,
 * and each test runs between NativeRender::init and shutdown, with screen metrics reset on both
 * sides.
 */
#include "tests/rt2/graphics/nr/NrTestSupport.h"

#include <algorithm>

#include "rt2/core/gl/ScreenMetrics.h"
#include "rt2/graphics/nr/NativeRender.h"

namespace vesko::test {

void NrStreamBuilder::run() const
{
    std::vector<int32_t> stream = words();
    NativeRender::update(stream.data(), stream.size());
}

void NrTest::SetUp()
{
    ScreenMetrics::reset();
    NativeRender::init();
}

void NrTest::TearDown()
{
    // Owners go first so that nodes are released before the live-node count is checked after
    // shutdown.
    owners.clear();
    NativeRender::shutdown();
    EXPECT_EQ(NativeRender::nodeTable().live(), 0u) << "a node outlived its owner";
    ScreenMetrics::reset();
}

nr::DisplayNode* NrTest::make(int scriptType)
{
    owners.push_back(ObjectRef<NrNode>::adopt(new NrNode(scriptType)));
    return owners.back()->node();
}

void NrTest::dropOwner(nr::DisplayNode* node)
{
    std::erase_if(owners, [node](const ObjectRef<NrNode>& owner) { return owner->node() == node; });
}

} // namespace vesko::test
