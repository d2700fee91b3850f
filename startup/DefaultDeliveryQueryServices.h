#pragma once
// Delivery query: no package file arrives by any way other than the CDN or the app itself.

#include <string>

#include "platform/assets/Parameters.h"

namespace korvo {

class DefaultDeliveryQueryServices : public assets::IDeliveryQueryServices {
 public:
  bool QueryDeliveryFiles(const std::string& packageName, const std::string& fileName) override;
  // Never asked, since no file is a delivery file; throws korvo::NotImplemented.
  assets::DeliveryFileInfo GetDeliveryFileInfo(const std::string& packageName,
                                               const std::string& fileName) override;
};

}  // namespace korvo
