#include "startup/MessageBox.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/Exceptions.h"
#include "platform/engine/Context.h"
#include "platform/engine/Resources.h"
#include "platform/ui/Registration.h"

namespace korvo {
namespace {

// The paths below are relative to the template's root object; if one does not resolve to the
// expected component, Build throws.
constexpr const char* kTemplate = "MessageBox";
constexpr const char* kTitle = "bg/Title";
constexpr const char* kContent = "bg/Content/Text";
constexpr const char* kTextOk = "bg/Buttons/Ok/Text";
constexpr const char* kTextNo = "bg/Buttons/No/Text";
constexpr const char* kButtonOk = "bg/Buttons/Ok";
constexpr const char* kButtonNo = "bg/Buttons/No";

using BoxList = std::vector<std::shared_ptr<MessageBox>>;

void Remove(BoxList& list, const MessageBox* box) {
  list.erase(std::remove_if(list.begin(), list.end(), [box](auto& b) { return b.get() == box; }),
             list.end());
}

bool Contains(const BoxList& list, const MessageBox* box) {
  return std::any_of(list.begin(), list.end(), [box](auto& b) { return b.get() == box; });
}

}  // namespace

// --- completion handlers ---

MessageBox::CompletionHandlers& MessageBox::CompletionHandlers::operator+=(Handler h) {
  // An empty handler is ignored, so HandleEvent can call each stored one untested.
  if (h) handlers_.push_back(std::move(h));
  return *this;
}

// Removes the most recently attached equal handler, if there is one. With A, B, A and earlier_ at
// 1, the first removal takes the last A and leaves the count alone; the second takes the A at
// index 0 and lowers the count to 0, so it still covers exactly the old handlers.
MessageBox::CompletionHandlers& MessageBox::CompletionHandlers::operator-=(const Handler& h) {
  for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
    if (*it == h) {
      // Turns the reverse iterator into the forward iterator of the same element, which erase
      // needs.
      auto at = std::next(it).base();
      if (static_cast<size_t>(at - handlers_.begin()) < earlier_) --earlier_;
      handlers_.erase(at);
      break;
    }
  }
  return *this;
}

// Replaces all handlers with this one; assigning an empty handler just clears them.
MessageBox::CompletionHandlers& MessageBox::CompletionHandlers::operator=(Handler h) {
  Clear();
  return *this += std::move(h);
}

// --- class-wide state ---

namespace {

// The template and the boxes of one engine context. Its scene objects are gone with the
// context's world before the slot goes, so dropping the lists is all that is left.
struct MessageBoxSlot {
  std::optional<engine::Template> prefab;
  BoxList showed;
  BoxList hidden;
};

MessageBoxSlot& Boxes() {
  return engine::Context::Current().Slot<MessageBoxSlot>();
}

}  // namespace

const engine::Template& MessageBox::_prefab() {
  std::optional<engine::Template>& prefab = Boxes().prefab;
  if (!prefab) {
    auto text = engine::Resources::ReadText(kTemplate);
    if (!text)
      throw InvalidOperation("MessageBox: the built-in template \"MessageBox\" is missing");
    auto parsed = engine::Template::Parse(*text, kTemplate);
    if (!parsed)
      throw InvalidOperation("MessageBox: the built-in template is unreadable: " + parsed.error());
    prefab = std::move(parsed).value();
  }
  return *prefab;
}

BoxList& MessageBox::_showed() {
  return Boxes().showed;
}

BoxList& MessageBox::_hidden() {
  return Boxes().hidden;
}

// --- class operations ---

std::shared_ptr<MessageBox> MessageBox::Show(const std::string& title, const std::string& content,
                                             const std::string& ok, const std::string& no) {
  BoxList& hidden = _hidden();
  // A pooled box whose object went away with its scene cannot be shown again.
  hidden.erase(std::remove_if(hidden.begin(), hidden.end(), [](auto& b) { return !b->alive(); }),
               hidden.end());
  // The box that has been hidden longest is reused first.
  if (!hidden.empty()) {
    std::shared_ptr<MessageBox> box = hidden.front();
    hidden.erase(hidden.begin());
    box->Init(title, content, ok, no);
    box->gameObject_->SetActive(true);
    return box;
  }
  auto box = std::make_shared<MessageBox>();
  // Building happens after make_shared, not in a constructor, because weak_from_this gives a
  // usable pointer only once a shared_ptr owns the box.
  box->Build(title);
  box->Init(title, content, ok, no);
  return box;
}

void MessageBox::CloseAll() {
  // Takes the list over before hiding anything. The clear that follows is needed because a
  // moved-from vector has no guaranteed content.
  BoxList shown = std::move(_showed());
  _showed().clear();
  for (auto& box : shown) {
    box->Hide();
    box->onComplete.earlier_ = box->onComplete.handlers_.size();
    if (!Contains(_hidden(), box.get())) _hidden().push_back(box);
  }
}

// Destroys shown and hidden boxes alike without running handlers. The local list keeps them alive
// until each is torn down; a caller still holding one is left with a box that has no object.
void MessageBox::Dispose() {
  BoxList boxes = std::move(_hidden());
  _hidden().clear();
  for (auto& box : _showed()) boxes.push_back(box);
  _showed().clear();
  for (auto& box : boxes) box->Destroy();
}

// --- box operations ---

template <class T>
T& MessageBox::GetComponent(const char* path) const {
  T* c = ui::Find<T>(*gameObject_, path);
  if (!c)
    throw InvalidOperation(std::string("MessageBox: the template has no ") +
                           (std::is_same_v<T, ui::Button> ? "button" : "text") + " at \"" + path +
                           "\"");
  return *c;
}

void MessageBox::Build(const std::string& title) {
  ui::RegisterTypes();
  const engine::Template& prefab = _prefab();
  engine::SceneObject* object = engine::Instantiate(prefab);
  if (!object) throw InvalidOperation("MessageBox: the template could not be instantiated");
  object->SetName(title);
  gameObject_ = engine::Ref<engine::SceneObject>(object);
  try {
    _title = engine::Ref<ui::Text>(GetComponent<ui::Text>(kTitle));
    _content = engine::Ref<ui::Text>(GetComponent<ui::Text>(kContent));
    _textOk = engine::Ref<ui::Text>(GetComponent<ui::Text>(kTextOk));
    _textNo = engine::Ref<ui::Text>(GetComponent<ui::Text>(kTextNo));
    ui::Button& okButton = GetComponent<ui::Button>(kButtonOk);
    ui::Button& noButton = GetComponent<ui::Button>(kButtonNo);
    // The buttons live in the box's object; the box itself may be dropped first (Dispose
    // while a routine still holds it), so they reach it through a weak pointer.
    std::weak_ptr<MessageBox> self = weak_from_this();
    okButton.onClick += [self] {
      if (auto box = self.lock()) box->OnClickOk();
    };
    noButton.onClick += [self] {
      if (auto box = self.lock()) box->OnClickNo();
    };
  } catch (...) {
    // A half-wired object must not stay in the scene. The box is in neither list yet, since Init
    // adds it, so nothing else needs undoing.
    engine::DestroyImmediate(*object);
    gameObject_.Reset();
    throw;
  }
}

void MessageBox::Init(const std::string& title, const std::string& content, const std::string& ok,
                      const std::string& no) {
  _title->SetText(title);
  _content->SetText(content);
  _textOk->SetText(ok);
  _textNo->SetText(no);
  // Handlers of the earlier dialog (closed without a choice) go; those attached to the pooled
  // box since then are for this dialog.
  onComplete.handlers_.erase(
      onComplete.handlers_.begin(),
      onComplete.handlers_.begin() + static_cast<std::ptrdiff_t>(onComplete.earlier_));
  // With two handlers present at closing and one attached while pooled, the erase drops the first
  // two and keeps the third. Zero then marks what is left as current.
  onComplete.earlier_ = 0;
  _showed().push_back(shared_from_this());
  _visible = true;
  isOk_ = false;
}

void MessageBox::Hide() {
  if (engine::SceneObject* o = gameObject_.Get()) o->SetActive(false);
  _visible = false;
}

// Hides the box and moves it to the pool without calling handlers. A second call finds it not
// visible, so it is never pooled twice.
void MessageBox::Close() {
  if (!_visible || !Contains(_showed(), this)) {
    Hide();
    return;  // already pooled (or disposed): the lists stay as they are
  }
  std::shared_ptr<MessageBox> self = shared_from_this();
  Hide();
  onComplete.earlier_ = onComplete.handlers_.size();
  _hidden().push_back(self);
  Remove(_showed(), this);
}

// Closes the box before running handlers, so a handler that calls Show can already get this same
// box back. Handlers should therefore rely on the id they receive, as such a reuse resets isOk_.
void MessageBox::HandleEvent(EventId id) {
  int raw = static_cast<int>(id);
  if (raw < 0 || raw > 1)
    throw ArgumentOutOfRange("MessageBox.HandleEvent: argument \"id\" out of range: " +
                             std::to_string(raw));
  std::shared_ptr<MessageBox> self = shared_from_this();  // a handler may Dispose
  Close();
  isOk_ = id == EventId::Ok;
  // Detached first: a handler attached while these run is kept for the next choice.
  std::vector<CompletionHandlers::Handler> handlers = std::move(onComplete.handlers_);
  onComplete.Clear();
  for (auto& h : handlers) h(id);
}

// Leaves the lists to the caller; Dispose empties them first. The object is tested because it may
// already have gone with its scene.
void MessageBox::Destroy() {
  _title.Reset();
  _content.Reset();
  _textOk.Reset();
  _textNo.Reset();
  if (engine::SceneObject* o = gameObject_.Get()) engine::DestroyImmediate(*o);
  gameObject_.Reset();
  _visible = false;
}

}  // namespace korvo
