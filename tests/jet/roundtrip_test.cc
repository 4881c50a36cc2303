// Every column type through a file the test makes itself: inserted values
// read back the same through the engine, mdb-export and mdb-reader, with an
// index over each indexable type.
#include <gtest/gtest.h>

#include "expect_intact.h"
#include "jet/database.h"
#include "test_util.h"

namespace jet {
namespace {

TEST(RoundTripTest, EveryColumnTypeReadsBackEverywhere) {
  test::TempDir dir;
  std::string path = (dir.path() / "alle.mdb").string();
  const std::string memo(5000, 'M');
  {
    auto db = Database::Create(path);
    db->Execute(
        "CREATE TABLE Alle (id COUNTER, ja BIT, b BYTE, i SHORT, l LONG, c CURRENCY, s SINGLE, "
        "d DOUBLE, t DATETIME, x TEXT(20), m MEMO, o LONGBINARY, g GUID, n DECIMAL(18, 4), "
        "bin BINARY(10))");
    for (const char* column : {"ja", "b", "i", "l", "c", "s", "d", "t", "x", "g", "n"}) {
      db->Execute(std::string("CREATE INDEX ix_") + column + " ON Alle (" + column + ")");
    }
    const std::string rows[] = {
        "(True, 0, -32768, -2147483648, '-922337203685477.5808', '-1.5', '-1e300', "
        "'30.12.1899 06:00', '', '', 'x', '{00000000-0000-0000-0000-000000000000}', "
        "'-12345678901234.5678', '€Š')",  // UCS-2 bytes without zeros: mdbtools
                                          // stops binary values at a zero byte
        "(False, 255, 32767, 2147483647, '922337203685477.5807', '3.25', '2.5e-300', "
        "'2008-06-15 13:45:10', 'Grüße ''Zitat''', '" +
            memo + "', '" + memo + "', '{6FA459EA-EE8A-3CA4-894E-DB77E160355E}', '0.0001', '')",
        "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
        "(1, 7, 0, 0, 0, 0, 0, '01.01.1900', 'a', 'kurz', 'k', "
        "'{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}', 1, 'œ')",
    };
    for (const std::string& values : rows) {
      db->Execute("INSERT INTO Alle (ja, b, i, l, c, s, d, t, x, m, o, g, n, bin) VALUES " +
                  values);
    }
    db->Close();
  }
  auto db = Database::Open(path);
  test::Table ours = test::EngineExport(*db, "Alle");
  ASSERT_EQ(ours.size(), 4u);
  EXPECT_EQ(ours[0][0], "1");  // AutoNumber
  EXPECT_EQ(ours[1][9], "Grüße 'Zitat'");
  EXPECT_EQ(ours[0][5], "-922337203685477.5808");
  EXPECT_EQ(ours[0][13], "-12345678901234.5678");
  EXPECT_EQ(ours[2][1], "0");  // a NULL Yes/No is No
  EXPECT_EQ(ours[2][9], "<NULL>");
  if (test::HaveCommand("mdb-export")) {
    test::ExpectSameTable(test::MdbExport(path, "Alle"), test::EmptyAsNull(ours), "mdb-export");
  }
  if (auto reader = test::MdbReaderExport(path, "Alle")) {
    test::ExpectSameTable(*reader, ours, "mdb-reader");
  }
  db->Close();
  travoxa::test::ExpectIntact(path);
}

// Texts in other scripts, in compressible and plain Text columns, indexed,
// and in a Memo: they read back as they were written, through the engine and
// both other readers, and the integrity check recomputes their index keys.
TEST(RoundTripTest, UnicodeTextsReadBackEverywhere) {
  test::TempDir dir;
  const std::string path = (dir.path() / "unicode.mdb").string();
  const std::string texts[] = {
      "Καλημέρα κόσμε",
      "Привет, мир",
      "日本語のテキスト",
      "ἐγὼ Κύκλωπα",
      "Grüße aus Köln",
      "Ölçü ŞİŞLİ ąęłń",
      "שלום עולם",
      "한국어 텍스트",
      "Ελλάδα – Москва „東京“",
      "abc",
  };
  {
    auto db = Database::Create(path);
    db->Execute(
        "CREATE TABLE Orte (Nr COUNTER PRIMARY KEY, Name TEXT(60) WITH COMPRESSION, "
        "Roh TEXT(60), Notiz MEMO WITH COMPRESSION)");
    db->Execute("CREATE INDEX Name ON Orte (Name)");
    db->Execute("CREATE INDEX Roh ON Orte (Roh DESC)");
    for (const std::string& t : texts) {
      db->Execute("INSERT INTO Orte (Name, Roh, Notiz) VALUES ('" + t + "', '" + t + "', '" + t +
                  " " + t + "')");
    }
    // A character beyond U+FFFF has no place in the sort order: refused in an
    // indexed column, kept in a Memo.
    try {
      db->Execute("INSERT INTO Orte (Name) VALUES ('Smiley 😀')");
      ADD_FAILURE() << "an index key without a sort order was accepted";
    } catch (const JetError& e) {
      EXPECT_EQ(e.description(),
                "Selected collating sequence not supported by the operating system.");
    }
    db->Execute("INSERT INTO Orte (Notiz) VALUES ('Smiley 😀')");
    db->Close();
  }
  auto db = Database::Open(path);
  const RecordSet rs = *db->Execute("SELECT Name, Roh, Notiz FROM Orte ORDER BY Nr").records;
  ASSERT_EQ(rs.rows.size(), std::size(texts) + 1);
  for (size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(rs.rows[i][0], Value(texts[i]));
    EXPECT_EQ(rs.rows[i][1], Value(texts[i]));
    EXPECT_EQ(rs.rows[i][2], Value(texts[i] + " " + texts[i]));
  }
  EXPECT_EQ(rs.rows.back()[2], Value(std::string("Smiley 😀")));
  const test::Table ours = test::EngineExport(*db, "Orte");
  db->Close();
  if (test::HaveCommand("mdb-export")) {
    // mdbtools prints each half of a surrogate pair as "?"; mdb-reader reads
    // the pair as the one character it is.
    test::Table as_mdbtools = test::EmptyAsNull(ours);
    for (std::string& field : as_mdbtools.back()) {
      if (field == "Smiley 😀") field = "Smiley ??";
    }
    test::ExpectSameTable(test::MdbExport(path, "Orte"), as_mdbtools, "mdb-export");
  }
  if (auto reader = test::MdbReaderExport(path, "Orte")) {
    test::ExpectSameTable(*reader, ours, "mdb-reader");
  }
  travoxa::test::ExpectIntact(path);
}

}  // namespace
}  // namespace jet
