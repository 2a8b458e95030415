// Java strings and UTF-8 texts. Strings are read and made as UTF-16
// (GetStringChars, NewString), since the modified UTF-8 of the JNI's UTF
// calls writes characters outside the basic plane as two three-byte
// halves and NUL as two bytes; a null string is "".
#pragma once

#include <jni.h>

#include <string>

namespace quillon {

std::string javaString(JNIEnv* env, jstring text);
// Null when the JVM could not make it (its exception pending).
jstring javaStringOf(JNIEnv* env, const std::string& text);

}  // namespace quillon
