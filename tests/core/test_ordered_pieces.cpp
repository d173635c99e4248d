#include "base/ThreadBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using gm::makeAndWriteInOrder;

// Pieces are written in order, each after it was made, and no worker runs
// further ahead of the writer than twice the threads.
TEST(MakeAndWriteInOrder, WritesEveryPieceInOrderWithBoundedLead)
{
    for (int threads : {1, 2, 7}) {
        SCOPED_TRACE(threads);
        const int count = 100;
        std::vector<std::atomic<int>> made(count);
        std::atomic<int> written{0}, furthestLead{0};
        std::vector<int> order;
        const bool ok = makeAndWriteInOrder(
            count, threads,
            [&](int i) {
                const int lead = i - written.load();
                int seen = furthestLead.load();
                while (lead > seen && !furthestLead.compare_exchange_weak(seen, lead)) {
                }
                made[size_t(i)] = 1;
            },
            [&](int i) {
                EXPECT_EQ(made[size_t(i)].load(), 1);
                order.push_back(i);
                written = i + 1;
                return true;
            });
        EXPECT_TRUE(ok);
        ASSERT_EQ(int(order.size()), count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(order[size_t(i)], i);
        EXPECT_LT(furthestLead.load(), 2 * threads);
    }
    EXPECT_TRUE(makeAndWriteInOrder(0, 4, [](int) { ADD_FAILURE(); }, [](int) { return false; }));
}

// A write that fails (or a stop) ends it: nothing after it is written and
// making stops within the lead.
TEST(MakeAndWriteInOrder, StopsAtTheFirstFailedWrite)
{
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        std::atomic<int> mostMade{-1};
        std::vector<int> order;
        const bool ok = makeAndWriteInOrder(
            1000, threads,
            [&](int i) {
                int seen = mostMade.load();
                while (i > seen && !mostMade.compare_exchange_weak(seen, i)) {
                }
            },
            [&](int i) {
                order.push_back(i);
                return i < 10;
            });
        EXPECT_FALSE(ok);
        ASSERT_EQ(order.size(), 11u);
        EXPECT_EQ(order.back(), 10);
        EXPECT_LT(mostMade.load(), 11 + 2 * threads);
    }
}

// A loan takes one thread from what the stages are given while it is held,
// never the last one, and gives it back when it ends.
TEST(BudgetLoan, StagesTakeOneLessWhileItIsHeldAndNeverNone)
{
    struct Case {
        int budget, during;
        bool held;
    };
    for (const Case c : {Case{4, 3, true}, Case{2, 1, true}, Case{1, 1, false}}) {
        SCOPED_TRACE(c.budget);
        gm::setThreadBudget(c.budget);
        {
            const gm::BudgetLoan loan;
            EXPECT_EQ(loan.held(), c.held);
            EXPECT_EQ(gm::threadBudget(), c.during);
            EXPECT_EQ(gm::threadsFor(1000), c.during);
            const gm::BudgetLoan second; // a second loan of a budget of 2 finds only 1 left
            EXPECT_GE(gm::threadBudget(), 1);
        }
        EXPECT_EQ(gm::threadBudget(), c.budget);
    }
    gm::setThreadBudget(0);
}
