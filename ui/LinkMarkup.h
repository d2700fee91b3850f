#pragma once
// The link mark-up of UI texts, <link=NAME>DISPLAY</link>, read in one left-to-right pass over
// UTF-16, and the count of what rich-text tags leave of a text. Both are linear in the text:
// long chat texts with thousands of links, or of unclosed "<link=", must not stall the frame.
//
// A link starts at "<link="; NAME is one or more units that are neither '>' nor white space and
// is followed by '>'; DISPLAY runs to the first "</link>" after that (it may hold line breaks
// and other mark-up). A start whose name is empty or ends otherwise than at '>' is no link and
// reading goes on one unit later; once no "</link>" follows, nothing later is a link either.
//
// A tag is '<', the fewest units up to the first '>', then '>', with no line end (line feed,
// vertical tab, form feed, carriage return, U+0085, U+2028, U+2029) inside; tags are taken
// leftmost first. White space is Unicode's White_Space property.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvo::linkmarkup {

bool IsSpace(char16_t c);
bool IsLineEnd(char16_t c);

struct Link {
  size_t start = 0;         // the '<' of "<link="
  size_t nameBegin = 0;     // NAME is [nameBegin, nameEnd)
  size_t nameEnd = 0;       // the '>'
  size_t displayBegin = 0;  // DISPLAY is [displayBegin, displayEnd)
  size_t displayEnd = 0;    // the "</link>"
  size_t end = 0;           // one past "</link>"
};

// The links of a text in order. The text must outlive the scanner.
class LinkScanner {
 public:
  explicit LinkScanner(std::u16string_view text) : text_(text) {}
  bool Next(Link& out);

 private:
  size_t NameStop(size_t from);
  size_t Close(size_t from);

  std::u16string_view text_;
  size_t pos_ = 0;
  bool done_ = false;
  // Last answers, valid for any later query inside their span: the queries only move forward.
  bool haveStop_ = false;
  size_t stopFrom_ = 0, stop_ = 0;
  bool haveClose_ = false;
  size_t closeFrom_ = 0, close_ = 0;
};

// Counts, for a text fed piece by piece, the units tag removal would leave and take from all
// that was fed so far (a '<' still waiting for its '>' counts as left).
class TagCounter {
 public:
  // `skipSpace`: white space is dropped before tags are looked for (and counted in neither).
  explicit TagCounter(bool skipSpace) : skipSpace_(skipSpace) {}
  void Feed(std::u16string_view piece);
  int32_t Left() const { return left_ + pending_; }
  int32_t Taken() const { return taken_; }

 private:
  bool skipSpace_;
  int32_t left_ = 0;
  int32_t taken_ = 0;
  int32_t pending_ = 0;  // units of an open '<' without its '>' yet
};

// What tag removal leaves of `text` once white space is dropped.
int32_t VisibleUnits(std::u16string_view text);

}  // namespace korvo::linkmarkup
