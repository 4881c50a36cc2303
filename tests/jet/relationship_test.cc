// Enforced relationships: a row whose foreign key names no row of the
// related table is refused with Jet's error 3201, and the file stays as it
// was; rows with a related row, or without a foreign key, go in.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "expect_intact.h"
#include "jet/database.h"
#include "test_util.h"

namespace jet {
namespace {

std::vector<char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// jackcess_indexTestV2000.mdb: Table1.otherfk1 -> Table2.id (ids 0..2) and
// Table1.otherfk2 -> Table3.id (ids 10..13), both with referential integrity.
TEST(RelationshipTest, OrphanRowsAreRefused) {
  JET_REQUIRE_FIXTURES();
  test::TempDir dir;
  const std::string path = dir.CopyFixture("jackcess_indexTestV2000.mdb");
  const std::vector<char> before = Bytes(path);
  struct Case {
    const char* values;  // id, otherfk1, otherfk2
    const char* parent;  // the table named in the refusal
  };
  const Case orphans[] = {
      {"9, 7, 10", "Table2"},
      {"9, 1, 77", "Table3"},
      {"9, 3, 99", "Table2"},
  };
  {
    auto db = Database::Open(path);
    for (const Case& c : orphans) {
      try {
        db->Execute(std::string("INSERT INTO Table1 (id, otherfk1, otherfk2, data, otherfk3) "
                                "VALUES (") +
                    c.values + ", 'Waise', 0)");
        ADD_FAILURE() << c.values << " was accepted";
      } catch (const JetError& e) {
        EXPECT_EQ(e.description(),
                  std::string("You cannot add or change a record because a related record is "
                              "required in table '") +
                      c.parent + "'.");
        EXPECT_EQ(static_cast<uint32_t>(e.hresult()), 0x80004005u);
      }
    }
    db->Close();
  }
  EXPECT_TRUE(Bytes(path) == before) << "a refused row changed the file";

  auto db = Database::Open(path);
  db->Execute(
      "INSERT INTO Table1 (id, otherfk1, otherfk2, data, otherfk3) VALUES (9, 2, 13, 'ok', 0)");
  db->Execute(
      "INSERT INTO Table1 (id, otherfk1, otherfk2, data, otherfk3) VALUES (10, NULL, NULL, 'ohne', "
      "0)");
  EXPECT_EQ(db->Execute("SELECT id FROM Table1").records->rows.size(), 6u);
  db->Close();
  travoxa::test::ExpectIntact(path);
}

}  // namespace
}  // namespace jet
