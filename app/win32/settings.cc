/*
 * Keeps named string and binary values under one per-user registry key, which is opened or created
 * when a Settings is made and closed when it is destroyed. Each reader and writer does nothing
 * when that key could not be opened: readers give nullopt, writers drop the value, and the program
 * runs on without remembering anything. Readers first ask for the value's size and type, refuse a
 * wrong type, then read into a buffer of that size.
 */
#include "settings.h"

namespace win32ui {

Settings::Settings() {
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\travoxa", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                      nullptr, &key_, nullptr) != ERROR_SUCCESS) {
    key_ = nullptr;
  }
}

Settings::~Settings() {
  if (key_ != nullptr) RegCloseKey(key_);
}

std::optional<std::wstring> Settings::String(const wchar_t* name) const {
  if (key_ == nullptr) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  // One extra unit leaves room for a terminator when the stored string has none; a 10-byte value
  // gives a buffer of 6 units.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The second query reports the bytes it actually read; trailing nulls, whether stored or left
  // from the spare unit, are trimmed afterwards.
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

void Settings::SetString(const wchar_t* name, const std::wstring& value) {
  if (key_ == nullptr) return;
  // The size counts the terminating null, as REG_SZ values carry it.
  RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

std::optional<std::vector<unsigned char>> Settings::Binary(const wchar_t* name) const {
  if (key_ == nullptr) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_BINARY) {
    return std::nullopt;
  }
  std::vector<unsigned char> value(size);
  if (RegQueryValueExW(key_, name, nullptr, &type, value.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  value.resize(size);
  return value;
}

void Settings::SetBinary(const wchar_t* name, const void* data, DWORD size) {
  if (key_ == nullptr) return;
  RegSetValueExW(key_, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

}  // namespace win32ui
