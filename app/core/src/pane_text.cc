#include "appcore/pane_text.h"

#include <optional>

#include "text/utf16.h"
#include "text/utf8.h"
#include "text/windows1252.h"

namespace appcore {
namespace {

// The length of `bytes` without a UTF-8 sequence cut off at its end (by a limit).
std::size_t WholeUtf8Length(std::string_view bytes) {
  // A sequence is at most four bytes: look back over up to three continuation bytes.
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    std::size_t length = 1;
    if ((byte & 0xE0) == 0xC0) length = 2;
    if ((byte & 0xF0) == 0xE0) length = 3;
    if ((byte & 0xF8) == 0xF0) length = 4;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

std::u16string Decode(std::string_view bytes, bool utf8) {
  if (!utf8) return text::Windows1252ToUtf16(bytes);
  return text::Utf8ToUtf16(bytes.substr(0, WholeUtf8Length(bytes)));
}

}  // namespace

bool LooksLikeUtf8(std::string_view bytes) {
  bytes = bytes.substr(0, WholeUtf8Length(bytes));
  while (!bytes.empty()) {
    // Plain ASCII needs no decoding.
    if (static_cast<unsigned char>(bytes.front()) < 0x80) {
      bytes.remove_prefix(1);
      continue;
    }
    const std::optional<text::Utf8Char> c = text::DecodeUtf8(bytes);
    if (!c) return false;
    bytes.remove_prefix(c->length);
  }
  return true;
}

std::u16string PaneText(std::string_view shown, std::size_t size, std::size_t limit, bool utf8) {
  if (size <= limit) return Decode(shown, utf8);
  // Cut at the end of a line, so that the last line shown is whole.
  shown = shown.substr(0, limit);
  const std::size_t line_end = shown.find_last_of("\r\n");
  if (line_end != std::string_view::npos && line_end > 0) shown = shown.substr(0, line_end + 1);
  std::u16string text = Decode(shown, utf8);
  text += text::Utf8ToUtf16(
      "\n[Die Datei ist zu groß, um sie ganz anzuzeigen: gezeigt werden die ersten " +
      std::to_string(shown.size()) + " von " + std::to_string(size) +
      " Bytes. Umgewandelt wird die ganze Datei.]");
  return text;
}

}  // namespace appcore
