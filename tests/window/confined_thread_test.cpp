#include "confined_thread.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using lcdsim::ConfinedThread;

TEST(ConfinedThread, RunsEveryCallerOnItsOwnThread) {
  ConfinedThread confined;
  std::set<std::thread::id> ran_on;
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      for (int j = 0; j < 50; ++j) confined.run([&] { ran_on.insert(std::this_thread::get_id()); });
    });
  }
  confined.run([&] { ran_on.insert(std::this_thread::get_id()); });
  for (std::thread &t : callers) t.join();
  ASSERT_EQ(ran_on.size(), 1u);
  EXPECT_NE(*ran_on.begin(), std::this_thread::get_id());
}

TEST(ConfinedThread, CallsOneAtATimeAndEachReturnsWhenDone) {
  ConfinedThread confined;
  long total = 0;  // plain: only the confined thread touches it
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      for (int j = 0; j < 1000; ++j) {
        long seen = -1;
        confined.run([&] { seen = ++total; });
        EXPECT_GT(seen, 0);  // written before run returned
      }
    });
  }
  for (std::thread &t : callers) t.join();
  long final_total = 0;
  confined.run([&] { final_total = total; });
  EXPECT_EQ(final_total, 8000);
}

TEST(ConfinedThread, PassesOnTheJobsExceptionAndKeepsWorking) {
  ConfinedThread confined;
  EXPECT_THROW(confined.run([] { throw std::runtime_error("no display"); }), std::runtime_error);
  bool ran = false;
  confined.run([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(ConfinedThread, AJobMayRunAnotherAtOnce) {
  ConfinedThread confined;
  std::vector<int> order;
  confined.run([&] {
    order.push_back(1);
    EXPECT_TRUE(confined.on_it());
    confined.run([&] { order.push_back(2); });
    order.push_back(3);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(confined.on_it());
}

}  // namespace
