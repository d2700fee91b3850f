/*
 * Tests the pooled dialog: how boxes move between the shown and hidden lists, when completion
 * handlers run, and when a waiting routine continues. A box returns to the pool by a choice, by
 * Close or by CloseAll, and Show takes a pooled one before building another. Most tests follow one
 * box through several dialogs, because its handler list and flags must not leak from one to the
 * next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Find.h"
#include "platform/ui/Text.h"
#include "startup/MessageBox.h"
#include "tests/support/EngineFixture.h"

namespace {

using korvo::EventId;
using korvo::MessageBox;
using Box = std::shared_ptr<MessageBox>;

class MessageBoxTest : public korvo::test::EngineTest {
 protected:
  void SetUp() override {
    engine::Application::SetStreamingAssetsPath(KORVO_SOURCE_DIR "/content/builtin");
  }

  static std::string TextAt(const Box& box, const char* path) {
    return ui::Find<ui::Text>(*box->sceneObject(), path)->text();
  }
  // A tap on the button's caption, as a user would make it.
  static void Tap(const Box& box, EventId id) {
    // The path leads to the text inside the button, so the click has to travel from the child up
    // to the button itself.
    const char* path = id == EventId::Ok ? "bg/Buttons/Ok/Text" : "bg/Buttons/No/Text";
    ui::EventSystem::Click(*ui::FindChild(*box->sceneObject(), path));
  }
  // Plain pointers make the list comparisons about identity and order. They own nothing and are
  // valid only while the boxes are held elsewhere.
  static std::vector<MessageBox*> Raw(const std::vector<Box>& list) {
    std::vector<MessageBox*> out;
    for (auto& b : list) out.push_back(b.get());
    return out;
  }
};

// The pool is a queue: b is closed before a, so the hidden list reads b, a and the next Show takes
// b.
TEST_F(MessageBoxTest, ShowsTheTextsAndReusesTheBoxClosedLongestAgo) {
  Box a = MessageBox::Show("更新", "有新版本", "更新", "退出");
  Box b = MessageBox::Show("second", "content 2", "yes", "no");
  ASSERT_NE(a, b);
  EXPECT_EQ(Raw(MessageBox::showed()), (std::vector<MessageBox*>{a.get(), b.get()}));
  EXPECT_EQ(a->sceneObject()->name(), "更新");
  EXPECT_EQ(TextAt(a, "bg/Title"), "更新");
  EXPECT_EQ(TextAt(a, "bg/Content/Text"), "有新版本");
  EXPECT_EQ(TextAt(a, "bg/Buttons/Ok/Text"), "更新");
  EXPECT_EQ(TextAt(a, "bg/Buttons/No/Text"), "退出");

  Tap(b, EventId::Ok);
  Tap(a, EventId::No);
  EXPECT_TRUE(b->isOk());
  EXPECT_FALSE(a->isOk());
  EXPECT_FALSE(b->sceneObject()->activeSelf());
  EXPECT_TRUE(MessageBox::showed().empty());
  EXPECT_EQ(Raw(MessageBox::hidden()), (std::vector<MessageBox*>{b.get(), a.get()}));

  Box c = MessageBox::Show("third", "content 3", "ok", "cancel");
  EXPECT_EQ(c, b);
  // This box was closed with Ok, so Show must have reset the flag.
  EXPECT_FALSE(c->isOk());
  EXPECT_TRUE(c->sceneObject()->activeSelf());
  EXPECT_EQ(c->sceneObject()->name(), "second");  // a reused box keeps its first name
  EXPECT_EQ(TextAt(c, "bg/Title"), "third");
  EXPECT_EQ(TextAt(c, "bg/Buttons/No/Text"), "cancel");
  EXPECT_EQ(Raw(MessageBox::hidden()), (std::vector<MessageBox*>{a.get()}));
}

// The handler looks at the box from inside its own call and must find it already hidden, in the
// pool and with the choice recorded. That order is what lets a handler open another dialog at
// once.
TEST_F(MessageBoxTest, TheHandlerRunsOnceAfterTheBoxIsPooled) {
  Box box = MessageBox::Show("t", "c", "ok", "no");
  std::vector<EventId> calls;
  bool pooledDuringCall = false;
  box->onComplete += [&](EventId id) {
    calls.push_back(id);
    pooledDuringCall = !box->visible() && MessageBox::hidden().size() == 1 && box->isOk();
  };
  Tap(box, EventId::Ok);
  EXPECT_EQ(calls, (std::vector<EventId>{EventId::Ok}));
  EXPECT_TRUE(pooledDuringCall);

  // A handler added after the choice is not called by it, but by the next choice, on the
  // box's next dialog.
  std::vector<EventId> late;
  box->onComplete += [&](EventId id) { late.push_back(id); };
  EXPECT_TRUE(late.empty());
  // Still 1 after the second dialog's choice below as well: a choice uses up the handlers it
  // calls.
  EXPECT_EQ(calls.size(), 1u);
  Box next = MessageBox::Show("t2", "c2", "ok", "no");
  ASSERT_EQ(next, box);
  EXPECT_TRUE(late.empty());
  Tap(next, EventId::No);
  EXPECT_EQ(late, (std::vector<EventId>{EventId::No}));
  EXPECT_EQ(calls.size(), 1u);
}

// Closing without a choice leaves the old handler on the box. The next Show has to drop it, while
// keeping handlers attached after the box was pooled.
TEST_F(MessageBoxTest, AHandlerOfAnEarlierDialogNeverFiresForALaterOne) {
  for (bool closeAll : {false, true}) {
    SCOPED_TRACE(closeAll ? "CloseAll" : "Close");
    Box first = MessageBox::Show("quit?", "c", "ok", "no");
    int quit = 0;
    std::vector<std::string> calls;
    // Kept in a named variable so that the same handler can be passed to both += and -=.
    MessageBox::CompletionHandlers::Handler removed = [&](EventId) { calls.push_back("removed"); };
    first->onComplete += [&](EventId) { ++quit; };
    // No choice: no handler runs, and the box is pooled with its handler.
    if (closeAll) {
      MessageBox::CloseAll();
    } else {
      first->Close();
    }
    EXPECT_EQ(quit, 0);
    EXPECT_EQ(first->onComplete.Count(), 1u);
    // Attached to the pooled box: for its next dialog.
    first->onComplete += removed;
    first->onComplete += [&](EventId) { calls.push_back("pooled"); };
    first->onComplete -= removed;

    Box second = MessageBox::Show("unrelated", "c", "ok", "no");
    ASSERT_EQ(second, first);
    second->onComplete += [&](EventId id) { calls.push_back(id == EventId::No ? "No" : "Ok"); };
    Tap(second, EventId::No);
    EXPECT_EQ(quit, 0);
    // Handlers run in the order attached: the one added while pooled comes before the one added
    // after Show. The removed one and the earlier dialog's are absent.
    EXPECT_EQ(calls, (std::vector<std::string>{"pooled", "No"}));
    // Empties both lists, so the CloseAll round does not start with the box of the Close round.
    MessageBox::Dispose();
  }
}

// The handler reopens the very box whose choice is being delivered and attaches to it. The
// delivery under way must not pick up the new handler, or "second:No" would never be reached with
// the right id.
TEST_F(MessageBoxTest, AHandlerAttachedDuringTheCallWaitsForTheNextChoice) {
  Box box = MessageBox::Show("one", "c", "ok", "no");
  std::vector<std::string> calls;
  Box again;
  box->onComplete += [&](EventId) {
    calls.push_back("first");
    again = MessageBox::Show("two", "c", "ok", "no");  // the same box, already pooled
    again->onComplete +=
        [&](EventId id) { calls.push_back(id == EventId::No ? "second:No" : "?"); };
  };
  Tap(box, EventId::Ok);
  ASSERT_EQ(again, box);
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  EXPECT_TRUE(again->visible());
  // The result gains only "second:No": the first handler was used up by the first tap and does not
  // run again.
  Tap(again, EventId::No);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second:No"}));
}

// The id is checked before any state changes, so after the exception the box is still shown, its
// handler still attached, and a valid choice works normally.
TEST_F(MessageBoxTest, AnIdOutsideOkAndNoIsRejectedAndChangesNothing) {
  Box box = MessageBox::Show("t", "c", "ok", "no");
  int calls = 0;
  box->onComplete += [&](EventId) { ++calls; };
  for (int id : {2, -1}) {
    EXPECT_THROW(box->HandleEvent(static_cast<EventId>(id)), korvo::ArgumentOutOfRange);
  }
  EXPECT_TRUE(box->visible());
  EXPECT_EQ(MessageBox::showed().size(), 1u);
  EXPECT_EQ(calls, 0);
  box->HandleEvent(EventId::No);
  EXPECT_EQ(calls, 1);
}

TEST_F(MessageBoxTest, CloseAllPoolsEveryShownBoxWithoutCallingHandlers) {
  std::vector<Box> boxes;
  int calls = 0;
  for (const char* t : {"a", "b", "c"}) {
    boxes.push_back(MessageBox::Show(t, "c", "ok", "no"));
    boxes.back()->onComplete += [&](EventId) { ++calls; };
  }
  Tap(boxes[1], EventId::Ok);
  // The pool holds only the box just tapped, so Show returns that one. The shown list becomes a,
  // c, b, and CloseAll pools the boxes in this order.
  boxes[1] = MessageBox::Show("b2", "c", "ok", "no");  // back on, last in the shown list
  MessageBox::CloseAll();
  // The single call comes from the tap; CloseAll adds none for the two boxes that still have
  // handlers.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(MessageBox::showed().empty());
  EXPECT_EQ(Raw(MessageBox::hidden()),
            (std::vector<MessageBox*>{boxes[0].get(), boxes[2].get(), boxes[1].get()}));
  for (auto& b : boxes) EXPECT_FALSE(b->sceneObject()->activeSelf());

  // Closing a pooled box again leaves the lists as they are.
  boxes[0]->Close();
  MessageBox::CloseAll();
  EXPECT_EQ(MessageBox::hidden().size(), 3u);
}

// One box is pooled and one is shown, so both lists are covered.
TEST_F(MessageBoxTest, DisposeDestroysEveryBoxAndShowBuildsAFreshOne) {
  Box pooled = MessageBox::Show("a", "c", "ok", "no");
  Box shown = MessageBox::Show("b", "c", "ok", "no");
  pooled->Close();
  // These references turn false once their object is destroyed, which can be checked without
  // touching the object.
  engine::Ref<engine::SceneObject> pooledObject(pooled->sceneObject());
  engine::Ref<engine::SceneObject> shownObject(shown->sceneObject());
  int calls = 0;
  shown->onComplete += [&](EventId) { ++calls; };

  MessageBox::Dispose();
  EXPECT_FALSE(pooledObject);
  EXPECT_FALSE(shownObject);
  EXPECT_TRUE(MessageBox::showed().empty());
  EXPECT_TRUE(MessageBox::hidden().empty());
  EXPECT_EQ(calls, 0);

  Box fresh = MessageBox::Show("c", "c", "ok", "no");
  // The old boxes are still held by this test, so the new one cannot happen to get the address of
  // either.
  EXPECT_NE(fresh, pooled);
  EXPECT_NE(fresh, shown);
  ASSERT_NE(fresh->sceneObject(), nullptr);
  EXPECT_EQ(TextAt(fresh, "bg/Title"), "c");
  EXPECT_EQ(Raw(MessageBox::showed()), (std::vector<MessageBox*>{fresh.get()}));
}

// The pool can hold a box whose scene object is gone. Show must pass over it and build a new one,
// or the title lookup would work on a destroyed object.
TEST_F(MessageBoxTest, APooledBoxWhoseObjectWasDestroyedIsNotReused) {
  Box box = MessageBox::Show("a", "c", "ok", "no");
  box->Close();
  engine::DestroyImmediate(*box->sceneObject());  // e.g. its scene was unloaded
  Box next = MessageBox::Show("b", "c", "ok", "no");
  EXPECT_NE(next, box);
  EXPECT_EQ(TextAt(next, "bg/Title"), "b");
}

struct Waiter : engine::Component {
  bool resumed = false;
  // Takes the box by value, so the suspended routine keeps it alive whatever the pool does with
  // it.
  engine::Routine Wait(Box box) {
    co_await box;
    resumed = true;
  }
};

TEST_F(MessageBoxTest, AWaitingRoutineResumesOnlyOnceTheBoxIsClosed) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because none of the lambdas below captures anything.
    void (*close)(const Box&);
  };
  const std::vector<Case> cases{
      {"Ok", [](const Box& b) { Tap(b, EventId::Ok); }},
      {"No", [](const Box& b) { Tap(b, EventId::No); }},
      {"Close", [](const Box& b) { b->Close(); }},
      {"CloseAll", [](const Box&) { MessageBox::CloseAll(); }},
      {"Dispose", [](const Box&) { MessageBox::Dispose(); }},
  };
  for (const Case& c : cases) {
    auto& waiter = engine::SceneObject::Create("waiter").AddComponent<Waiter>();
    Box box = MessageBox::Show("t", "c", "ok", "no");
    waiter.StartRoutine(waiter.Wait(box));
    // Several frames pass with the box open, to show that the routine really waits and does not
    // merely resume a frame late.
    for (int i = 0; i < 3; ++i) engine::Engine::Step(0.02f);
    EXPECT_FALSE(waiter.resumed) << c.what;
    c.close(box);
    EXPECT_FALSE(waiter.resumed) << c.what;  // resumed by the frame loop, not by the click
    engine::Engine::Step(0.02f);
    EXPECT_TRUE(waiter.resumed) << c.what;
    engine::Destroy(waiter.Object());
    engine::Engine::Step(0.02f);
  }
}

}  // namespace
