#pragma once
// Dialogs on the terminal: each dialog the boot shows (the start-up dialogs and the agreement
// panel) is printed with its title, content and both captions, then answered - from the
// terminal, or with a fixed answer so unattended runs never block - by pressing the button the
// user would press.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "apps/korvo-boot/BootOptions.h"
#include "startup/UpdateView.h"

namespace korvo::bootapp {

struct DialogView {
  std::string title;
  std::string content;
  std::string ok;
  std::string no;
};

// Several lines: a title rule, the content (each line indented), then "[1] <ok>  [2] <no>".
std::string RenderDialog(const DialogView& dialog);

// Where the answers come from.
using AnswerSource = std::function<Answer(const DialogView&)>;
AnswerSource FixedAnswer(Answer answer);
// Asks on `out` and reads a line from `in`: "1", "ok" or "y" for Ok, "2", "no" or "n" for No;
// asks again for anything else; end of input gives `onEof`.
AnswerSource TerminalAnswer(std::FILE* in, std::FILE* out, Answer onEof);

struct AnsweredDialog {
  DialogView dialog;
  Answer answer;
};

// Prints and answers every dialog that is shown now, the agreement panel of the boot screen
// `view` (null for none) included; returns them in the order answered.
std::vector<AnsweredDialog> AnswerShownDialogs(std::FILE* out, const AnswerSource& answers,
                                               UpdateView* view);

}  // namespace korvo::bootapp
