/*
 * Maintains the tree of scene objects and derives world values from local ones. Only the local
 * position, rotation and scale are stored; world values are recomputed by walking up parent_, so
 * their cost grows with depth. Reparenting moves the owning pointer between a parent's children_
 * and a scene's roots_, and sibling order is the order within those vectors. A change bumps
 * version_ on this transform alone: descendants that move along with it keep their number.
 */
#include "platform/engine/Transform.h"

#include <algorithm>

#include "platform/engine/Console.h"
#include "platform/engine/Lifecycle.h"
#include "platform/engine/Scene.h"

namespace engine {

Transform::~Transform() {
  // Children go in reverse order, like components.
  while (!children_.empty()) children_.pop_back();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // IsChildOf counts the transform itself, so this covers both cases. A cycle would make an object
  // own itself, and every walk up parent_ would run forever.
  if (parent && parent->IsChildOf(*this)) {
    Console::Error("SetParent refused: \"" + name() +
                   "\" cannot become a child of itself or of its descendant");
    return;
  }
  SceneObject& self = Object();
  Scene* targetScene = parent ? parent->Object().scene() : self.scene();
  if (!parent && !targetScene) {
    Console::Error("SetParent refused: \"" + name() + "\" has no scene to become a root of");
    return;
  }
  // World values must be read before the move, while parent_ still leads through the old
  // ancestors.
  Vector3 worldPos = position();
  Quaternion worldRot = rotation();
  Vector3 worldScale = lossyScale();
  std::unique_ptr<SceneObject> owned = detail::Lifecycle::Detach(self);
  if (!owned) return;
  if (parent) {
    parent_ = parent;
    parent->children_.push_back(std::move(owned));
  } else {
    parent_ = nullptr;
    targetScene->roots_.push_back(std::move(owned));
  }
  detail::Lifecycle::SetSceneRecursive(self, targetScene);
  if (worldPositionStays) {
    if (parent_) {
      // Solves world = parent * local for the local value. For scale this is a division per axis:
      // world 6 under parent 2 gives local 3, and a parent scale of 0 gives 0 instead of infinity.
      Quaternion pr = parent_->rotation();
      localRotation_ = Quaternion::Inverse(pr) * worldRot;
      localPosition_ = parent_->InverseTransformPoint(worldPos);
      Vector3 ps = parent_->lossyScale();
      auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
      localScale_ = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    } else {
      localRotation_ = worldRot;
      localPosition_ = worldPos;
      localScale_ = worldScale;
    }
  }
  version_++;
  // Comes last because activity depends on the ancestors, which are final only now.
  detail::Lifecycle::RefreshActivation(self);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return &children_[static_cast<size_t>(index)]->GetTransform();
}

namespace {
// The vector that owns this object, or null for a root that belongs to no scene.
std::vector<std::unique_ptr<SceneObject>>* Siblings(Transform& t) {
  if (Transform* p = t.parent()) return &detail::Lifecycle::ChildrenOf(*p);
  Scene* s = t.Object().scene();
  return s ? &detail::Lifecycle::RootsOf(*s) : nullptr;
}
}  // namespace

int Transform::GetSiblingIndex() const {
  auto* sib = Siblings(const_cast<Transform&>(*this));
  if (!sib) return 0;
  for (size_t i = 0; i < sib->size(); ++i)
    if ((*sib)[i].get() == &Object()) return static_cast<int>(i);
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  auto* sib = Siblings(*this);
  if (!sib || sib->empty()) return;
  int from = GetSiblingIndex();
  int to = std::clamp(index, 0, static_cast<int>(sib->size()) - 1);
  if (from == to) return;
  // The move leaves a null slot that the erase removes. The target counts positions after removal:
  // in A B C D, moving A to 2 leaves B C D, then gives B C A D.
  auto moving = std::move((*sib)[static_cast<size_t>(from)]);
  sib->erase(sib->begin() + from);
  sib->insert(sib->begin() + to, std::move(moving));
  version_++;
}

void Transform::SetAsLastSibling() {
  // Relies on the clamp to the last index.
  SetSiblingIndex(1 << 30);
}

// Empty parts are skipped, so "/a//b" equals "a/b", and an empty path finds nothing. Among
// children of the same name the first is taken, without going back to try the others.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (auto& ch : cur->children_)
      if (ch->name() == part) {
        next = &ch->GetTransform();
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return cur == this ? nullptr : const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &ancestor) return true;
  return false;
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

void Transform::DetachChildren() {
  // Collected first because each SetParent call removes an entry from children_.
  std::vector<Transform*> kids;
  for (auto& ch : children_) kids.push_back(&ch->GetTransform());
  for (Transform* k : kids) k->SetParent(nullptr, true);
}

void Transform::SetLocalPosition(Vector3 p) {
  localPosition_ = p;
  version_++;
}
void Transform::SetLocalRotation(Quaternion q) {
  localRotation_ = q;
  version_++;
}
void Transform::SetLocalScale(Vector3 s) {
  localScale_ = s;
  version_++;
}

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

// Needs a parent; position() checks that before calling.
Vector3 Transform::ParentedPosition() const {
  return parent_->localToWorldMatrix().MultiplyPoint3x4(localPosition_);
}

void Transform::SetPosition(Vector3 p) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
  version_++;
}

Quaternion Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quaternion q) {
  localRotation_ = parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q;
  version_++;
}

// Multiplies per axis and ignores rotation, so it is approximate under a rotated, unevenly scaled
// hierarchy.
Vector3 Transform::lossyScale() const {
  if (!parent_) return localScale_;
  return Vector3::Scale(parent_->lossyScale(), localScale_);
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  SetPosition(p);
  SetRotation(q);
}

}  // namespace engine
