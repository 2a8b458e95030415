// Java strings as UTF-8 texts. They are read as UTF-16 (GetStringChars),
// since the modified UTF-8 of GetStringUTFChars writes characters outside
// the basic plane as two three-byte halves; a null string is "".
#pragma once

#include <jni.h>

#include <string>

namespace quillon {

std::string javaString(JNIEnv* env, jstring text);
// UTF-16 code units as UTF-8; a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(const char16_t* units, std::size_t count);

}  // namespace quillon
