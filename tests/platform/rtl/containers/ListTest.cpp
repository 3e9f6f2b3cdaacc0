/*
 * Checks TList, a list of untyped pointers, using pointers into a fixed int array so that stored
 * entries can be read back as numbers. The tests cover reordering, index errors with their
 * messages, SetCount padding and Pack, a stable Sort, and Assign. They also check the Notify hook,
 * which a subclass sees for every add, delete and extraction.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/containers/List.h"

namespace {
// Six fixed ints whose addresses serve as list entries; P(i) points at the value i.
int v[6] = {0, 1, 2, 3, 4, 5};
void* P(int i) { return &v[i]; }

std::vector<int> Values(const TList& l) {
  std::vector<int> out;
  // A null entry reads as -1, which makes the padding added by SetCount visible in the result.
  for (int i = 0; i < l.Count(); ++i) out.push_back(l[i] ? *static_cast<int*>(l[i]) : -1);
  return out;
}

// Logs notices as an owning list would see them.
class LoggingList : public TList {
 public:
  std::vector<std::pair<void*, TListNotification>> log;
  // Calls Clear here because, once the base destructor runs, the virtual Notify override no longer
  // dispatches to this class.
  ~LoggingList() override { Clear(); }

 protected:
  void Notify(void* item, TListNotification action) override { log.emplace_back(item, action); }
};
}  // namespace

TEST(List, InsertDeleteMoveExchangeKeepOrder) {
  TList l;
  for (int i : {1, 2, 4}) l.Add(P(i));
  l.Insert(0, P(0));
  l.Insert(3, P(3));
  EXPECT_EQ(Values(l), (std::vector<int>{0, 1, 2, 3, 4}));
  // Move(0, 4) takes the first entry out and puts it at the end, so 0,1,2,3,4 becomes 1,2,3,4,0.
  l.Move(0, 4);
  EXPECT_EQ(Values(l), (std::vector<int>{1, 2, 3, 4, 0}));
  l.Exchange(0, 4);
  EXPECT_EQ(Values(l), (std::vector<int>{0, 2, 3, 4, 1}));
  l.Delete(1);
  EXPECT_EQ(Values(l), (std::vector<int>{0, 3, 4, 1}));
  // Remove returns the index the pointer had, which is 2 in 0,3,4,1. It returns -1 once the
  // pointer is gone.
  EXPECT_EQ(l.Remove(P(4)), 2);
  EXPECT_EQ(l.Remove(P(4)), -1);
  EXPECT_EQ(l.First(), P(0));
  EXPECT_EQ(l.Last(), P(1));
}

TEST(List, OutOfRangeIndexRaisesWithTheIndex) {
  TList l;
  l.Add(P(0));
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"Items(1)", [&] { l.Items(1); }, "List index out of bounds (1)"},
      {"Items(-1)", [&] { l.Items(-1); }, "List index out of bounds (-1)"},
      {"Delete(1)", [&] { l.Delete(1); }, "List index out of bounds (1)"},
      {"Insert(2)", [&] { l.Insert(2, nullptr); }, "List index out of bounds (2)"},
      {"SetItems(3)", [&] { l.SetItems(3, nullptr); }, "List index out of bounds (3)"},
      {"Exchange(0,5)", [&] { l.Exchange(0, 5); }, "List index out of bounds (5)"},
      {"Move(0,1)", [&] { l.Move(0, 1); }, "List index out of bounds (1)"},
      {"SetCount(-1)", [&] { l.SetCount(-1); }, "List count out of bounds (-1)"},
      {"SetCapacity(0)", [&] { l.SetCapacity(0); }, "List capacity out of bounds (0)"},
  };
  // Each call must throw an EListError whose message names the offending index. The count is still
  // 1 afterwards, which shows that no failed call changed the list.
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << " did not raise";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
  }
  EXPECT_EQ(l.Count(), 1);
  TList empty;
  EXPECT_THROW(empty.First(), EListError);
  EXPECT_THROW(empty.Last(), EListError);
}

TEST(List, SetCountPadsWithNullAndPackDropsThem) {
  TList l;
  l.Add(P(1));
  // SetCount(3) grows the list to three entries, with nulls after the first, so the later Add
  // lands at index 3.
  l.SetCount(3);
  l.Add(P(2));
  EXPECT_EQ(Values(l), (std::vector<int>{1, -1, -1, 2}));
  l.Pack();
  EXPECT_EQ(Values(l), (std::vector<int>{1, 2}));
  l.SetCount(1);
  EXPECT_EQ(Values(l), (std::vector<int>{1}));
}

TEST(List, SortIsStableByTheCompare) {
  struct Rec {
    int key;
    int order;
  } recs[] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}};
  TList l;
  for (Rec& r : recs) l.Add(&r);
  // The compare returns the difference of the keys. Entries with equal keys keep their insertion
  // order, so key 1 gives orders 1 then 4, and key 3 gives 0 then 2.
  l.Sort([](void* a, void* b) { return static_cast<Rec*>(a)->key - static_cast<Rec*>(b)->key; });
  std::vector<int> order;
  for (int i = 0; i < l.Count(); ++i) order.push_back(static_cast<Rec*>(l[i])->order);
  EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 0, 2}));
}

TEST(List, NotifiesAddsDeletesAndExtractions) {
  LoggingList l;
  l.Add(P(1));
  l.Add(P(2));
  l.Add(P(3));
  // Extract removes the entry without deleting it and reports lnExtracted. A second call finds
  // nothing and returns nullptr.
  EXPECT_EQ(l.Extract(P(2)), P(2));
  EXPECT_EQ(l.Extract(P(2)), nullptr);
  l.Delete(0);
  // Clear reports each remaining item as deleted. Only 3 is left here, because Delete(0) already
  // removed 1.
  l.Clear();
  std::vector<std::pair<void*, TListNotification>> expected = {
      {P(1), lnAdded}, {P(2), lnAdded}, {P(3), lnAdded}, {P(2), lnExtracted}, {P(1), lnDeleted}, {P(3), lnDeleted}};
  EXPECT_EQ(l.log, expected);
}

TEST(List, AssignCopiesItems) {
  TList a, b;
  a.Add(P(4));
  a.Add(P(5));
  b.Add(P(0));
  b.Assign(&a);
  EXPECT_EQ(Values(b), (std::vector<int>{4, 5}));
  // Assigning a list to itself leaves its two entries in place.
  b.Assign(&b);
  EXPECT_EQ(b.Count(), 2);
}
