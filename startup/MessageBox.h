#pragma once
// The modal two-button dialog of the start-up flow. Boxes are built from the built-in template
// "MessageBox" and pooled: a closed box is hidden and reused by the next Show.
//
//   auto box = korvo::MessageBox::Show("错误", "...", "确定", "取消");
//   box->onComplete += [](korvo::EventId id) { ... };   // runs once, for the next choice
//   co_await box;                                        // in a routine: until the box closes
//
// A choice runs the handlers once and detaches them first: one attached during the call, or to
// the pooled box afterwards, waits for the next choice (of the box's next dialog). The handlers
// of a dialog closed without a choice (Close, CloseAll) belong to that dialog: the box's next
// dialog drops them, so a "quit?" handler never fires for an unrelated dialog. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Delegate.h"
#include "platform/engine/Document.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Find.h"
#include "platform/ui/Text.h"

namespace korvo {

enum class EventId : int { Ok = 0, No = 1 };

class MessageBox : public std::enable_shared_from_this<MessageBox> {
 public:
  // The completion handlers of a box: add with +=, remove with -=, replace with =.
  class CompletionHandlers {
   public:
    using Handler = engine::Delegate<void(EventId)>;
    CompletionHandlers& operator+=(Handler h);
    CompletionHandlers& operator-=(const Handler& h);
    CompletionHandlers& operator=(Handler h);
    void Clear() {
      handlers_.clear();
      earlier_ = 0;
    }
    bool Empty() const { return handlers_.empty(); }
    size_t Count() const { return handlers_.size(); }

   private:
    friend class MessageBox;
    std::vector<Handler> handlers_;
    // The first earlier_ handlers belong to a dialog that closed without a choice.
    size_t earlier_ = 0;
  };

  // Shows a dialog and returns its box. Throws korvo::InvalidOperation when the template is
  // missing or lacks one of its six children.
  static std::shared_ptr<MessageBox> Show(const std::string& title, const std::string& content,
                                          const std::string& ok, const std::string& no);
  // Hides every shown box into the pool; no handler runs.
  static void CloseAll();
  // Destroys every box, pooled and shown; the lists stay usable. Routines waiting on a shown
  // box resume, since it is no longer visible.
  static void Dispose();

  // The shown boxes in show order, and the pooled ones in close order.
  static const std::vector<std::shared_ptr<MessageBox>>& showed() { return _showed(); }
  static const std::vector<std::shared_ptr<MessageBox>>& hidden() { return _hidden(); }

  CompletionHandlers onComplete;
  // Whether the last choice was Ok; false from each Show.
  bool isOk() const { return isOk_; }
  bool visible() const { return _visible; }

  // Hides the box into the pool without a choice: no handler runs, isOk stays.
  void Close();
  // A choice (the buttons call it). An id other than Ok or No throws
  // korvo::ArgumentOutOfRange and changes nothing.
  void HandleEvent(EventId id);

  // Routine waiting: done once the box is no longer visible.
  bool IsDone() const { return !_visible; }

  // The box's root object (null once disposed); for tests and tools.
  engine::SceneObject* sceneObject() const { return gameObject_.Get(); }

  // Use Show. (Public only for std::make_shared.)
  MessageBox() = default;
  MessageBox(const MessageBox&) = delete;
  MessageBox& operator=(const MessageBox&) = delete;

 private:
  // The template, loaded once; throws when the resource is missing or not a template.
  static const engine::Template& _prefab();
  static std::vector<std::shared_ptr<MessageBox>>& _showed();
  static std::vector<std::shared_ptr<MessageBox>>& _hidden();

  void Build(const std::string& title);
  void Init(const std::string& title, const std::string& content, const std::string& ok,
            const std::string& no);
  void Hide();
  void Destroy();
  void OnClickOk() { HandleEvent(EventId::Ok); }
  void OnClickNo() { HandleEvent(EventId::No); }
  bool alive() const { return static_cast<bool>(gameObject_); }

  // The component of type T on the instance's descendant at `path`; throws when missing.
  template <class T>
  T& GetComponent(const char* path) const;

  engine::Ref<engine::SceneObject> gameObject_;
  engine::Ref<ui::Text> _title, _content, _textOk, _textNo;
  bool _visible = false;
  bool isOk_ = false;
};

}  // namespace korvo
