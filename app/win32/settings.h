// The places the user chose, the source kind and the window's placement,
// remembered under HKEY_CURRENT_USER\Software\travoxa.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace win32ui {

class Settings {
 public:
  Settings();
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  std::optional<std::wstring> String(const wchar_t* name) const;
  void SetString(const wchar_t* name, const std::wstring& value);
  std::optional<std::vector<unsigned char>> Binary(const wchar_t* name) const;
  void SetBinary(const wchar_t* name, const void* data, DWORD size);

 private:
  HKEY key_ = nullptr;  // null when the key cannot be opened: nothing is remembered
};

}  // namespace win32ui
