/*
 * Lower-cases with ICU by the rules of the user's locale, so that letter search in a Combo
 * compares an item and a typed letter in the same form.
 */
#include "kestrel/src/families/combo/choice_letters.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "kestrel/src/config/config_flags.h"

namespace kestrel {

namespace {

icu::Locale userIcuLocale() {
  const LocaleTag tag = userLocale();
  return icu::Locale(tag.language.c_str(), tag.country ? tag.country->c_str() : nullptr, nullptr, nullptr);
}

}  // namespace

std::u16string lowerInUserLocale(const std::u16string& text) {
  icu::UnicodeString s(reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
  s.toLower(userIcuLocale());
  // The length is read from the result, because lower-casing can change it: outside Turkic locales
  // "İ" becomes two units.
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<std::size_t>(s.length()));
}

bool startsWithInUserLocale(const std::u16string& item, const std::u16string& lowerPrefix) {
  return lowerInUserLocale(item).starts_with(lowerPrefix);
}

}  // namespace kestrel
