#include "platform/engine/FrameServices.h"

#include <algorithm>
#include <vector>

namespace engine {
namespace {

struct Slot {
  int id;
  std::string name;
  FrameServices::Update update;
};

struct Registry {
  std::vector<Slot> slots;
  int nextId = 1;
};

Registry& Reg() {
  static Registry r;
  return r;
}

}  // namespace

int FrameServices::Add(std::string name, Update update) {
  auto& r = Reg();
  int id = r.nextId++;
  r.slots.push_back({id, std::move(name), std::move(update)});
  return id;
}

void FrameServices::Remove(int id) {
  std::erase_if(Reg().slots, [id](const Slot& s) { return s.id == id; });
}

void FrameServices::UpdateAll() {
  // Copy first: an update may add or remove services.
  auto slots = Reg().slots;
  for (auto& s : slots) s.update();
}

}  // namespace engine
