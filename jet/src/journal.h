// The rollback journal beside a database file ("<file>-journal"), created
// at the first write of an open and deleted at close. It keeps two promises:
//
// A writer killed in the middle of a statement. Before a statement's pages
// go to the file, the journal receives one statement record (one write):
// the page counts before and after the statement and, for every page it
// changes, the byte ranges that change with their old and their new bytes
// and a checksum of the page as the statement is about to write it. The
// next open puts the old bytes back and cuts the appended pages off, but
// only when the file is provably as the statement left it: every byte of
// those ranges holds its old or its new value, the bytes around them are
// the statement's (the checksum), and the length lies between the two
// counts. Otherwise someone else wrote the file since: the journal is
// stale, the file is kept and the journal moved aside ("-journal.stale").
//
// A system crash or power failure. The file is synced at sync points: at
// the first write of an open, about once a second while statements come,
// and at close. Between two sync points the journal holds, for every page
// that existed at the last sync point and was overwritten since, its bytes
// at that sync point ("sync-point images"), and these reach the disk
// (fdatasync) before the page is first overwritten; the file is synced before
// the journal is reset or deleted. After a crash (the system's boot id is no
// longer the one in the journal) the file returns to the last sync point.
// Statements completed after it are lost; the file stays whole.
//
// The journal is made only as a new file, never through a link. A journal
// found beside the file is read only when it is a plain file that belongs to
// the database's owner or to the user the engine runs as: a link would send
// the journal's writes to the file it points to, and another user's journal
// would put that user's pages into the database. Anything else is refused
// with an error that names it (JetError::file()), and nothing is written.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "file.h"
#include "platform/file.h"

namespace jet {

// What a journal left beside a file means for the file as it is now.
struct JournalVerdict {
  enum class Outcome {
    kNone,     // no journal, or nothing to put back
    kRestore,  // put `pages` back and cut the file to `page_count` pages
    kStale,    // the file changed since the journal was written: keep it
  };
  Outcome outcome = Outcome::kNone;
  std::map<uint32_t, std::vector<uint8_t>> pages;  // page -> bytes to put back
  uint32_t page_size = 0;                          // kRestore
  uint32_t page_count = 0;                         // kRestore: the file's length in pages
  std::string reason;                              // kStale: why
  bool journal_present = false;                    // a journal file lies beside the file
};

class Journal : public WriteLog {
 public:
  // The journal of the database at db_path, whose file is `db`. Creates no
  // file yet.
  Journal(std::string db_path, File& db, uint32_t page_size);
  ~Journal() override;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Called before a statement's pages are written: count_before/count_after
  // are the file's page counts before and after the statement, `changes`
  // every page below count_before that it changes, in page order.
  void BeforeWrite(uint32_t count_before, uint32_t count_after,
                   std::span<const PageChange> changes) override;
  // Called after they were written (page_count: the file's pages now):
  // makes a sync point when one is due.
  void AfterWrite(uint32_t page_count) override;
  // Called when a statement's pages, after BeforeWrite, were not all
  // written and the file was put back as before: the journal no longer
  // knows what the pages hold.
  void Forget() override;
  // At close: syncs the database, then deletes the journal.
  void Finish() override;

  // Reads the journal beside db_path (if any) and judges it against the
  // file, for a system whose boot id is boot_id (by default the running
  // one's). Changes nothing.
  static JournalVerdict Examine(const std::string& db_path, File& db,
                                const std::string& boot_id = SystemBootId());
  // Examines the journal and acts on a writable file: puts pages back (then
  // syncs the file and deletes the journal), deletes a journal that has
  // nothing to put back (after syncing the file), or moves a stale one aside.
  // Returns the verdict; for a stale journal a notice for the user.
  static JournalVerdict Recover(const std::string& db_path, File& db, std::string* notice,
                                const std::string& boot_id = SystemBootId());

  // The running system's boot id; another one means the system went down
  // (a crash, a power failure, a restart) since a journal was written.
  static std::string SystemBootId();

  static std::string PathFor(const std::string& db_path) { return db_path + "-journal"; }

 private:
  // Makes the journal file, only as a new file and never through a link.
  void Create();
  void StartSyncPoint(uint32_t page_count);
  // BeforeWrite's work: the sync-point images and the statement record.
  void WriteRecord(uint32_t count_before, uint32_t count_after,
                   std::span<const PageChange> changes);
  // The sum of c.after (journal.cc), updated from the sum of c.before when
  // the journal wrote that one.
  uint64_t NewSum(const PageChange& c);
  // Writes the parts one after another from offset: copied into the
  // journal's mapping where it has one (no system call per statement), with
  // File::WriteAt otherwise.
  void Put(uint64_t offset, std::span<const std::span<const uint8_t>> parts);
  void Put(uint64_t offset, std::span<const uint8_t> bytes);

  std::string db_path_;
  std::string path_;
  File& db_;
  uint32_t page_size_;
  platform::File file_;
  platform::Mapping mapping_;
  uint64_t allocated_ = 0;        // the journal file's length, its blocks allocated
  bool copy_ = true;              // written through mapping_ (else WriteAt)
  bool open_ = false;             // a sync point is open: header written
  bool header_synced_ = false;    // the header reached the disk
  bool db_synced_ = false;        // no page written since the file was last synced
  uint64_t nonce_ = 0;            // ties images and records to this sync point
  uint32_t sync_page_count_ = 0;  // the file's pages at the sync point
  std::vector<bool> imaged_;      // per page: its sync-point image is in the journal
  uint64_t record_offset_ = 0;    // where the next image or record goes
  uint64_t sequence_ = 0;         // of statement records
  int64_t sync_point_time_ = 0;   // steady clock, milliseconds
  std::vector<uint8_t> scratch_;  // image headers; the statement record
  // Per page, the sum of its bytes as the last statement that wrote it left
  // them (where summed_ is set).
  std::vector<uint64_t> sums_;
  std::vector<bool> summed_;
};

}  // namespace jet
