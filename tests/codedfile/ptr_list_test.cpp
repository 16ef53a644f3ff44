// The pointer list: growth, the error codes of each operation and what its
// handlers receive.
#include "codedfile/ptr_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "frame/trace.h"
#include "support/test_env.h"

namespace cf = zv::codedfile;

namespace {

// The handlers are plain functions without access to the fixture, so they record into globals,
// which SetUp must empty before each test.
std::vector<std::pair<int, int>> g_errors;  // (code, index) given to the handler
std::vector<void*> g_freed;

void RecordError(cf::PtrList&, int code, int index) { g_errors.emplace_back(code, index); }
void RecordFree(void* item) { g_freed.push_back(item); }

struct PtrListTest : ::testing::Test {
  cf::PtrList list;
  int items[40] = {};

  void SetUp() override {
    g_errors.clear();
    g_freed.clear();
    cf::ListInit(list, 20, 10);
    // Assigned after ListInit, so that nothing it sets up can replace the recording handlers.
    list.Error = RecordError;
    list.FreeItem = RecordFree;
  }
  void TearDown() override {
    // The items are elements of an array in the fixture, not separate allocations; without a
    // release handler, destroying the list does not record them.
    list.FreeItem = nullptr;
    cf::ListDestroy(list);
  }
};

}  // namespace

TEST_F(PtrListTest, GrowsByTheStepAndKeepsTheOrder) {
  EXPECT_EQ(list.Capacity, 20);
  // The 21st item exceeds the capacity of 20, so one step of 10 is added.
  for (int i = 0; i < 21; ++i) ASSERT_EQ(cf::ListAppend(list, &items[i]), i);
  EXPECT_EQ(list.Capacity, 30);
  EXPECT_EQ(cf::ListInsert(list, 0, &items[30]), 0);
  EXPECT_EQ(cf::ListAt(list, 0), &items[30]);
  // The insertion at 0 moved every item up by one, so items[20] is now at 21.
  EXPECT_EQ(cf::ListAt(list, 21), &items[20]);
  EXPECT_EQ(cf::ListIndexOf(list, &items[5]), 6);
  EXPECT_EQ(cf::ListIndexOf(list, &items[39]), -1);
  EXPECT_EQ(cf::ListRemove(list, 0), 0);
  EXPECT_EQ(cf::ListAt(list, 0), &items[0]);
  EXPECT_TRUE(g_freed.empty()) << "ListRemove does not release the item";
  EXPECT_EQ(cf::ListRemoveFree(list, 1), 0);
  ASSERT_EQ(g_freed.size(), 1u);
  EXPECT_EQ(g_freed[0], &items[1]);
  EXPECT_EQ(list.Count, 20);
  EXPECT_TRUE(g_errors.empty());

  EXPECT_EQ(cf::ListSetCapacity(list, 5), 0);
  EXPECT_EQ(list.Capacity, 20) << "never below the count";
  // With items[1] gone, index 0 holds items[0] and each index k after it holds items[k + 1], so 19
  // holds items[20].
  EXPECT_EQ(cf::ListAt(list, 19), &items[20]);
  cf::ListClear(list);
  EXPECT_EQ(list.Count, 0);
  // One from ListRemoveFree plus the 20 still in the list.
  EXPECT_EQ(g_freed.size(), 21u) << "every item released";
}

// The calls run while the table is being initialized, and a braced list is evaluated in order, so
// g_errors[i] belongs to rows[i]. A failed insert returns -1 and a failed removal 1, yet the
// handler gets code -1 in every case.
TEST_F(PtrListTest, OutOfRangeIndexesReportMinusOne) {
  cf::ListAppend(list, &items[0]);
  struct Row {
    const char* what;
    std::int64_t result, want;
    int index;
  } rows[] = {
      {"ListAt -1", cf::ListAt(list, -1) == nullptr ? 0 : 1, 0, -1},
      {"ListAt count", cf::ListAt(list, 1) == nullptr ? 0 : 1, 0, 1},
      {"ListInsert past the count", cf::ListInsert(list, 2, &items[1]), -1, 2},
      {"ListInsert -1", cf::ListInsert(list, -1, &items[1]), -1, -1},
      {"ListRemove count", cf::ListRemove(list, 1), 1, 1},
      {"ListRemoveFree -3", cf::ListRemoveFree(list, -3), 1, -3},
  };
  ASSERT_EQ(g_errors.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(rows[i].result, rows[i].want) << rows[i].what;
    EXPECT_EQ(g_errors[i], std::make_pair(-1, rows[i].index)) << rows[i].what;
  }
  EXPECT_EQ(list.Count, 1);
  EXPECT_TRUE(g_freed.empty());
}

TEST_F(PtrListTest, DefaultErrorHandlerTracesTheCodeAndIndex) {
  zvtest::ScratchDir dir;
  zvtest::MappedDrives drives("C=" + dir.host + ";Z=/");
  // The empty trace file must exist before AttachTracing is called, and it is deleted before the
  // second call.
  zvtest::WriteHostFile(dir.host + "/zv32kbx.err", "");
  zv::frame::AttachTracing();
  cf::PtrList fresh;
  cf::ListInit(fresh, 2, 1);
  cf::ListAt(fresh, 7);
  cf::ListDestroy(fresh);
  std::string trace = zvtest::ReadHostFile(dir.host + "/zv32kbx.err");
  std::remove((dir.host + "/zv32kbx.err").c_str());
  zv::frame::AttachTracing();
  // Code and index are each padded to six columns.
  EXPECT_NE(trace.find("Co Error:    -1     7\r\n"), std::string::npos) << trace;
}
