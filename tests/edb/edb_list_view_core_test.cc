/*
 * Tests the widget-free list-view core: per-item colour entries, the order-by events behind a
 * column click, ID lookup on selection, StrToInt parsing and the main window's list handler. Each
 * case builds a fresh TEDBListViewCore and fills in only the fields and handlers it needs.
 * Handlers are plain lambdas that receive the text and the can-change flag by reference. ID
 * lookups go through the ListItemTexts interface, which the Items class fills from rows of
 * strings.
 */
#include "edb/edb_list_view_core.h"

#include <gtest/gtest.h>

#include "edb/edb.h"

namespace edb {
namespace {

// ColorsFor walks the entries in insertion order, and a matching entry overwrites the brush or
// font only where that value is not clNone. For item 0, {clBtnText, clSilver} and then {clNone,
// clRed} give the brush silver, then red, while the font stays clBtnText.
TEST(ListViewColors, EntriesApplyInOrderPerColour) {
  constexpr TColor kGreen = 0x008000;
  struct Case {
    const char* name;
    std::vector<TItemColor> entries;  // FontColor, BrushColor, ItemIndex
    int item;
    ItemDrawColors drawn;  // Brush, Font
  };
  const Case cases[] = {
      {"no entries", {}, 0, {clNone, clNone}},
      {"later brush wins, earlier font stays",
       {{clBtnText, clSilver, 0}, {clNone, clRed, 0}},
       0,
       {clRed, clBtnText}},
      {"both colours clNone change nothing", {{clNone, clNone, 0}}, 0, {clNone, clNone}},
      {"other items' entries do not apply", {{kGreen, clSilver, 2}}, 1, {clNone, clNone}},
      {"font alone", {{kGreen, clNone, 3}}, 3, {clNone, kGreen}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEDBListViewCore view;
    for (const TItemColor& e : c.entries) {
      EXPECT_TRUE(view.AddItemColor(e.FontColor, e.BrushColor, e.ItemIndex));
    }
    EXPECT_EQ(view.ItemColors(), c.entries) << "kept in insertion order, duplicates too";
    EXPECT_EQ(view.ColorsFor(c.item), c.drawn);
  }
}

TEST(ListViewColors, ClearRemovesAllEntries) {
  TEDBListViewCore view;
  view.AddItemColor(clBtnText, clSilver, 0);
  view.ClearItemColors();
  EXPECT_TRUE(view.ItemColors().empty());
  EXPECT_EQ(view.ColorsFor(0), ItemDrawColors{});
}

// Column 2 equals the number of ColumnOrderBy texts and -1 is negative, so both click past the
// list and leave OrderBy empty. Otherwise the column's text goes first to OnListOrderBy with
// can_change false, and then to OnSetOrderBy, which may still veto it.
TEST(ListViewOrderBy, ColumnClickAndSetOrderBy) {
  struct Case {
    const char* name;
    int column;
    bool list_order_handler;  // sets CanChange and appends " DESC"
    bool set_order_handler;   // vetoes
    std::string order_by;
  };
  const Case cases[] = {
      {"column index equal to the number of texts", 2, true, false, ""},
      {"negative column", -1, true, false, ""},
      {"no OnListOrderBy handler: CanChange stays false", 1, false, false, ""},
      {"handler agrees and changes the text", 1, true, false, "Name DESC"},
      {"OnSetOrderBy vetoes", 0, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEDBListViewCore view;
    view.ColumnOrderBy = {"Nummer", "Name"};
    if (c.list_order_handler) {
      view.OnListOrderBy = [](std::string& text, bool& can_change) {
        // OnListOrderBy always starts with can_change false, so without this handler no click
        // changes the order.
        EXPECT_FALSE(can_change);
        text += " DESC";
        can_change = true;
      };
    }
    if (c.set_order_handler) {
      view.OnSetOrderBy = [](std::string&, bool& can_change) {
        // OnSetOrderBy is reached only after OnListOrderBy has set can_change to true.
        EXPECT_TRUE(can_change);
        can_change = false;
      };
    }
    view.DoColumnClick(c.column);
    EXPECT_EQ(view.OrderBy(), c.order_by);
  }
}

TEST(ListViewOrderBy, SetOrderByWithoutHandlerStoresTheText) {
  TEDBListViewCore view;
  view.SetOrderBy("Datum");
  EXPECT_EQ(view.OrderBy(), "Datum");
  // This handler never touches can_change, yet its rewritten text is stored, so SetOrderBy must
  // pass the flag in as true.
  view.OnSetOrderBy = [](std::string& text, bool&) { text = "Datum, Name"; };
  view.SetOrderBy("Datum");
  EXPECT_EQ(view.OrderBy(), "Datum, Name");
}

// Items as rows of sub-item texts (the columns after the first).
class Items : public ListItemTexts {
 public:
  explicit Items(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
  int Count() const override { return static_cast<int>(rows_.size()); }
  int SubItemCount(int item) const override { return static_cast<int>(rows_[item].size()); }
  std::string SubItem(int item, int position) const override {
    // Throws EListError carrying the position, which yields the "List index out of bounds (n)"
    // messages checked below.
    if (position < 0 || position >= SubItemCount(item)) throw EListError(position);
    return rows_[item][position];
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

// With no IDField, DoSelectItem does nothing. With one set, the id comes from the item's last
// sub-item, and SelectedID follows the latest call, deselection included.
TEST(ListViewSelect, IdFromTheLastColumn) {
  TEDBListViewCore view;
  std::vector<std::tuple<int, bool, int32_t>> events;
  view.OnSelectItemEx = [&](int item, bool selected, int32_t id) {
    events.emplace_back(item, selected, id);
  };
  Items items({{"GC1", "17"}, {"GC2", "-4"}});
  view.DoSelectItem(items, 1, true);
  EXPECT_EQ(view.SelectedID(), -1) << "no IDField: nothing happens";
  EXPECT_TRUE(events.empty());

  view.IDField = "ID";
  view.DoSelectItem(items, 1, true);
  view.DoSelectItem(items, 0, false);
  EXPECT_EQ(view.SelectedID(), 17);
  EXPECT_EQ(events, (std::vector<std::tuple<int, bool, int32_t>>{{1, true, -4}, {0, false, 17}}));
}

// The sub-item position is the first item's sub-item count minus one, so a first item with none
// gives -1. An empty list fails on item 0. Every failure leaves SelectedID at -1 and raises no
// event.
TEST(ListViewSelect, LookupFailuresPropagateAndKeepTheId) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> rows;
    int item;
    std::string message;
  };
  const Case cases[] = {
      {"not a number", {{"a", "12x"}}, 0, "'12x' is not a valid integer value"},
      {"empty list", {}, 0, "List index out of bounds (0)"},
      {"first item without sub-items", {{}, {"a", "1"}}, 1, "List index out of bounds (-1)"},
      {"item shorter than the first", {{"a", "1"}, {}}, 1, "List index out of bounds (1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TEDBListViewCore view;
    view.IDField = "ID";
    bool raised = false;
    view.OnSelectItemEx = [&](int, bool, int32_t) { raised = true; };
    try {
      view.DoSelectItem(Items(c.rows), c.item, true);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_EQ(view.SelectedID(), -1);
    EXPECT_FALSE(raised);
  }
}

// Leading spaces are allowed but trailing ones are not, and "$" or "0x" marks hex. Hex "$FFFFFFFF"
// wraps to -1, while decimal 2147483648 overflows and throws.
TEST(StrToInt, AcceptsWhatTheRuntimeAccepts) {
  struct Case {
    std::string text;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"-17", -17},
      {"+5", 5},
      {"  42", 42},
      {"$1F", 31},
      {"0x10", 16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.value) {
      EXPECT_EQ(StrToInt(c.text), *c.value);
    } else {
      EXPECT_THROW(StrToInt(c.text), EConvertError);
    }
  }
}

TEST(MainWindowListHandler, EvenRowsSilverAndProgressFromRecordCount) {
  TEDB edb;
  // Five rows in the recordset give the record count of 5 that every progress update reports.
  edb.Recordsets().Rows.assign(5, {"x"});
  TEDBListViewCore view;
  view.EDB = &edb;
  std::vector<ProgressUpdate> progress;
  // Each call returns {record count, item}, and only the even items 0 and 2 add a
  // clBtnText-on-clSilver entry.
  for (int item = 0; item < 4; ++item) progress.push_back(AlternateRowsAndProgress(view, item));
  EXPECT_EQ(progress, (std::vector<ProgressUpdate>{{5, 0}, {5, 1}, {5, 2}, {5, 3}}));
  EXPECT_EQ(view.ItemColors(),
            (std::vector<TItemColor>{{clBtnText, clSilver, 0}, {clBtnText, clSilver, 2}}));
}

}  // namespace
}  // namespace edb
