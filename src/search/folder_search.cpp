#include "search/folder_search.h"

#include "packet/qwk_header.h"
#include "view/layout.h"

namespace tazlon {

std::string_view SearchableMessage(std::string_view message) {
  for (std::size_t at = message.find('[', kQwkBlockSize); at != std::string_view::npos;
       at = message.find('[', at + 1)) {
    if (SoundMarkerAt(message, at) != SoundPart::None) return message.substr(0, at);
  }
  return message;
}

long FindInStoredMessage(const SearchPattern& pattern, std::string_view message) {
  return pattern.FindIn(SearchableMessage(message));
}

long FindInStoredMessage(const SearchPattern& pattern, std::string_view message, bool utf8,
                         int& length) {
  length = pattern.length();
  if (!utf8) return FindInStoredMessage(pattern, message);
  return pattern.FindInUtf8(SearchableMessage(message), length);
}

}  // namespace tazlon
