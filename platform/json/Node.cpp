/*
 * Gives one interface to a JSON value held in either of two forms: an item of a compact Tree
 * (tree_ and at_) or a Json value (ptr_, with doc_ as the owned document). Readers test tree_
 * first and otherwise use ptr_; with neither, the node is absent and reads as null. Value() turns
 * a tree item into Json on demand and keeps the result, while Set and Append go through Mutable(),
 * which leaves the tree and makes sure the node has a document to itself. Wrong kinds and bad
 * indexes give empty nodes, empty text or the caller's fallback.
 */
#include "platform/json/Node.h"

#include <cmath>
#include <limits>

#include "platform/engine/Format.h"
#include "platform/json/Tree.h"

namespace json {
namespace {

// A single static null, so that Value() can return a reference for an absent node too.
const Json& NullValue() {
  static const Json null;
  return null;
}

using Kind = Tree::Kind;

// Deep-copies the item and all below it, recursing once per nesting level. For containers p.a is
// the index of the first child and p.b the number of children, which lie side by side in the tree.
Json Materialize(const Tree& tree, uint32_t index) {
  const Tree::Item& item = tree.at(index);
  switch (item.kind) {
    case Kind::Null:
      return Json();
    case Kind::False:
      return Json(false);
    case Kind::True:
      return Json(true);
    case Kind::Int:
      return Json(item.i);
    case Kind::Uint:
      return Json(item.u);
    case Kind::Float:
      return Json(item.d);
    case Kind::String:
      return Json(std::string(tree.StringOf(item)));
    case Kind::Array: {
      Json out = Json::array();
      out.get_ref<Json::array_t&>().reserve(item.p.b);
      for (uint32_t i = 0; i < item.p.b; ++i) out.push_back(Materialize(tree, item.p.a + i));
      return out;
    }
    case Kind::Object: {
      Json out = Json::object();
      for (uint32_t i = 0; i < item.p.b; ++i) {
        const uint32_t child = item.p.a + i;
        // emplace does not overwrite, so if a key came twice the first value would stay.
        out.emplace(std::string(tree.KeyText(tree.at(child).key)), Materialize(tree, child));
      }
      return out;
    }
  }
  return Json();
}

bool IsNumberKind(Kind k) {
  return k == Kind::Int || k == Kind::Uint || k == Kind::Float;
}

}  // namespace

bool Node::IsNull() const {
  if (tree_) return tree_->at(at_).kind == Kind::Null;
  // An absent node counts as null, which lets Set and Append start a document from an empty Node.
  return ptr_ == nullptr || ptr_->is_null();
}
bool Node::IsObject() const {
  if (tree_) return tree_->at(at_).kind == Kind::Object;
  return ptr_ && ptr_->is_object();
}
bool Node::IsArray() const {
  if (tree_) return tree_->at(at_).kind == Kind::Array;
  return ptr_ && ptr_->is_array();
}
bool Node::IsString() const {
  if (tree_) return tree_->at(at_).kind == Kind::String;
  return ptr_ && ptr_->is_string();
}
bool Node::IsNumber() const {
  if (tree_) return IsNumberKind(tree_->at(at_).kind);
  return ptr_ && ptr_->is_number();
}
bool Node::IsInteger() const {
  if (tree_) return tree_->at(at_).kind == Kind::Int || tree_->at(at_).kind == Kind::Uint;
  // True for signed and unsigned values alike, but not for a float with a whole value such as 1.0.
  return ptr_ && ptr_->is_number_integer();
}
bool Node::IsBool() const {
  if (tree_) return tree_->at(at_).kind == Kind::True || tree_->at(at_).kind == Kind::False;
  return ptr_ && ptr_->is_boolean();
}

size_t Node::TreeMemoryBytes() const {
  // The figure is for the whole tree, whichever item this node stands on, so adding it up over
  // nodes of one tree counts it repeatedly.
  return tree_ ? tree_->MemoryBytes() : 0;
}

// ptr_ is taken from doc_, so doc_ has to be declared before ptr_ in the class: members are
// initialised in declaration order.
Node::Node(Json value) : doc_(std::make_shared<Json>(std::move(value))), ptr_(doc_.get()) {}

Node Node::Object() {
  return Node(Json::object());
}
Node Node::Array() {
  return Node(Json::array());
}

size_t Node::Count() const {
  if (tree_) {
    const Tree::Item& item = tree_->at(at_);
    return item.kind == Kind::Object || item.kind == Kind::Array ? item.p.b : 0;
  }
  // The kind is tested first because size() of a Json scalar is 1, not 0.
  if (!ptr_ || !(ptr_->is_object() || ptr_->is_array())) return 0;
  return ptr_->size();
}

std::string Node::KeyAt(size_t index) const {
  if (tree_) {
    if (!IsObject() || index >= tree_->at(at_).p.b) return {};
    // With p.a = 10 and p.b = 3, index 2 is item 12, while index 3 has already been turned away
    // above.
    const uint32_t child = tree_->at(at_).p.a + static_cast<uint32_t>(index);
    return std::string(tree_->KeyText(tree_->at(child).key));
  }
  if (!IsObject() || index >= ptr_->size()) return {};
  // Stepping by index needs an object type with random-access iterators, such as the
  // insertion-ordered one; a std::map would not compile here. The IsObject test above matters too,
  // since get_ref throws on another type.
  return (ptr_->get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(index))
      ->first;
}

Node Node::ValueAt(size_t index) const {
  if (tree_) {
    if (!IsObject() || index >= tree_->at(at_).p.b) return {};
    return TreeChild(tree_->at(at_).p.a + static_cast<uint32_t>(index));
  }
  if (!IsObject() || index >= ptr_->size()) return {};
  return Child(
      &(ptr_->get_ref<const Json::object_t&>().begin() + static_cast<std::ptrdiff_t>(index))
           ->second);
}

bool Node::Has(std::string_view key) const {
  if (tree_) return !At(key).IsAbsent();
  return IsObject() && ptr_->contains(key);
}

Node Node::At(std::string_view key) const {
  if (tree_) {
    if (!IsObject()) return {};
    const uint32_t member = tree_->FindMember(at_, key);
    return member == Tree::kNoKey ? Node() : TreeChild(member);
  }
  if (!IsObject()) return {};
  auto it = ptr_->find(key);
  if (it == ptr_->end()) return {};
  return Child(&*it);
}

Node Node::operator[](size_t index) const {
  if (tree_) {
    if (!IsArray() || index >= tree_->at(at_).p.b) return {};
    return TreeChild(tree_->at(at_).p.a + static_cast<uint32_t>(index));
  }
  // Both tests are needed: the const operator[] of Json throws on a non-array and does not check
  // the index.
  if (!IsArray() || index >= ptr_->size()) return {};
  return Child(&(*ptr_)[index]);
}

std::string Node::Text() const {
  if (tree_) {
    const Tree::Item& item = tree_->at(at_);
    switch (item.kind) {
      case Kind::String:
        return std::string(tree_->StringOf(item));
      case Kind::True:
        return "true";
      case Kind::False:
        return "false";
      case Kind::Int:
        return std::to_string(item.i);
      case Kind::Uint:
        return std::to_string(item.u);
      case Kind::Float:
        return engine::FormatDefault(item.d);
      // Null, arrays and objects have no text of their own; Dump() is the way to serialise them.
      default:
        return {};
    }
  }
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

namespace {

int64_t Saturate(uint64_t u) {
  // Compared as unsigned, since a cast first would make large values negative: 9223372036854775808
  // becomes 9223372036854775807.
  return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
             ? std::numeric_limits<int64_t>::max()
             : static_cast<int64_t>(u);
}

int64_t DoubleToInt64(double d, int64_t fallback) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(d)) return fallback;
  // The literal is 2^63, which a double holds exactly, while the int64_t maximum is not
  // representable; hence >= rather than >. Infinities end up at the limits, and what passes is cut
  // towards zero: -2.9 gives -2.
  if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

}  // namespace

int64_t Node::AsInt64(int64_t fallback) const {
  if (tree_) {
    const Tree::Item& item = tree_->at(at_);
    switch (item.kind) {
      case Kind::Int:
        return item.i;
      case Kind::Uint:
        return Saturate(item.u);
      case Kind::Float:
        return DoubleToInt64(item.d, fallback);
      case Kind::True:
        return 1;
      case Kind::False:
        return 0;
      case Kind::String:
        return engine::ParseInt64(tree_->StringOf(item)).value_or(fallback);
      default:
        return fallback;
    }
  }
  if (!ptr_) return fallback;
  if (ptr_->is_number_integer()) {
    // is_number_integer() includes unsigned values, so these are split off and clamped before the
    // signed read, which would wrap them.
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
  if (tree_) {
    const Tree::Item& item = tree_->at(at_);
    if (item.kind == Kind::Null || item.kind == Kind::Array || item.kind == Kind::Object)
      return fallback;
    if (item.kind == Kind::String) {
      // Strings go to ParseInt and return here, so they do not pass through the clamping below.
      return engine::ParseInt(tree_->StringOf(item)).value_or(fallback);
    }
  } else if (!ptr_ || !(ptr_->is_number() || ptr_->is_boolean() || ptr_->is_string())) {
    return fallback;
  } else if (ptr_->is_string()) {
    return engine::ParseInt(ptr_->get_ref<const std::string&>()).value_or(fallback);
  }
  // Only numbers and booleans get this far, so the fallback can come back just for NaN. Others are
  // clamped: 3000000000 gives 2147483647.
  int64_t v = AsInt64(fallback);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

double Node::AsDouble(double fallback) const {
  if (tree_) {
    const Tree::Item& item = tree_->at(at_);
    switch (item.kind) {
      case Kind::Int:
        // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
        return static_cast<double>(item.i);
      case Kind::Uint:
        return static_cast<double>(item.u);
      case Kind::Float:
        return item.d;
      case Kind::True:
        return 1;
      case Kind::False:
        return 0;
      case Kind::String:
        return engine::ParseDouble(tree_->StringOf(item)).value_or(fallback);
      default:
        return fallback;
    }
  }
  if (!ptr_) return fallback;
  if (ptr_->is_number()) return ptr_->get<double>();
  if (ptr_->is_boolean()) return ptr_->get<bool>() ? 1 : 0;
  if (ptr_->is_string()) {
    return engine::ParseDouble(ptr_->get_ref<const std::string&>()).value_or(fallback);
  }
  return fallback;
}

bool Node::AsBool(bool fallback) const {
  if (tree_) {
    const Tree::Item& item = tree_->at(at_);
    switch (item.kind) {
      case Kind::True:
        return true;
      case Kind::False:
        return false;
      case Kind::Int:
        return item.i != 0;
      case Kind::Uint:
        return item.u != 0;
      case Kind::Float:
        // Any value but zero is true, so 0.5 is, and so is NaN, which compares unequal to 0.
        return item.d != 0;
      case Kind::String: {
        const std::string_view s = tree_->StringOf(item);
        // Just these four spellings count; "TRUE", "1" or an empty string give the fallback.
        if (s == "true" || s == "True") return true;
        if (s == "false" || s == "False") return false;
        return fallback;
      }
      default:
        return fallback;
    }
  }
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
  if (tree_) {
    // Value() reads the tree, so the Json copy has to exist before tree_ is released. A copy made
    // by an earlier read is used again.
    if (!ptr_) Value();
    tree_.reset();
  }
  // Only the sole owner of a whole document may change it in place.
  if (!doc_ || doc_.use_count() > 1 || ptr_ != doc_.get()) {
    // The copy is finished before the assignment lets go of the old document, which ptr_ may still
    // point into.
    doc_ = std::make_shared<Json>(ptr_ ? *ptr_ : Json());
    ptr_ = doc_.get();
  }
  return *doc_;
}

bool Node::Set(std::string_view key, Json value) {
  // Tested before Mutable(), so a refused call neither copies anything nor changes the node.
  if (!IsNull() && !IsObject()) return false;
  Json& self = Mutable();
  if (self.is_null()) self = Json::object();
  // Replaces the value if the key is already there.
  self[std::string(key)] = std::move(value);
  return true;
}

bool Node::Set(std::string_view key, const Node& value) {
  // The value is copied into the argument before this node changes, so a node can be set as a
  // member of itself.
  return Set(key, value.Value());
}

bool Node::Append(const Node& value) {
  if (!IsNull() && !IsArray()) return false;
  Json& self = Mutable();
  // A null or absent node becomes an array on its first Append.
  if (self.is_null()) self = Json::array();
  self.push_back(value.Value());
  return true;
}

std::string Node::Dump() const {
  // An indent of -1 gives a single line, and non-ASCII text is not escaped. With the replace
  // handler, invalid UTF-8 in a string comes out as U+FFFD; the default handler would throw.
  return Value().dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json& Node::Value() const {
  // Runs once per node: later calls find ptr_ set. tree_ stays, so the other readers go on using
  // the tree. Since doc_ holds the result, a reference returned here should not be kept across Set
  // or Append, which may replace the document.
  if (tree_ && !ptr_) {
    doc_ = std::make_shared<Json>(Materialize(*tree_, at_));
    ptr_ = doc_.get();
  }
  return ptr_ ? *ptr_ : NullValue();
}

}  // namespace json
