// card_queue_test.cpp - The job's card queue: cards made in order on a thread of their own, a
// failed card ends the job, one conversion thread keeps everything on the job's thread.
#include "card_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "worker_pool.h"

namespace {

// Each test sets the number of conversion threads, then gives a CardQueue callbacks that return
// whether their card was made. The callbacks write to the test's locals by reference; plain
// vectors are read only after Finish, while values read sooner are atomic or written on the test's
// own thread.
class CardQueueTest : public ::testing::Test {
 protected:
  // The thread count outlives a test, so it is reset even after a failed expectation.
  void TearDown() override { SetConversionThreadsForTest(0); }
};

TEST_F(CardQueueTest, CardsAreMadeInTheOrderGivenOffTheJobsThread) {
  SetConversionThreadsForTest(4);
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  CardQueue queue;
  for (int card = 0; card < 6; ++card) {
    // The card number is captured by value, since the loop may have moved on when the callback
    // runs.
    queue.Add([&, card] {
      order.push_back(card);
      threads.push_back(std::this_thread::get_id());
      return true;
    });
  }
  EXPECT_TRUE(queue.Finish());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  for (std::thread::id id : threads) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_FALSE(queue.Failed());
}

TEST_F(CardQueueTest, ACardThatFailsDropsTheCardsAfterItAndEndsTheJob) {
  for (int threads : {4, 1}) {
    SCOPED_TRACE(threads);
    SetConversionThreadsForTest(threads);
    std::vector<int> made;
    CardQueue queue;
    for (int card = 0; card < 4; ++card) {
      queue.Add([&, card] {
        made.push_back(card);
        // Card 1 records itself before it fails, so made ends as 0, 1 and cards 2 and 3 never run.
        return card != 1;
      });
    }
    EXPECT_FALSE(queue.Finish());
    EXPECT_TRUE(queue.Failed());
    // The failure sticks: 9 is never recorded and the second Finish is false too.
    queue.Add([&] {
      made.push_back(9);
      return true;
    });
    EXPECT_FALSE(queue.Finish());
    EXPECT_EQ(made, (std::vector<int>{0, 1}));
  }
}

TEST_F(CardQueueTest, WithOneConversionThreadEachCardIsMadeOnTheJobsThreadAtOnce) {
  SetConversionThreadsForTest(1);
  CardQueue queue;
  std::thread::id ran_on;
  queue.Add([&] {
    ran_on = std::this_thread::get_id();
    return true;
  });
  // Checked before Finish, as Add itself must have run the card.
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(queue.Finish());
}

TEST_F(CardQueueTest, AJobHoldsAtMostOneCardWaitingBehindTheOneBeingMade) {
  SetConversionThreadsForTest(4);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first_started{false};
  CardQueue queue;
  queue.Add([&] {
    first_started = true;
    released.wait();
    return true;
  });
  while (!first_started) std::this_thread::yield();
  queue.Add([] { return true; });  // waits behind the first
  std::atomic<bool> third_given{false};
  // This Add should block; on the test's thread it would keep release from ever being set.
  std::thread third([&] {
    queue.Add([] { return true; });
    third_given = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(third_given) << "a third card was taken while two were in the queue";
  release.set_value();
  third.join();
  EXPECT_TRUE(third_given);
  EXPECT_TRUE(queue.Finish());
}

}  // namespace
