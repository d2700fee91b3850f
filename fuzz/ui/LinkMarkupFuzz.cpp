// Link mark-up over any UTF-16 text: every link found lies inside the text, in order, with the
// shape the scanner promises, and the tag counter never leaves more than it was fed.
// Input: the text's UTF-16 units, two bytes each (little-endian).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/LinkMarkup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const std::u16string_view view(text);
  korvo::linkmarkup::LinkScanner scanner(view);
  korvo::linkmarkup::Link link;
  size_t last = 0;
  bool first = true;
  while (scanner.Next(link)) {
    if (!first && link.start < last) std::abort();
    if (!(link.start + 6 == link.nameBegin && link.nameBegin < link.nameEnd &&
          link.nameEnd + 1 == link.displayBegin && link.displayBegin <= link.displayEnd &&
          link.displayEnd + 7 == link.end && link.end <= view.size())) {
      std::abort();
    }
    if (view.substr(link.start, 6) != u"<link=" || view[link.nameEnd] != u'>' ||
        view.substr(link.displayEnd, 7) != u"</link>") {
      std::abort();
    }
    last = link.end;
    first = false;
  }
  for (bool skipSpace : {false, true}) {
    korvo::linkmarkup::TagCounter counter(skipSpace);
    counter.Feed(view.substr(0, view.size() / 2));
    counter.Feed(view.substr(view.size() / 2));
    if (counter.Left() < 0 || static_cast<size_t>(counter.Left()) > view.size()) std::abort();
  }
  return 0;
}
