/*
 * Answers the asset system's delivery questions without looking at the arguments: every query gets
 * false, and asking for a file's details throws.
 */
#include "startup/DefaultDeliveryQueryServices.h"

#include "core/Exceptions.h"

namespace korvo {

bool DefaultDeliveryQueryServices::QueryDeliveryFiles(const std::string& /*packageName*/,
                                                      const std::string& /*fileName*/) {
  return false;
}

assets::DeliveryFileInfo DefaultDeliveryQueryServices::GetDeliveryFileInfo(
    const std::string& /*packageName*/, const std::string& /*fileName*/) {
  throw NotImplemented("GetDeliveryFileInfo is not implemented");
}

}  // namespace korvo
