#include "hud/update/UpdateManager.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace korvo {

namespace {

// The context's handle on its manager: the component lives in the world, the handle in a slot.
struct UpdateManagerSlot {
  engine::Ref<UpdateManager> inst;
};

// The manager when one exists in the current context; creates nothing.
UpdateManager* Existing() {
  engine::Context* context = engine::Context::CurrentIfAny();
  UpdateManagerSlot* slot = context ? context->SlotIfCreated<UpdateManagerSlot>() : nullptr;
  return slot ? slot->inst.Get() : nullptr;
}

// Tells an entry that never had a component, which lives until it is deleted, from one whose
// component is gone. Only the second kind ends by itself.
bool Ends(const UpdateEntry& e) {
  return e.isMonoBehaviour && !e.mb;
}

}  // namespace

engine::Ref<UpdateManager>& UpdateManager::mInst() {
  return engine::Context::Current().Slot<UpdateManagerSlot>().inst;
}

UpdateManager& UpdateManager::CreateInstance() {
  engine::Ref<UpdateManager>& inst = mInst();
  if (!inst) {
    if (UpdateManager* found = engine::FindObjectOfType<UpdateManager>()) {
      inst = found;
    } else {
      engine::SceneObject& obj = engine::SceneObject::Create("_UpdateManager");
      engine::DontDestroyOnLoad(obj);
      inst = &obj.AddComponent<UpdateManager>();
    }
  }
  return *inst;
}

// Identifies the list by address, so it must be given one of the three members and not a copy;
// whatever is not the first two counts as mOnCoro.
UpdateManager::RunState& UpdateManager::Run(const List& list) {
  return run_[&list == &mOnUpdate ? 0 : (&list == &mOnLate ? 1 : 2)];
}

// Compare puts high orders first: orders 0, 5, -3 are stored as 5, 0, -3 and run backwards as -3,
// 0, 5. Entries of equal order keep their places, so the one added later runs first.
void UpdateManager::Sort(List& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const UpdateEntry& a, const UpdateEntry& b) { return Compare(a, b) < 0; });
}

void UpdateManager::Add(engine::Component* mb, int updateOrder, OnUpdate func, List& list) {
  for (UpdateEntry& e : list) {
    if (e.func == func) {
      // The callable stays: it is the same function on the same object, and it may be the one
      // running now.
      e.index = updateOrder;
      e.mb = mb;
      e.isMonoBehaviour = mb != nullptr;
      return;
    }
  }
  list.push_back({updateOrder, std::move(func), mb, mb != nullptr});
  if (updateOrder == 0) return;
  RunState& run = mInst()->Run(list);
  if (run.running)
    run.sortPending = true;
  else
    Sort(list);
}

void UpdateManager::Del(const OnUpdate& func, List& list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->func == func) {
      // A component entry with no component is what Ends looks for, so the next run to reach it
      // drops it.
      it->isMonoBehaviour = true;
      it->mb = nullptr;
      return;
    }
  }
}

void UpdateManager::AddUpdate(engine::Component* mb, int updateOrder, OnUpdate func) {
  Add(mb, updateOrder, std::move(func), CreateInstance().mOnUpdate);
}

void UpdateManager::AddLateUpdate(engine::Component* mb, int updateOrder, OnUpdate func) {
  Add(mb, updateOrder, std::move(func), CreateInstance().mOnLate);
}

void UpdateManager::AddCoroutine(engine::Component* mb, int updateOrder, OnUpdate func) {
  UpdateManager& m = CreateInstance();
  Add(mb, updateOrder, std::move(func), m.mOnCoro);
  m.AutoStartCoro();
}

void UpdateManager::DelUpdate(const OnUpdate& func) {
  if (UpdateManager* m = Existing()) Del(func, m->mOnUpdate);
}

void UpdateManager::DelLateUpdate(const OnUpdate& func) {
  if (UpdateManager* m = Existing()) Del(func, m->mOnLate);
}

void UpdateManager::DelCoroutine(const OnUpdate& func) {
  if (UpdateManager* m = Existing()) Del(func, m->mOnCoro);
}

void UpdateManager::UpdateList(List& list, float delta) {
  // Entries appended during the run sit past the starting count and wait for the next run.
  Run(list) = {true, false};
  // Going backwards by index allows erasing: removing entry 1 of 3 shifts only entry 2, which has
  // already run. Iterators would not survive an append made by a callback.
  for (size_t i = list.size(); i-- > 0;) {
    if (Ends(list[i])) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    try {
      list[i].func(delta);
    } catch (const std::exception& e) {
      engine::Console::Exception(e.what());
    } catch (...) {
      engine::Console::Exception("unknown exception in an update callback");
    }
  }
  const bool sort = Run(list).sortPending;
  Run(list) = {};
  if (sort) Sort(list);
}

void UpdateManager::OnFirstEnable() {
  // Gives the first real-time step a starting point, so its delta does not count from zero.
  mTime = engine::Time::realtimeSinceStartup();
  if (!mOnCoro.empty() && !mStartCoro) StartRoutine(CoroutineFunction());
}

void UpdateManager::OnFrame() {
  if (Existing() != this) {
    Tool_Destroy(&Object());
    return;
  }
  UpdateList(mOnUpdate, engine::Time::deltaTime());
}

void UpdateManager::OnLateFrame() {
  if (Existing() != this) return;
  UpdateList(mOnLate, engine::Time::deltaTime());
}

void UpdateManager::OnApplicationQuit() {
  engine::DestroyImmediate(Object());
}

void UpdateManager::AutoStartCoro() {
  if (!mStartCoro && (!mOnCoro.empty() || mDest.size > 0)) StartRoutine(CoroutineFunction());
}

engine::Routine UpdateManager::CoroutineFunction() {
  // While set, AutoStartCoro starts no second routine. It is cleared when the work runs out, so a
  // later registration can start a new one.
  mStartCoro = true;
  while (CoroutineUpdate()) co_await engine::NextFrame{};
  mStartCoro = false;
}

bool UpdateManager::CoroutineUpdate() {
  const float now = engine::Time::realtimeSinceStartup();
  if (now - mTime < 0.001f) return true;
  const float delta = now - mTime;
  mTime = now;
  UpdateList(mOnCoro, delta);
  for (int i = mDest.size - 1; i >= 0; --i) {
    DestroyEntry& e = mDest[i];
    if (e.time >= mTime) continue;
    if (e.obj) Tool_Destroy(e.obj.Get());
    if (e.component) Tool_Destroy(e.component.Get());
    e.obj = nullptr;
    e.component = nullptr;
    mDest.RemoveAt(i);
  }
  if (mOnUpdate.empty() && mOnLate.empty() && mOnCoro.empty() && mDest.size == 0) {
    Tool_Destroy(&Object());
    if (Existing() == this) mInst() = nullptr;
    return false;
  }
  return !mOnCoro.empty() || mDest.size > 0;
}

void UpdateManager::AddDestroy(engine::SceneObject* obj, float delay) {
  engine::Ref<engine::SceneObject> ref(obj);
  if (!ref) return;
  if (delay <= 0) {
    engine::Destroy(*obj);
    return;
  }
  UpdateManager& m = CreateInstance();
  m.mDest.Add({ref, nullptr, engine::Time::realtimeSinceStartup() + delay});
  m.AutoStartCoro();
}

void UpdateManager::AddDestroy(engine::Component* obj, float delay) {
  engine::Ref<engine::Component> ref(obj);
  if (!ref) return;
  if (delay <= 0) {
    engine::Destroy(*obj);
    return;
  }
  UpdateManager& m = CreateInstance();
  m.mDest.Add({nullptr, ref, engine::Time::realtimeSinceStartup() + delay});
  m.AutoStartCoro();
}

void UpdateManager::Tool_Destroy(engine::SceneObject* obj) {
  engine::Ref<engine::SceneObject> ref(obj);
  if (!ref) return;
  obj->GetTransform().SetParent(nullptr);
  engine::Destroy(*obj);
}

void UpdateManager::Tool_Destroy(engine::Component* obj) {
  engine::Ref<engine::Component> ref(obj);
  if (!ref) return;
  engine::Destroy(*obj);
}

}  // namespace korvo
