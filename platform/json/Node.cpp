#include "platform/json/Node.h"

#include <cmath>
#include <limits>

#include "platform/engine/Format.h"

namespace json {
namespace {

const Json& NullValue() {
  static const Json null;
  return null;
}

}  // namespace

Node::Node(Json value) : doc_(std::make_shared<Json>(std::move(value))), ptr_(doc_.get()) {}

Node Node::Object() {
  return Node(Json::object());
}
Node Node::Array() {
  return Node(Json::array());
}

size_t Node::Count() const {
  if (!ptr_ || !(ptr_->is_object() || ptr_->is_array())) return 0;
  return ptr_->size();
}

std::string Node::KeyAt(size_t index) const {
  if (!IsObject() || index >= ptr_->size()) return {};
  return (ptr_->get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(index))
      ->first;
}

Node Node::ValueAt(size_t index) const {
  if (!IsObject() || index >= ptr_->size()) return {};
  return Child(
      &(ptr_->get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(index))
           ->second);
}

bool Node::Has(std::string_view key) const {
  return IsObject() && ptr_->contains(key);
}

Node Node::At(std::string_view key) const {
  if (!IsObject()) return {};
  auto it = ptr_->find(key);
  if (it == ptr_->end()) return {};
  return Child(&*it);
}

Node Node::operator[](size_t index) const {
  if (!IsArray() || index >= ptr_->size()) return {};
  return Child(&(*ptr_)[index]);
}

std::string Node::Text() const {
  if (!ptr_) return {};
  switch (ptr_->type()) {
    case Json::value_t::string:
      return ptr_->get_ref<const std::string&>();
    case Json::value_t::boolean:
      return ptr_->get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
      return std::to_string(ptr_->get<int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(ptr_->get<uint64_t>());
    case Json::value_t::number_float:
      return engine::FormatDefault(ptr_->get<double>());
    default:
      return {};
  }
}

int64_t Node::AsInt64(int64_t fallback) const {
  if (!ptr_) return fallback;
  if (ptr_->is_number_integer()) {
    if (ptr_->is_number_unsigned()) {
      auto u = ptr_->get<uint64_t>();
      return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                 ? std::numeric_limits<int64_t>::max()
                 : static_cast<int64_t>(u);
    }
    return ptr_->get<int64_t>();
  }
  if (ptr_->is_number_float()) {
    double d = ptr_->get<double>();
    if (std::isnan(d)) return fallback;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
  }
  if (ptr_->is_boolean()) return ptr_->get<bool>() ? 1 : 0;
  if (ptr_->is_string()) {
    return engine::ParseInt64(ptr_->get_ref<const std::string&>()).value_or(fallback);
  }
  return fallback;
}

int32_t Node::AsInt(int32_t fallback) const {
  if (!ptr_ || !(ptr_->is_number() || ptr_->is_boolean() || ptr_->is_string())) return fallback;
  if (ptr_->is_string()) {
    return engine::ParseInt(ptr_->get_ref<const std::string&>()).value_or(fallback);
  }
  int64_t v = AsInt64(fallback);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

double Node::AsDouble(double fallback) const {
  if (!ptr_) return fallback;
  if (ptr_->is_number()) return ptr_->get<double>();
  if (ptr_->is_boolean()) return ptr_->get<bool>() ? 1 : 0;
  if (ptr_->is_string()) {
    return engine::ParseDouble(ptr_->get_ref<const std::string&>()).value_or(fallback);
  }
  return fallback;
}

bool Node::AsBool(bool fallback) const {
  if (!ptr_) return fallback;
  if (ptr_->is_boolean()) return ptr_->get<bool>();
  if (ptr_->is_number()) return ptr_->get<double>() != 0;
  if (ptr_->is_string()) {
    const auto& s = ptr_->get_ref<const std::string&>();
    if (s == "true" || s == "True") return true;
    if (s == "false" || s == "False") return false;
  }
  return fallback;
}

Json& Node::Mutable() {
  // Only the sole owner of a whole document may change it in place.
  if (!doc_ || doc_.use_count() > 1 || ptr_ != doc_.get()) {
    doc_ = std::make_shared<Json>(ptr_ ? *ptr_ : Json());
    ptr_ = doc_.get();
  }
  return *doc_;
}

bool Node::Set(std::string_view key, Json value) {
  if (!IsNull() && !IsObject()) return false;
  Json& self = Mutable();
  if (self.is_null()) self = Json::object();
  self[std::string(key)] = std::move(value);
  return true;
}

bool Node::Set(std::string_view key, const Node& value) {
  return Set(key, value.Value());
}

bool Node::Append(const Node& value) {
  if (!IsNull() && !IsArray()) return false;
  Json& self = Mutable();
  if (self.is_null()) self = Json::array();
  self.push_back(value.Value());
  return true;
}

std::string Node::Dump() const {
  return Value().dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json& Node::Value() const {
  return ptr_ ? *ptr_ : NullValue();
}

}  // namespace json
