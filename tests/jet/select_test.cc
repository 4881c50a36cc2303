// SELECT: column lists and ORDER BY in Jet's order (General sort order for
// texts, NULL first when ascending).
#include <gtest/gtest.h>

#include "expect_intact.h"
#include "jet/database.h"
#include "test_util.h"

namespace jet {
namespace {

// Seven rows go in, one of them all NULL. Each ORDER BY case must list the first column exactly as
// expected. Values are printed through FieldText, so NULL compares as "<NULL>" and numbers compare
// as decimal text.
TEST(SelectTest, OrderByFollowsJetsSortOrder) {
  test::TempDir dir;
  const std::string path = (dir.path() / "sort.mdb").string();
  auto db = Database::Create(path);
  db->Execute("CREATE TABLE t (x TEXT(20), n LONG)");
  const char* rows[] = {"('b', 2)",     "('A', 1)",  "('ä', 3)",    "('a', -5)",
                        "(NULL, NULL)", "('Z', 40)", "('Ärger', 7)"};
  for (const char* values : rows) db->Execute(std::string("INSERT INTO t VALUES ") + values);

  struct Case {
    const char* sql;
    std::vector<std::string> expected;  // first column, in order
  };
  // "A" and "a" come out as "A", "a" in both directions, so texts that differ only in case keep
  // the order they were inserted in instead of being reversed by DESC. "ä" and "Ärger" fall
  // between "a" and "b", and "Z" follows "b" whatever its case.
  const Case cases[] = {
      {"SELECT x FROM t ORDER BY x", {"<NULL>", "A", "a", "ä", "Ärger", "b", "Z"}},
      {"SELECT x FROM t ORDER BY x DESC", {"Z", "b", "Ärger", "ä", "A", "a", "<NULL>"}},
      {"SELECT n, x FROM t ORDER BY n", {"<NULL>", "-5", "1", "2", "3", "7", "40"}},
      {"SELECT [n] FROM [t] ORDER BY [n] DESC", {"40", "7", "3", "2", "1", "-5", "<NULL>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ExecResult r = db->Execute(c.sql);
    ASSERT_TRUE(r.records);
    std::vector<std::string> first;
    for (const auto& row : r.records->rows) {
      first.push_back(test::FieldText(row[0], r.records->columns[0].type));
    }
    EXPECT_EQ(first, c.expected);
  }
  ExecResult all = db->Execute("SELECT * FROM t");
  ASSERT_EQ(all.records->columns.size(), 2u);
  EXPECT_EQ(all.records->columns[0].name, "x");
  EXPECT_EQ(all.records->rows.size(), 7u);
  db->Close();
  travoxa::test::ExpectIntact(path);
}

}  // namespace
}  // namespace jet
