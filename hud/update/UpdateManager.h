#pragma once
// Frame ticks for plain objects that are not scene components: three ordered callback lists
// (each frame, late in each frame, and on real time through a routine resumed once per frame)
// and a list of delayed destroys. The manager is a component on its own scene object
// "_UpdateManager", created on first use and kept across scene loads.
//
// Order: appending an entry with a non-zero order sorts its list by order, descending; an
// order-0 entry is appended unsorted. Lists run from the last entry to the first, so after a
// sort the lowest order runs first, and entries appended since run before all others, the
// latest first. Ending a registration only marks its entry; the run that reaches it drops it,
// so callbacks may end registrations (their own included) while a list runs. A non-zero-order
// entry appended to the list that is running is sorted in once the run ends, so the run never
// skips or repeats an entry; entries live in deques, so appending never moves the callback
// that is running. Callback exceptions are logged and the run goes on.
//
// The shell always runs in play mode: the editor-only branches (running the real-time step
// from the late tick, destroying at once) have no counterpart here.

#include <array>
#include <deque>

#include "containers/BetterList.h"
#include "platform/engine/Component.h"
#include "platform/engine/Delegate.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace korvo {

using OnUpdate = engine::Delegate<void(float)>;

struct UpdateEntry {
  int index = 0;
  OnUpdate func;
  engine::Ref<engine::Component> mb;
  bool isMonoBehaviour = false;
};

struct DestroyEntry {
  engine::Ref<engine::SceneObject> obj;
  engine::Ref<engine::Component> component;  // when a component is to go instead
  float time = 0;
};

class UpdateManager : public engine::Component {
 public:
  // The current context's manager (held in its slot); empty until first used.
  static engine::Ref<UpdateManager>& mInst();

  std::deque<UpdateEntry> mOnUpdate;
  std::deque<UpdateEntry> mOnLate;
  std::deque<UpdateEntry> mOnCoro;
  BetterList<DestroyEntry> mDest;
  float mTime = 0;
  bool mStartCoro = false;

  static void AddUpdate(engine::Component* mb, int updateOrder, OnUpdate func);
  static void AddLateUpdate(engine::Component* mb, int updateOrder, OnUpdate func);
  static void AddCoroutine(engine::Component* mb, int updateOrder, OnUpdate func);
  static void DelUpdate(const OnUpdate& func);
  static void DelLateUpdate(const OnUpdate& func);
  static void DelCoroutine(const OnUpdate& func);

  // Destroys the object after `delay` seconds of real time (delay <= 0: at the end of this
  // frame). Null or destroyed objects are ignored.
  static void AddDestroy(engine::SceneObject* obj, float delay);
  static void AddDestroy(engine::Component* obj, float delay);
  // Destroys now (at the end of the frame); a scene object leaves its parent first.
  static void Tool_Destroy(engine::SceneObject* obj);
  static void Tool_Destroy(engine::Component* obj);

  static int Compare(const UpdateEntry& a, const UpdateEntry& b) {
    return a.index < b.index ? 1 : (a.index > b.index ? -1 : 0);
  }

 protected:
  void OnFirstEnable() override;
  void OnFrame() override;
  void OnLateFrame() override;
  void OnApplicationQuit() override;

 private:
  // Per list: whether a run is going over it, so appends to it wait for the end of the run to
  // sort.
  struct RunState {
    bool running = false;
    bool sortPending = false;
  };
  using List = std::deque<UpdateEntry>;

  static UpdateManager& CreateInstance();
  static void Add(engine::Component* mb, int updateOrder, OnUpdate func, List& list);
  static void Del(const OnUpdate& func, List& list);
  static void Sort(List& list);
  RunState& Run(const List& list);
  void UpdateList(List& list, float delta);
  bool CoroutineUpdate();
  void AutoStartCoro();
  engine::Routine CoroutineFunction();

  std::array<RunState, 3> run_{};  // mOnUpdate, mOnLate, mOnCoro
};

}  // namespace korvo
