/*
 * Tests TEDBSQLStrings' starting state, that SetSQLString stores its own copy of the lines, and
 * how the process-wide CurrentEDB follows databases handed to components through SetEDB.
 * CurrentEDB tracks the last non-null database any component was given. A component clearing its
 * own database does not change it, and it falls back to nullptr when that database is destroyed.
 */
#include "edb/edb_sql_strings.h"

#include <gtest/gtest.h>

#include <memory>

namespace edb {
namespace {

TEST(TEDBSQLStrings, ConstructionValues) {
  TEDBSQLStrings s;
  EXPECT_EQ(s.SQLTyp(), st_SELECT);
  EXPECT_TRUE(s.SQLString().empty());
  EXPECT_EQ(s.Comment(), "");
  EXPECT_EQ(s.EDB(), nullptr);
}

TEST(TEDBSQLStrings, KeepsItsOwnCopyOfTheLines) {
  std::vector<std::string> lines = {"SELECT *", "FROM geocaching", "ORDER BY Name"};
  TEDBSQLStrings s;
  s.SetSQLString(lines);
  // The caller's vector is changed and grown after the set; neither change may show in the stored
  // lines.
  lines[0] = "DELETE";
  lines.push_back("x");
  EXPECT_EQ(s.SQLString(),
            (std::vector<std::string>{"SELECT *", "FROM geocaching", "ORDER BY Name"}));
}

TEST(CurrentEDB, FollowsTheLastDatabaseGivenToAnyComponent) {
  TEDB edb1, edb2;
  TEDBSQLStrings strings1, strings2;
  strings1.SetEDB(&edb1);
  EXPECT_EQ(CurrentEDB(), &edb1);
  strings2.SetEDB(&edb2);
  EXPECT_EQ(CurrentEDB(), &edb2);
  strings2.SetEDB(nullptr);
  EXPECT_EQ(strings2.EDB(), nullptr);
  EXPECT_EQ(CurrentEDB(), &edb2) << "clearing a component's database keeps CurrentEDB";
}

TEST(CurrentEDB, ForgetsADatabaseThatGoesAway) {
  TEDB keeper;
  TEDBSQLStrings strings;
  strings.SetEDB(&keeper);
  {
    auto gone = std::make_unique<TEDB>();
    strings.SetEDB(gone.get());
    ASSERT_EQ(CurrentEDB(), gone.get());
  }
  // Destroying the current database resets CurrentEDB to nullptr, not to the database set before
  // it.
  EXPECT_EQ(CurrentEDB(), nullptr);
  strings.SetEDB(&keeper);
  { TEDB other; }
  EXPECT_EQ(CurrentEDB(), &keeper) << "another database going away changes nothing";
}

}  // namespace
}  // namespace edb
