// The main window's core with the conversion engine and the two real database
// components: a click loads the source with the engine (base name, cleaning,
// waypoint count, dialect letter, template name) and prepares the address book,
// opening GEO00001.mdb as EDB1 and KEY00001.mdb as EDB2; "Start umwandeln" runs
// the conversion driver, executing its statements through EDB1 and EDB2.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "appcore/main_window_core.h"
#include "convert/driver.h"
#include "convert/slots.h"
#include "edb/edb.h"

namespace appcore {

// Today's date as "dd.mm.yyyy" from the system clock (local time).
std::string SystemDateText();

class ConverterCore : public FolderPreparingCore {
 public:
  // `template_root`: the folder holding "travoxa.adr" and "travoxa1.adr".
  explicit ConverterCore(std::filesystem::path template_root);
  // Closes both databases.
  ~ConverterCore() override;

  // Today's date for the current-month marker ("dd.mm.yyyy"); empty (the
  // default) takes the system date at each Start.
  void SetToday(std::string today) { today_ = std::move(today); }
  // A GPX source whose dialect letter is none of g, G, o is converted as this
  // dialect ("g" or "o") when set; empty (the default) refuses such a file.
  void SetDialectOverride(std::string letter) { dialect_override_ = std::move(letter); }

  // While a conversion runs: the shortened working text (head and rest
  // joined). Otherwise the source text as the last conversion left it: empty
  // after a finished GPX conversion, the text still to convert after one that
  // stopped with an error, the loaded text after a text database.
  std::string_view pane_text() const override;
  std::string_view pane_prefix(std::size_t limit) const override;
  std::size_t pane_size() const override;

  edb::TEDB& EDB1() { return edb1_; }
  edb::TEDB& EDB2() { return edb2_; }
  // What the last Start did: statements handed over and how many of them the
  // databases refused.
  const travoxa::ConversionResult& last_result() const { return last_result_; }

 protected:
  Status LoadSource(const std::filesystem::path& file, SourceKind kind, std::string* template_name,
                    int* progress_reached) override;
  Outcome RunConversion(SourceKind kind) override;
  void ReleaseDatabases(const std::filesystem::path& folder) override;
  Status Connect(Database database, const std::filesystem::path& mdb) override;

 private:
  std::string source_text_;  // Windows-1252, as loaded and cleaned
  travoxa::WaypointSlots slots_;
  edb::TEDB edb1_;
  edb::TEDB edb2_;
  std::string today_;
  std::string dialect_override_;
  travoxa::ConversionResult last_result_;
  // The working text during a conversion.
  bool converting_ = false;
  std::string working_head_;
  std::string_view working_rest_;
  mutable std::string working_joined_;
};

}  // namespace appcore
