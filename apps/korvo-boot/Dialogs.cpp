#include "apps/korvo-boot/Dialogs.h"

#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Find.h"
#include "platform/ui/Text.h"
#include "startup/MessageBox.h"

namespace korvo::bootapp {

namespace {

std::string TextAt(const engine::SceneObject& root, const char* path) {
  ui::Text* t = ui::Find<ui::Text>(root, path);
  return t ? t->text() : std::string();
}

void Press(const engine::SceneObject& root, const char* path) {
  if (ui::Button* b = ui::Find<ui::Button>(root, path)) b->Press();
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

}  // namespace

std::string RenderDialog(const DialogView& d) {
  std::string out = "+-- " + d.title + " --\n";
  size_t start = 0;
  while (start <= d.content.size()) {
    size_t end = d.content.find('\n', start);
    if (end == std::string::npos) end = d.content.size();
    out += "| " + d.content.substr(start, end - start) + "\n";
    start = end + 1;
  }
  out += "+-- [1] " + d.ok + "  [2] " + d.no + "\n";
  return out;
}

AnswerSource FixedAnswer(Answer answer) {
  return [answer](const DialogView&) { return answer; };
}

AnswerSource TerminalAnswer(std::FILE* in, std::FILE* out, Answer onEof) {
  return [in, out, onEof](const DialogView& d) {
    for (;;) {
      std::fprintf(out, "choose 1 (%s) or 2 (%s): ", d.ok.c_str(), d.no.c_str());
      std::fflush(out);
      char buf[256];
      if (!std::fgets(buf, sizeof buf, in)) {
        std::fputc('\n', out);
        return onEof;
      }
      std::string a = Trim(buf);
      if (a == "1" || a == "ok" || a == "y" || a == "yes") return Answer::Ok;
      if (a == "2" || a == "no" || a == "n") return Answer::No;
    }
  };
}

std::vector<AnsweredDialog> AnswerShownDialogs(std::FILE* out, const AnswerSource& answers,
                                               UpdateView* view) {
  std::vector<AnsweredDialog> done;
  auto ask = [&](DialogView view) {
    std::fputs(RenderDialog(view).c_str(), out);
    Answer a = answers(view);
    std::fprintf(out, "> %s\n", a == Answer::Ok ? view.ok.c_str() : view.no.c_str());
    std::fflush(out);
    done.push_back({std::move(view), a});
    return a;
  };

  // A box answered here may show the next one from its handler; that one is answered at the
  // next call, after the boot screen has been printed again.
  std::vector<std::shared_ptr<MessageBox>> boxes = MessageBox::showed();
  for (const auto& box : boxes) {
    engine::SceneObject* root = box->sceneObject();
    if (!box->visible() || !root) continue;
    DialogView view{TextAt(*root, "bg/Title"), TextAt(*root, "bg/Content/Text"),
                    TextAt(*root, "bg/Buttons/Ok/Text"), TextAt(*root, "bg/Buttons/No/Text")};
    Answer a = ask(std::move(view));
    // The press reaches the box's handlers unless its button ignores it (not interactable, say);
    // then the choice is handed to the box directly, as the button would.
    auto taken = std::make_shared<bool>(false);
    box->onComplete += [taken](EventId) { *taken = true; };
    Press(*root, a == Answer::Ok ? "bg/Buttons/Ok" : "bg/Buttons/No");
    if (!*taken) box->HandleEvent(a == Answer::Ok ? EventId::Ok : EventId::No);
  }

  if (view && view->_UserAgree && view->_UserAgree->activeInHierarchy()) {
    const engine::SceneObject& panel = *view->_UserAgree;
    DialogView d{TextAt(panel, "bg/Title"), TextAt(panel, "bg/Content"),
                 TextAt(panel, "bg/BtnAgree/Text"), TextAt(panel, "bg/BtnRefuse/Text")};
    Answer a = ask(std::move(d));
    Press(panel, a == Answer::Ok ? "bg/BtnAgree" : "bg/BtnRefuse");
    // Both answers hide the panel; one still shown had no listener on its buttons.
    if (view->_UserAgree && view->_UserAgree->activeInHierarchy())
      view->OnClickUserAgree(a == Answer::Ok);
  }
  return done;
}

}  // namespace korvo::bootapp
