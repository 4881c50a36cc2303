// The "sql" subcommand of travoxa-cli: runs statements of the engine's SQL
// subset on an Access file, optionally creating the file first.
//   travoxa-cli sql [--create] [--password-file FILE | --password PW] [--]
//                   FILE.mdb [STATEMENT ...]
// The password may also come from the environment variable TRAVOXA_PASSWORD.
// Statements come from the arguments, or one per line from standard input.
// A SELECT prints its rows as CSV with a header line. Errors go to stderr
// with the engine's text; the exit code is then 1 (2 for wrong usage).
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

namespace travoxa::cli {

int RunSql(std::span<const std::string_view> args);

// RunSql with its streams given (for tests).
int RunSqlWith(std::span<const std::string_view> args, std::FILE* in, std::FILE* out,
               std::FILE* err);

}  // namespace travoxa::cli
