/*
 * Exercises calls into Java through three things: the bridge in place when there is no activity, a
 * recording bridge scripted by the test, and the helpers that unpack a returned Value. A scripted
 * answer is set first, then the call goes through the general Bridge interface or the recorder
 * itself, and the recorded calls are checked last. Recording is therefore part of the contract,
 * down to which calls leave a record and which don't.
 */
#include "platform/android/Bridge.h"

#include <gtest/gtest.h>

#include "platform/engine/Console.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RecordingBridge.h"

namespace {

using android::Args;
using android::Bridge;
using android::JavaException;
using android::JavaObject;
using android::RecordingBridge;
using android::Value;

TEST(Bridge, WithoutAnActivityEveryCallLogsAndGivesNull) {
  korvo::test::ScopedContext context;
  engine::ConsoleCapture capture;
  Bridge& bridge = Bridge::Current();
  EXPECT_FALSE(bridge.CurrentActivity());
  EXPECT_TRUE(android::IsNull(bridge.CallStatic("InstallApkUtils", "Install", {"a.apk"})));
  EXPECT_TRUE(android::IsNull(bridge.GetStatic("android.os.Build", "MODEL")));
  EXPECT_FALSE(bridge.New("android.content.Intent", {"android.intent.action.SENDTO"}));
  // One line for each of the four calls above, the activity lookup included.
  EXPECT_EQ(capture.Lines().size(), 4u);
  EXPECT_TRUE(capture.Contains("no activity"));
  EXPECT_TRUE(capture.Contains("InstallApkUtils.Install"));
}

TEST(Bridge, CallsOnANullObjectThrowWhateverTheBridge) {
  auto recording = std::make_shared<RecordingBridge>();
  // The cast gives both pointers the type Bridge*, since a braced list in a range-for needs a
  // single element type.
  for (Bridge* bridge : {&Bridge::Current(), static_cast<Bridge*>(recording.get())}) {
    try {
      bridge->Call(JavaObject(), "getView");
      // The checks sit in the catch block, so a call that simply returned would pass unnoticed
      // without this.
      FAIL() << "no exception";
    } catch (const JavaException& e) {
      EXPECT_EQ(e.javaClass(), "java.lang.NullPointerException");
    }
    EXPECT_THROW(bridge->Get(nullptr, "mField"), JavaException);
  }
  // A null target is refused before anything is recorded, unlike a scripted throw, which does
  // leave a record.
  EXPECT_TRUE(recording->Calls().empty());
}

TEST(RecordingBridge, RecordsCallsAndAnswersByTheMostSpecificRule) {
  korvo::test::ScopedContext context;  // the installed bridge goes with it
  auto bridge = std::make_shared<RecordingBridge>();
  Bridge::SetCurrent(bridge);
  JavaObject activity = bridge->MakeObject("com.korvo.MainActivity");
  JavaObject other = bridge->MakeObject("com.korvo.MainActivity");
  JavaObject view = bridge->MakeObject("android.view.View");
  bridge->SetActivity(activity);
  bridge->Return("getHeight", int32_t{1});
  bridge->ReturnForClass("android.view.View", "getHeight", int32_t{2});
  bridge->Return(activity, "getHeight", int32_t{3});
  bridge->Return("getHeight", int32_t{4});  // later rule for any target replaces the first

  Bridge& b = Bridge::Current();
  EXPECT_EQ(b.CurrentActivity(), activity);
  // The rule for this very object beats the class rule and the general one.
  EXPECT_EQ(android::AsInt32(b.Call(activity, "getHeight")), 3);
  EXPECT_EQ(android::AsInt32(b.Call(view, "getHeight")), 2);
  // Same class as activity but a different object, and no rule names that class, so the general
  // rule answers with 4.
  EXPECT_EQ(android::AsInt32(b.Call(other, "getHeight")), 4);
  EXPECT_TRUE(android::IsNull(b.Call(activity, "unscripted", {int64_t{5}, "x"})));

  JavaObject rect = b.New("android.graphics.Rect");
  EXPECT_EQ(rect.ClassName(), "android.graphics.Rect");
  EXPECT_NE(rect, view);

  // Three getHeight calls, the unscripted one and the constructor; MakeObject and CurrentActivity
  // leave no record.
  ASSERT_EQ(bridge->Calls().size(), 5u);
  const auto& unscripted = bridge->Calls()[3];
  EXPECT_EQ(unscripted.kind, android::CallRecord::Kind::Call);
  EXPECT_EQ(unscripted.target, activity);
  EXPECT_EQ(unscripted.args, (Args{int64_t{5}, std::string("x")}));
  EXPECT_EQ(bridge->CallsTo(RecordingBridge::kInit).at(0).className, "android.graphics.Rect");
}

TEST(RecordingBridge, ScriptedExceptionsAndHandlers) {
  korvo::test::ScopedContext context;  // the installed bridge goes with it
  RecordingBridge bridge;
  JavaObject o = bridge.MakeObject("X");
  bridge.Throw("boom", "java.lang.IllegalStateException", "bad state");
  int calls = 0;
  // The handler computes its answer at call time, so the two calls below give 1 and 2.
  bridge.Handle("next", [&](const android::CallRecord& r) -> Value {
    EXPECT_EQ(r.member, "next");
    return int64_t{++calls};
  });
  try {
    bridge.Call(o, "boom");
    FAIL() << "no exception";
  } catch (const JavaException& e) {
    EXPECT_EQ(e.javaClass(), "java.lang.IllegalStateException");
    EXPECT_STREQ(e.what(), "java.lang.IllegalStateException: bad state");
  }
  EXPECT_EQ(android::AsInt64(bridge.CallStatic("Y", "next")), 1);
  EXPECT_EQ(android::AsInt64(bridge.CallStatic("Y", "next")), 2);
  EXPECT_EQ(bridge.Calls().size(), 3u);  // the throwing call is recorded too
}

TEST(BridgeValues, ConversionsRejectTheWrongKind) {
  EXPECT_EQ(android::AsInt64(Value{int32_t{7}}), 7);
  // Narrowing is refused even though 7 would fit, while the widening above is accepted.
  EXPECT_THROW(android::AsInt32(Value{int64_t{7}}), JavaException);
  EXPECT_THROW(android::AsString(Value{}), JavaException);
  // Null counts as an absent value here and for AsObject, but AsString throws on it.
  EXPECT_EQ(android::AsOptionalString(Value{}), std::nullopt);
  EXPECT_FALSE(android::AsObject(Value{}));
  EXPECT_THROW(android::AsObject(Value{std::string("s")}), JavaException);
  EXPECT_EQ(android::Describe(Value{std::vector<int64_t>{1, 300}}), "[1L, 300L]");
  EXPECT_EQ(android::Describe(Value{std::vector<std::string>{"a@b", "c"}}), "[\"a@b\", \"c\"]");
}

}  // namespace
