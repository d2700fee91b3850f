#pragma once
// Position, rotation and scale of a scene object, and its place in the object hierarchy.
// Every scene object has exactly one Transform, its first component; it owns the child objects.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {

class Transform : public Component {
 public:
  Transform() = default;
  ~Transform() override;

  // Hierarchy.
  Transform* parent() const { return parent_; }
  // Re-parents this object (nullptr: root of its scene). With worldPositionStays the world
  // position, rotation and (approximately) scale are kept; otherwise the local values are.
  // Refused with an error line when `parent` is this transform or one of its descendants.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;  // nullptr when out of range
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);  // clamped
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Descendant by "a/b/c" (each part names a direct child of the previous); nullptr if none.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform& ancestor) const;  // true for itself too
  Transform& root();
  void DetachChildren();

  // Local values (relative to the parent).
  Vector3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 p);
  Quaternion localRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion q);
  Vector3 localScale() const { return localScale_; }
  void SetLocalScale(Vector3 s);
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 deg) { SetLocalRotation(Quaternion::Euler(deg)); }

  // World values.
  // A root's position is its local one, read here without a call: per-frame loops over many
  // objects (overhead titles) ask for it.
  Vector3 position() const { return parent_ ? ParentedPosition() : localPosition_; }
  void SetPosition(Vector3 p);
  Quaternion rotation() const;
  void SetRotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 deg) { SetRotation(Quaternion::Euler(deg)); }
  Vector3 lossyScale() const;
  void SetPositionAndRotation(Vector3 p, Quaternion q);

  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vector3 InverseTransformPoint(Vector3 p) const {
    return worldToLocalMatrix().MultiplyPoint3x4(p);
  }
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  void Translate(Vector3 delta) { SetLocalPosition(localPosition_ + delta); }

  // Bumped on every change of this transform's local values or its parent; render and HUD
  // code compare it to notice movement.
  uint64_t version() const { return version_; }

 private:
  friend class SceneObject;
  friend struct detail::Lifecycle;

  Vector3 ParentedPosition() const;

  Transform* parent_ = nullptr;
  std::vector<std::unique_ptr<SceneObject>> children_;
  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();
  uint64_t version_ = 0;
};

}  // namespace engine
