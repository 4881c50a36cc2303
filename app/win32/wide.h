// UTF-16 at the Win32 calls, UTF-8 inside travoxa (text/ converts).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "text/utf16.h"

namespace win32ui {

inline std::wstring Wide(std::string_view utf8) {
  const std::u16string units = text::Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

inline std::string Utf8(std::wstring_view wide) {
  return text::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

inline std::wstring Wide(std::u16string_view units) {
  return std::wstring(units.begin(), units.end());
}

}  // namespace win32ui
