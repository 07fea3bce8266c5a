#include "sdk/timer.h"

#include <gtest/gtest.h>

#include "sdk/TimerManager.h"
#include "tests/support/SteppedRunLoop.h"

namespace {

using vesko::test::SteppedRunLoop;

TEST(OnlineTimer, ASecondReportRestartsThePhaseWithoutCountingTwice)
{
    SteppedRunLoop loop;
    timer online;
    online.createTimerWithTime(); // counts at once: 1
    loop.advance(0.5);
    online.createTimerWithTime(); // replaces the first source: 2
    loop.advance(2.6); // one and two seconds after the second report; the first source is gone
    EXPECT_EQ(online.mnowTime(), 4);
    loop.advance(10);
    EXPECT_EQ(online.mnowTime(), 14);
}

class TimerManagerTest : public ::testing::Test {
protected:
    SteppedRunLoop m_loop;
    TimerManager m_manager;
    std::vector<std::pair<std::string, int>> m_runs; // task name, counter when it ran

    std::shared_ptr<Task> task(std::string name, uint64_t interval)
    {
        return Task::initWithTimer(
            interval, [this, name] { m_runs.emplace_back(name, m_manager.tickCounter()); });
    }
    std::vector<int> countersOf(const std::string& name) const
    {
        std::vector<int> counters;
        for (const auto& [who, counter] : m_runs) {
            if (who == name)
                counters.push_back(counter);
        }
        return counters;
    }
};

TEST_F(TimerManagerTest, TasksRunOnMultiplesOfTheirIntervalInA59TickCycle)
{
    m_loop.advance(2); // counter 0 and 1 have passed
    m_manager.runTask(task("three", 3));
    m_manager.runTask(task("zero", 0));
    m_manager.runTask(task("big", 100));
    m_loop.advance(59 + 4); // through one whole cycle and a bit

    std::vector<int> expected;
    for (int counter = 3; counter <= 57; counter += 3)
        expected.push_back(counter);
    expected.insert(expected.end(), { 0, 3 });
    EXPECT_EQ(countersOf("three"), expected);
    EXPECT_EQ(countersOf("zero"), std::vector<int>({ 0 }));
    EXPECT_EQ(countersOf("big"), std::vector<int>({ 0 }));
}

TEST_F(TimerManagerTest, RegistrationIsByIdAndEventsMayChangeTheList)
{
    auto every = task("every", 1);
    m_manager.runTask(every);
    m_manager.runTask(every);
    EXPECT_EQ(m_manager.taskArray().size(), 1u);

    // An event that cancels a later task and adds a new one in the middle of a tick.
    auto later = task("later", 1);
    auto added = task("added", 1);
    auto changer = Task::initWithTimer(1, [&] {
        m_manager.cancelTaskWithtaskid(later->taskID());
        m_manager.runTask(added);
    });
    m_manager.runTask(changer);
    m_manager.runTask(later);
    m_manager.tick();
    EXPECT_TRUE(countersOf("later").empty());
    EXPECT_TRUE(countersOf("added").empty()); // from the next tick on
    m_manager.tick();
    EXPECT_EQ(countersOf("added").size(), 1u);
    EXPECT_EQ(countersOf("every").size(), 2u);

    m_manager.cancelTaskWithtaskid(every->taskID());
    m_manager.cancelTaskWithID(changer);
    m_manager.cancelTaskWithID(changer); // not registered: nothing
    EXPECT_EQ(m_manager.taskArray().size(), 1u);
    EXPECT_NE(every->taskID(), later->taskID());
}

} // namespace
