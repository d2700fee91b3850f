/*
 * Finds links with a forward scanner and counts tag units with a small state machine.
 * LinkScanner::Next looks for an opening, then asks NameStop and Close, which remember their last
 * answer so that failed starts don't cause rescans. TagCounter keeps its state between Feed calls,
 * and VisibleUnits runs it once over a whole text.
 */
#include "ui/LinkMarkup.h"

#include <unicode/uchar.h>

namespace korvo::linkmarkup {

namespace {
constexpr std::u16string_view kOpen = u"<link=";
constexpr std::u16string_view kClose = u"</link>";
}  // namespace

bool IsSpace(char16_t c) {
  return u_isUWhiteSpace(c);
}

bool IsLineEnd(char16_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

size_t LinkScanner::NameStop(size_t from) {
  if (haveStop_ && from >= stopFrom_ && from <= stop_) return stop_;
  haveStop_ = true;
  stopFrom_ = stop_ = from;
  while (stop_ < text_.size() && text_[stop_] != u'>' && !IsSpace(text_[stop_])) ++stop_;
  return stop_;
}

size_t LinkScanner::Close(size_t from) {
  if (haveClose_ && from >= closeFrom_ && from <= close_) return close_;
  haveClose_ = true;
  closeFrom_ = from;
  // A failed search is remembered too: npos is at or past any later position, so the text isn't
  // searched again.
  close_ = text_.find(kClose, from);
  return close_;
}

bool LinkScanner::Next(Link& out) {
  while (!done_) {
    const size_t start = text_.find(kOpen, pos_);
    if (start == std::u16string_view::npos) break;
    const size_t nameBegin = start + kOpen.size();
    const size_t nameEnd = NameStop(nameBegin);
    if (nameEnd == nameBegin || nameEnd == text_.size() || text_[nameEnd] != u'>') {
      pos_ = start + 1;
      continue;
    }
    const size_t close = Close(nameEnd + 1);
    if (close == std::u16string_view::npos) break;  // no later start finds one either
    // For "<link=a>b</link>" this gives 0, 6, 7, 8, 9, 16.
    out = {start, nameBegin, nameEnd, nameEnd + 1, close, close + kClose.size()};
    pos_ = out.end;
    return true;
  }
  done_ = true;
  return false;
}

void TagCounter::Feed(std::u16string_view piece) {
  for (const char16_t c : piece) {
    // Line ends are white space, so with skipSpace_ they vanish here and cannot break a tag.
    if (skipSpace_ && IsSpace(c)) continue;
    if (pending_ == 0) {
      if (c == u'<')
        pending_ = 1;
      else
        ++left_;
    } else if (c == u'>') {
      // In "<b>" two units are pending at the '>', so three are taken.
      taken_ += pending_ + 1;
      pending_ = 0;
    } else if (IsLineEnd(c)) {
      // No tag starts at the open '<', nor at any '<' after it: none has a '>' before this.
      left_ += pending_ + 1;
      pending_ = 0;
    } else {
      ++pending_;
    }
  }
}

int32_t VisibleUnits(std::u16string_view text) {
  TagCounter counter(true);
  counter.Feed(text);
  return counter.Left();
}

}  // namespace korvo::linkmarkup
