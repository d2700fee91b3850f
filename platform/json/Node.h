#pragma once
// A JSON value with cheap copies: copies share one immutable document until one of them is
// changed, which then detaches it (copy on write), so a Node behaves as a value. Members keep
// their document order. A missing member or element is an "absent" node that equals null.
//
// A node reads either a document of the JSON library (Parse, the constructors) or a compact
// Tree (ParseTree); both behave the same. Changing a Tree node, or asking it for Value(), copies
// the part it covers into a library document first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace json {

class Tree;
using Json = nlohmann::ordered_json;

class Node {
 public:
  Node() = default;        // absent
  Node(std::nullptr_t) {}  // absent; lets callers write `nullptr` for "no node"
  explicit Node(Json value);

  static Node Object();
  static Node Array();

  // Absent: not in the document at all. IsNull holds for absent nodes and JSON null alike.
  bool IsAbsent() const { return ptr_ == nullptr && !tree_; }
  bool IsNull() const;
  explicit operator bool() const { return !IsNull(); }
  bool IsObject() const;
  bool IsArray() const;
  bool IsString() const;
  bool IsNumber() const;
  bool IsInteger() const;
  bool IsBool() const;

  // Members of an object or elements of an array; 0 for anything else.
  size_t Count() const;
  // The i-th member's key / value of an object, in document order; "" / absent when out of range.
  std::string KeyAt(size_t index) const;
  Node ValueAt(size_t index) const;
  bool Has(std::string_view key) const;
  Node At(std::string_view key) const;
  Node operator[](std::string_view key) const { return At(key); }
  Node operator[](const char* key) const { return At(key); }
  // Array element; absent when out of range or not an array.
  Node operator[](size_t index) const;

  // A scalar's text: a string as it stands, a number as its default text, "true"/"false";
  // null, absent, objects and arrays give "".
  std::string Text() const;
  // Typed reads with a fallback for absent or unsuitable nodes. Numbers in strings are read too.
  int32_t AsInt(int32_t fallback = 0) const;
  int64_t AsInt64(int64_t fallback = 0) const;
  double AsDouble(double fallback = 0) const;
  float AsFloat(float fallback = 0) const { return static_cast<float>(AsDouble(fallback)); }
  bool AsBool(bool fallback = false) const;

  // Changes detach this node from every copy. Set turns a null or absent node into an object,
  // Append into an array; on other kinds they do nothing and return false.
  bool Set(std::string_view key, const Node& value);
  bool Set(std::string_view key, Json value);
  bool Append(const Node& value);

  // Compact text as the JSON library writes it; invalid UTF-8 is replaced, never thrown on.
  // An absent node gives "null".
  std::string Dump() const;
  // The underlying value (a null value for an absent node). For a Tree node this is a copy
  // made on first use and kept by this node.
  const Json& Value() const;

  // Bytes of the compact Tree behind this node (0 for library documents), for measurements.
  size_t TreeMemoryBytes() const;

  friend bool operator==(const Node& a, const Node& b) { return a.Value() == b.Value(); }
  friend bool operator==(const Node& a, std::nullptr_t) { return a.IsNull(); }

 private:
  friend class TreeParser;
  Node(std::shared_ptr<Json> doc, const Json* ptr) : doc_(std::move(doc)), ptr_(ptr) {}
  Node(std::shared_ptr<const Tree> tree, uint32_t index) : tree_(std::move(tree)), at_(index) {}
  Node Child(const Json* ptr) const { return Node(doc_, ptr); }
  Node TreeChild(uint32_t index) const { return Node(tree_, index); }
  Json& Mutable();

  mutable std::shared_ptr<Json> doc_;  // shared document, never changed while shared
  mutable const Json* ptr_ = nullptr;  // this node's value inside doc_
  // A Tree node: the tree and the item's index. Value() keeps its copy in doc_ / ptr_.
  std::shared_ptr<const Tree> tree_;
  uint32_t at_ = 0;
};

}  // namespace json
