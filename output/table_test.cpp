/*
 * Checks that saved text, copied text and coloured stretches stay in step as a ColumnsTable is
 * written, cut down or copied, and that RowMarks merges and extends its ranges of rows. The table
 * tests start from one small table of three rows and three columns, so the expected strings can be
 * checked by eye.
 */
#include "output/table.h"

#include <gtest/gtest.h>

#include "output/row_marks.h"

namespace zindrel {
namespace {

ColumnsTable three_rows() {
  return ColumnsTable({{PaneLines{"1", "2", "3"}, true}, {PaneLines{"the", "of", "and"}, true},
                       {PaneLines{"a", "b", "c"}, true}});
}

TEST(ColumnsTable, SavedAndCopiedRowsFollowTheShownColumns) {
  ColumnsTable t = three_rows();
  // The hidden middle column leaves no second tab between the outer two.
  EXPECT_EQ(table_text(t, {true, false, true}), "1\ta\n2\tb\n3\tc\n");
  EXPECT_EQ(table_text(t, {false, true, false}), "the\nof\nand\n");
  // The clipboard form ends every cell with a tab.
  EXPECT_EQ(copied_rows(t, {true, true, false}, {0, 2}), "1\tthe\t\n3\tand\t\n");
}

TEST(ColumnsTable, DeleteAndKeepCarryTheStretchesOfTheRowsThatStay) {
  ColumnsTable t = three_rows();
  t.add_span(0, 1, {"highlight", 0, 3});
  t.add_span(2, 1, {"highlight", 1, 2});
  t.add_span(2, 1, {kLinkTag, 0, 3});
  // Copied before the deletion, so both ways of removing rows start from the same stretches.
  ColumnsTable kept = t;
  t.delete_rows({0, 1});
  EXPECT_EQ(table_text(t, {true, true, true}), "3\tand\tc\n");
  std::vector<CellSpan> spans;
  // Old row 2 is now row 0 and must bring both of its stretches along, in the order they were
  // added; begin 1 tells its highlight from the one of the deleted row 0.
  t.spans(0, 1, spans);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].tag, "highlight");
  EXPECT_EQ(spans[0].begin, 1);
  kept.keep_rows({0, 2});
  EXPECT_EQ(table_text(kept, {false, true, false}), "the\nand\n");
  spans.clear();
  // Keeping rows 0 and 2 closes the gap, so old row 2 is looked up as row 1.
  kept.spans(1, 1, spans);
  EXPECT_EQ(spans.size(), 2u);
}

TEST(ColumnsTable, CopyOfAnotherTableKeepsCellsAndStretches) {
  ColumnsTable t = three_rows();
  t.add_span(1, 2, {"arrange", 0, 1});
  ColumnsTable copy = ColumnsTable::copy_of(t);
  EXPECT_EQ(table_text(copy, {true, true, true}), table_text(t, {true, true, true}));
  std::vector<CellSpan> spans;
  copy.spans(1, 2, spans);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].tag, "arrange");
}

TEST(RowMarks, ClicksMarkRowsAsTheResultPanesDo) {
  RowMarks m;
  m.toggle_on(2);
  m.toggle_on(5);
  EXPECT_EQ(m.rows(), (std::vector<std::size_t>{2, 5}));
  // Shift-click from the anchor 5 to 3 replaces the marks by that range.
  m.extend_to(3);
  EXPECT_EQ(m.rows(), (std::vector<std::size_t>{3, 4, 5}));
  // The anchor moved to 3: a further Shift-click on 0 marks 0 to 3.
  m.extend_to(0);
  EXPECT_EQ(m.rows(), (std::vector<std::size_t>{0, 1, 2, 3}));
  m.clear();
  // Without an anchor Shift-click marks only the row under the pointer.
  m.extend_to(4);
  EXPECT_EQ(m.rows(), (std::vector<std::size_t>{4}));
  m.mark_all(1000000);
  // A million marked rows must be held as one range, not as single rows.
  EXPECT_EQ(m.ranges().size(), 1u);
  EXPECT_TRUE(m.contains(999999));
  EXPECT_FALSE(m.contains(1000000));
  m.limit(10);
  EXPECT_EQ(m.rows().size(), 10u);
}

TEST(RowMarks, TouchingMarksMergeIntoOneRange) {
  RowMarks m;
  // Row 3 arrives after 4 and 2 and joins them into one range, while 9 stays apart.
  for (std::size_t r : {4, 2, 3, 9}) m.toggle_on(r);
  ASSERT_EQ(m.ranges().size(), 2u);
  // The end is exclusive: {2, 5} stands for rows 2, 3 and 4.
  EXPECT_EQ(m.ranges()[0], (std::pair<std::size_t, std::size_t>{2, 5}));
  EXPECT_TRUE(m.contains(9));
  EXPECT_FALSE(m.contains(6));
}

}  // namespace
}  // namespace zindrel
