#include "bridge/java_strings.h"

#include <memory>
#include <string_view>

#include "toolkit/foundation/utf.h"

namespace quillon {

std::string javaString(JNIEnv* env, jstring text) {
  if (text == nullptr) return {};
  const jsize length = env->GetStringLength(text);
  const jchar* chars = env->GetStringChars(text, nullptr);
  if (chars == nullptr) return {};
  // Given back before the export goes on, whatever happens in between.
  const auto release = [env, text](const jchar* c) { env->ReleaseStringChars(text, c); };
  const std::unique_ptr<const jchar, decltype(release)> held(chars, release);
  return tk::utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(chars), static_cast<std::size_t>(length)));
}

jstring javaStringOf(JNIEnv* env, const std::string& text) {
  const std::u16string units = tk::utf8ToUtf16(text);
  return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

}  // namespace quillon
