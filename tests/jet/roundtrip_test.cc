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
        "'-12345678901234.5678', '\x80\x8A')",  // UCS-2 bytes without zeros: mdbtools
                                                // stops binary values at a zero byte
        "(False, 255, 32767, 2147483647, '922337203685477.5807', '3.25', '2.5e-300', "
        "'2008-06-15 13:45:10', 'Gr\xFC\xDF"
        "e ''Zitat''', '" +
            memo + "', '" + memo + "', '{6FA459EA-EE8A-3CA4-894E-DB77E160355E}', '0.0001', '')",
        "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
        "(1, 7, 0, 0, 0, 0, 0, '01.01.1900', 'a', 'kurz', 'k', "
        "'{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}', 1, '\x9C')",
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
  EXPECT_EQ(ours[1][9],
            "Gr\xFC\xDF"
            "e 'Zitat'");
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

}  // namespace
}  // namespace jet
