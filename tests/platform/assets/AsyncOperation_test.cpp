/*
 * Drives asynchronous operations by hand, with AssetSystem::Update standing for a frame, or to the
 * end in one blocking wait. CountingOperation writes its name to a shared log on each update, so
 * the log shows both the order between operations and how often each one ran.
 */
#include "platform/assets/AsyncOperation.h"

#include <gtest/gtest.h>

#include "platform/assets/AssetSystem.h"
#include "tests/support/EngineFixture.h"

namespace assets {
namespace {

// Finishes after `frames` updates; records its updates in a shared log.
class CountingOperation : public AsyncOperation {
 public:
  // The log is borrowed and must outlive the operation.
  CountingOperation(std::string name, int frames, std::vector<std::string>* log)
      : name_(std::move(name)), frames_(frames), log_(log) {}
  int starts = 0;

 protected:
  void OnStart() override { ++starts; }
  void OnUpdate() override {
    log_->push_back(name_);
    // The count drops before the test, so 2 finishes on the second update with Succeed. A start
    // value of 0 drops to -1 and ends as Failed on the first.
    if (--frames_ <= 0)
      Finish(frames_ == 0 ? OperationStatus::Succeed : OperationStatus::Failed,
             name_ == "bad" ? "boom" : "");
  }

 private:
  std::string name_;
  int frames_;
  std::vector<std::string>* log_;
};

class AsyncOperationTest : public korvo::test::EngineTest {};

TEST_F(AsyncOperationTest, CustomOperationsRunOncePerFrameByPriorityUntilDone) {
  std::vector<std::string> log;
  auto low = std::make_shared<CountingOperation>("low", 2, &log);
  auto high = std::make_shared<CountingOperation>("high", 1, &log);
  high->SetPriority(10);
  int completions = 0;
  low->AddCompleted([&](AsyncOperation& op) {
    ++completions;
    EXPECT_EQ(op.Status(), OperationStatus::Succeed);
  });
  AssetSystem::StartOperation(low);
  AssetSystem::StartOperation(high);
  AssetSystem::StartOperation(low);  // already started: ignored
  EXPECT_EQ(low->starts, 1);
  EXPECT_EQ(low->Status(), OperationStatus::Processing);
  AssetSystem::Update();
  EXPECT_EQ(log, (std::vector<std::string>{"high", "low"}));
  EXPECT_TRUE(high->IsDone());
  EXPECT_EQ(completions, 0);
  AssetSystem::Update();
  // One update more than needed: the log must not grow once both are done.
  AssetSystem::Update();
  EXPECT_EQ(log, (std::vector<std::string>{"high", "low", "low"}));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(AssetSystem::PendingOperationCount(), 0u);

  // Subscribing after completion runs at once; completion never fires twice.
  low->AddCompleted([&](AsyncOperation&) { ++completions; });
  EXPECT_EQ(completions, 2);
}

TEST_F(AsyncOperationTest, WaitForAsyncCompleteFinishesNowAndErrorsAreKept) {
  std::vector<std::string> log;
  auto op = std::make_shared<CountingOperation>("bad", 3, &log);
  engine::Subscription removed =
      op->SubscribeCompleted([&](AsyncOperation&) { log.push_back("removed"); });
  // Had the callback stayed subscribed, the log would hold four lines instead of three.
  removed.Unsubscribe();
  op->WaitForAsyncComplete();  // not started yet: starts and runs to the end
  EXPECT_EQ(op->starts, 1);
  EXPECT_EQ(log.size(), 3u);
  // The name "bad" only adds an error text; the status still comes from the countdown, 3 to 0.
  EXPECT_EQ(op->Status(), OperationStatus::Succeed);

  CompletedOperation failed(OperationStatus::Failed, "refused");
  EXPECT_TRUE(failed.IsDone());
  EXPECT_EQ(failed.Error(), "refused");
  // A failed operation also counts as fully progressed.
  EXPECT_EQ(failed.Progress(), 1.0f);
}

}  // namespace
}  // namespace assets
