#include "platform/engine/FrameServices.h"

#include "platform/engine/Context.h"

namespace engine {
namespace detail {

struct FrameServicesState {
  Event<> updates;
};

Owned<FrameServicesState> NewFrameServicesState() {
  return MakeOwned(new FrameServicesState);
}

}  // namespace detail

Subscription FrameServices::Add(std::string /*name*/, Update update) {
  return Context::Current().frameServices().updates.Subscribe(std::move(update));
}

void FrameServices::UpdateAll() {
  // The event runs from a snapshot: an update may add or remove services.
  Context::Current().frameServices().updates.Invoke();
}

}  // namespace engine
