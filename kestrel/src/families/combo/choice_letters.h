// Letters that pick a choice: a typed letter finds an item when both,
// lower-cased in the user's locale, agree (so a Turkish "I" finds "ı").
#pragma once

#include <string>

namespace kestrel {

std::u16string lowerInUserLocale(const std::u16string& text);
// Whether the item, lower-cased, starts with the lower-cased prefix.
bool startsWithInUserLocale(const std::u16string& item, const std::u16string& lowerPrefix);

}  // namespace kestrel
