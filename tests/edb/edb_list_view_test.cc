// The list-view widget on Qt's offscreen platform: item colours reach the drawing,
// header clicks reach the order-by path, selection changes report record IDs.
#include "edb_list_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>

namespace edb {
namespace {

// One QApplication serves the whole suite, while each test gets a fresh view of three rows whose
// ID column holds 10, 11 and 12.
class ListViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must be set before the QApplication is built, so it draws on the offscreen platform without
    // a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept static because QApplication needs argc and argv to stay valid for as long as it lives.
    static int argc = 1;
    static char name[] = "edb_list_view_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    view_.setHeaderLabels({"Nummer", "Name", "ID"});
    for (int i = 0; i < 3; ++i) {
      view_.addTopLevelItem(new QTreeWidgetItem(QStringList{
          QString("GC%1").arg(i), QString("Cache %1").arg(i), QString::number(10 + i)}));
    }
    view_.resize(400, 200);
    view_.show();
  }
  // Grabs the drawn viewport and samples 2 px inside the row's left edge at its vertical centre,
  // where the background shows.
  QColor BackgroundOf(int row) {
    QImage image = view_.viewport()->grab().toImage();
    QRect rect = view_.visualItemRect(view_.topLevelItem(row));
    return image.pixelColor(rect.left() + 2, rect.center().y());
  }

  static inline QApplication* app_ = nullptr;
  TEDBListView view_;
};

TEST_F(ListViewTest, ConstructionValues) {
  EXPECT_EQ(view_.SelectedID(), -1);
  EXPECT_EQ(view_.OrderBy(), "");
  EXPECT_TRUE(view_.core().ItemColors().empty());
  EXPECT_EQ(view_.core().EDB, nullptr);
  EXPECT_EQ(view_.core().SQLString, nullptr);
}

TEST_F(ListViewTest, ItemsAreDrawnInTheirColours) {
  const QColor plain = BackgroundOf(1);
  view_.AddItemColor(clBtnText, clSilver, 0);
  view_.AddItemColor(clNone, clRed, 0);
  view_.AddItemColor(clNone, clNone, 1);
  view_.AddItemColor(clNone, clSilver, 2);
  // Row 0 holds silver and then red brush entries, and the later red one is the colour drawn.
  EXPECT_EQ(BackgroundOf(0), QColor(255, 0, 0)) << "the later brush wins";
  EXPECT_EQ(BackgroundOf(1), plain) << "clNone leaves the colour alone";
  // Row 2 has a clSilver brush, which draws as 0xC0C0C0.
  EXPECT_EQ(BackgroundOf(2), QColor(0xC0, 0xC0, 0xC0));
  view_.ClearItemColors();
  EXPECT_EQ(BackgroundOf(0), plain);
}

TEST_F(ListViewTest, HeaderClickGoesThroughTheOrderByEvents) {
  view_.core().ColumnOrderBy = {"Nummer", "Name"};
  std::vector<std::string> asked;
  view_.OnListOrderBy = [&](TEDBListView* sender, std::string& text, bool& can_change) {
    EXPECT_EQ(sender, &view_);
    asked.push_back(text);
    can_change = true;
  };
  QHeaderView* header = view_.header();
  // Clicks 5 px inside each header section. Column 2 lies beyond the two order-by texts, so only
  // the click on column 1 reaches OnListOrderBy.
  for (int column : {1, 2}) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  }
  EXPECT_EQ(asked, std::vector<std::string>{"Name"}) << "column 2 has no order-by text";
  EXPECT_EQ(view_.OrderBy(), "Name");
}

TEST_F(ListViewTest, SelectionReportsTheIdOfTheLastColumn) {
  std::vector<std::tuple<QTreeWidgetItem*, bool, int32_t>> events;
  view_.OnSelectItemEx = [&](TEDBListView*, QTreeWidgetItem* item, bool selected, int32_t id) {
    events.emplace_back(item, selected, id);
  };
  view_.topLevelItem(1)->setSelected(true);
  EXPECT_TRUE(events.empty()) << "no IDField";
  EXPECT_EQ(view_.SelectedID(), -1);

  // clearSelection deselects row 1 once IDField is set, which reports {row 1, false, 11} before
  // row 2 is selected and deselected.
  view_.core().IDField = "ID";
  view_.clearSelection();
  view_.topLevelItem(2)->setSelected(true);
  view_.topLevelItem(2)->setSelected(false);
  EXPECT_EQ(events, (std::vector<std::tuple<QTreeWidgetItem*, bool, int32_t>>{
                        {view_.topLevelItem(1), false, 11},
                        {view_.topLevelItem(2), true, 12},
                        {view_.topLevelItem(2), false, 12}}));
  // SelectedID follows the last event, a deselection, so it ends at 12.
  EXPECT_EQ(view_.SelectedID(), 12);
}

}  // namespace
}  // namespace edb
