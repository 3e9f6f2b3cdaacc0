// The screen's active control never outlives the control: one freed while
// its form stays, or while another form is active, is forgotten.
#include <gtest/gtest.h>

#include "platform/ui/controls/ExtCtrls.h"
#include "tests/platform/ui/FormTestFixture.h"

namespace {

class ScreenActiveControl : public FormsTest {};

TEST_F(ScreenActiveControl, AFreedActiveControlIsForgotten) {
  TForm* a = NewForm(10, 10, 200, 150);
  auto* first = new TPanel(a);
  first->SetParent(a);
  auto* second = new TPanel(a);
  second->SetParent(a);
  a->Show();
  ProcessPendingMessages();
  Screen->SetActiveControl(first);
  ASSERT_EQ(Screen->ActiveControl(), first);
  delete first;
  EXPECT_EQ(Screen->ActiveControl(), nullptr);
  // One that was active before another is freed without harm; the
  // current one stays.
  auto* third = new TPanel(a);
  third->SetParent(a);
  Screen->SetActiveControl(third);
  Screen->SetActiveControl(second);
  delete third;
  EXPECT_EQ(Screen->ActiveControl(), second);
  // Freed with a form that is not the active one.
  TForm* b = NewForm(300, 10, 200, 150);
  b->Show();
  ProcessPendingMessages();
  Screen->SetActiveCustomForm(b);
  ASSERT_EQ(Screen->ActiveControl(), second);
  delete a;
  EXPECT_EQ(Screen->ActiveControl(), nullptr);
}

}  // namespace
