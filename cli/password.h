// The database password of a command (sql, check), taken one way for all:
// from the first line of --password-file FILE, from --password PW (which
// other users of the machine can read in the list of processes), or from the
// environment variable TRAVOXA_PASSWORD when no option gives one. At most one
// of the two options.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace travoxa::cli {

// A password file longer than this is refused unread: a password is a line,
// and a device such as /dev/zero must not fill memory.
inline constexpr std::uint64_t kMaxPasswordFileBytes = 4096;

class PasswordOption {
 public:
  enum class Parsed {
    kNotMine,       // args[i] is no password option
    kTaken,         // taken, and `i` is on its last argument
    kMissingValue,  // the option has no value
    kGivenTwice,    // a password option was given before
  };
  // Takes args[i] when it is "--password" or "--password-file", with its value
  // as "=VALUE" or as the next argument.
  Parsed Take(std::span<const std::string_view> args, std::size_t& i);
  // The option args[i] is (for messages), after Take.
  static std::string_view NameOf(std::string_view arg);

  // The password (UTF-8); empty when none is given. Nothing, with `error` set
  // (in the run's language, naming the file), when the password file cannot
  // be read or is longer than kMaxPasswordFileBytes.
  std::optional<std::string> Resolve(std::string* error) const;

 private:
  std::optional<std::string> password_;
  std::optional<std::string> file_;
};

}  // namespace travoxa::cli
