/*
 * Checks that a serial queue runs posted closures one at a time, in posting order, on its own
 * thread named by the constructor. Its destructor waits for all queued work, including a closure
 * posted from the queue while it drains.
 */
#include "platform/foundation/SerialQueue.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/Thread.h"

TEST(SerialQueue, RunsInOrderOnItsNamedThreadAndDrainsOnDestruction)
{
    std::mutex mutex;
    std::vector<int> order;
    std::string threadName;
    bool current = false;
    {
        platform::SerialQueue queue("com.vesko.jsthread");
        // isCurrent is false on the posting thread and true inside the queue's closures.
        EXPECT_FALSE(queue.isCurrent());
        queue.post([&] {
            threadName = platform::currentThreadName();
            current = queue.isCurrent();
        });
        for (int i = 0; i < 200; ++i) {
            queue.post([&, i] {
                std::lock_guard lock(mutex);
                order.push_back(i);
                if (i == 199) // posted from the queue itself, still before the join
                    queue.post([&] { order.push_back(200); });
            });
        }
    }
    // These are read only after the queue was destroyed at the end of the block.
    EXPECT_EQ(threadName, "com.vesko.jsthread");
    EXPECT_TRUE(current);
    ASSERT_EQ(order.size(), 201u);
    for (int i = 0; i <= 200; ++i)
        EXPECT_EQ(order[i], i);
}
