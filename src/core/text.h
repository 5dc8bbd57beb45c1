// ASCII letter-case-insensitive comparison of names: options, picture suffixes, archive member
// names. Bytes outside A-Z compare as they are, so names in any encoding compare byte for byte
// apart from ASCII letter case. And the ordinals of counts for messages.
#pragma once

#include <string>
#include <string_view>

namespace vh {

// <0, 0 or >0 like strcmp, with A-Z taken as a-z.
int compare_nocase(std::string_view a, std::string_view b);
bool equals_nocase(std::string_view a, std::string_view b);
bool ends_with_nocase(std::string_view text, std::string_view suffix);
// The text with A-Z turned into a-z: names that compare equal above give the same result.
std::string fold_case(std::string_view text);

// A count as an English ordinal, for messages: "1st", "2nd", "3rd", "11th", "25th".
std::string ordinal(int n);

}  // namespace vh
