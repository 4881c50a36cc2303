/*
 * Reads a command's password options and turns them into the password. Take consumes one option
 * per call and moves the caller's index past a separate value. Resolve, called after parsing, uses
 * the file first, then the option, then the environment.
 */
#include "password.h"

#include <cstdlib>

#include "convert/source.h"
#include "terminal.h"

namespace travoxa::cli {

namespace {

constexpr std::string_view kPassword = "--password";
constexpr std::string_view kPasswordFile = "--password-file";

// True for the bare name, or for the name followed directly by "=". So "--password" does not match
// "--password-file", because the byte after the name is "-".
bool Is(std::string_view arg, std::string_view name) {
  return arg == name ||
         (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

}  // namespace

// Any argument that is not the file option counts as --password, so this fits only arguments that
// Take accepted.
std::string_view PasswordOption::NameOf(std::string_view arg) {
  return Is(arg, kPasswordFile) ? kPasswordFile : kPassword;
}

PasswordOption::Parsed PasswordOption::Take(std::span<const std::string_view> args,
                                            std::size_t& i) {
  const std::string_view a = args[i];
  const bool from_file = Is(a, kPasswordFile);
  if (!from_file && !Is(a, kPassword)) return Parsed::kNotMine;
  const std::string_view name = from_file ? kPasswordFile : kPassword;
  std::string value;
  if (a.size() > name.size()) {
    // Skips the "=": "--password=abc" gives "abc", and "--password=" gives an empty value.
    value = a.substr(name.size() + 1);
  } else if (i + 1 < args.size()) {
    value = args[++i];
  } else {
    return Parsed::kMissingValue;
  }
  // Checked only after the value is taken, so i already stands on a separate value.
  if (password_ || file_) return Parsed::kGivenTwice;
  (from_file ? file_ : password_) = std::move(value);
  return Parsed::kTaken;
}

std::optional<std::string> PasswordOption::Resolve(std::string* error) const {
  if (file_) {
    try {
      // The first line of the file, without its line end.
      const std::string bytes = ReadFileBytes(*file_, kMaxPasswordFileBytes);
      return bytes.substr(0, bytes.find_first_of("\r\n"));
    } catch (const FileTooLargeError&) {
      *error =
          Say(appcore::Text::kPasswordFileTooLong, {*file_, std::to_string(kMaxPasswordFileBytes)});
    } catch (const SourceError& e) {
      *error = e.what();
    }
    return std::nullopt;
  }
  if (password_) return *password_;
  if (const char* env = std::getenv("TRAVOXA_PASSWORD")) return std::string(env);
  return std::string();
}

}  // namespace travoxa::cli
