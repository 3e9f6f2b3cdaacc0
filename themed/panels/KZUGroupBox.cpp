/*
 * Draws a group box on top of the themed panel: a one-pixel frame whose top line runs through the
 * middle of the caption and breaks where the caption sits. The check group builds on it and keeps
 * one TkzuCheckBox per line of its string list. It creates or deletes buttons whenever the list
 * changes and lays them out in columns inside the content area. Clicks on the group and on each
 * button pass through Dispatch_Click, which runs ItemClicked before the user's OnClick. Look and
 * transparency set on the group are passed down to its buttons.
 */
#include "themed/panels/KZUGroupBox.h"

#include <algorithm>
#include <cstdlib>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/containers/StringList.h"
#include "platform/ui/system/UiMessages.h"
#include "themed/buttons/KZUButton.h"

namespace {
constexpr TColor DisabledCaptionGrey = 0x808080;
constexpr int CaptionLeft = 5;
constexpr int ButtonLeft = 8;
}  // namespace

// ---- Group box ---------------------------------------------------------------

TkzuCustomGroupBox::TkzuCustomGroupBox(TComponent* AOwner) : TkzuCustomPanel(AOwner) {
  // The panel's own caption is a single space, which its Paint trims to nothing and so never
  // draws. The group's caption_ is drawn by Paint here instead.
  TkzuCustomPanel::SetCaption(" ");
  SetBounds(Left(), Top(), 185, 105);
  const TkzuUIStyle look = GetOwnerFormPanelUIStyle(AOwner);
  borderColor_ = GetThemeColor(look, 8);
  Font()->SetColor(GetThemeColor(look, 10));
  SetTransparent(true);
  // See-through, it shows its parent's colour: controls inside that take
  // their parent's colour take that one.
  SetParentColor(true);
}

void TkzuCustomGroupBox::SetCaption(const std::string& v) {
  caption_ = v;
  Invalidate();
}

void TkzuCustomGroupBox::SetBorderColor(TColor v) {
  borderColor_ = v;
  Invalidate();
}

// The same value is passed to each direct child, overwriting any child that was enabled or
// disabled on its own.
void TkzuCustomGroupBox::SetEnabled(bool v) {
  TkzuCustomPanel::SetEnabled(v);
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetEnabled(v);
  Invalidate();
}

TRect TkzuCustomGroupBox::ContentRect() {
  const TRect r = ClientRect();
  // The content starts one font height down. Example: with Font()->Height() of -13 on a 185 by 105
  // client, it runs from (3,13) to (183,103). abs makes a negative font height count as its size.
  return TRect{r.Left + 3, r.Top + std::abs(Font()->Height()), r.Right - 2, r.Bottom - 2};
}

void TkzuCustomGroupBox::ApplyUIStyle(TkzuUIStyle style) { ApplyUIStyleToChildren(this, style); }

void TkzuCustomGroupBox::Paint() {
  TkzuCustomPanel::Paint();
  TCanvas* c = Canvas();
  c->Font()->Assign(Font());
  const TRect r = ClientRect();
  // Places the frame's top line at half the font height, so it passes through the caption's
  // middle.
  const int y = std::abs(Font()->Height()) / 2 + r.Top + 1;
  // The top line stops 6 pixels past the caption's text width, leaving an opening for the caption.
  // With no caption, the opening closes back to the left edge.
  const int gapEnd = caption_.empty() ? r.Left : r.Left + c->TextWidth(caption_) + 6;
  c->Pen()->SetColor(borderColor_);
  // The path goes from the short stub left of the caption, down the left side, along the bottom,
  // up the right side, and back along the top to gapEnd. The stretch under the caption stays
  // undrawn.
  const TPoint frame[6] = {{r.Left + 2, y},          {r.Left, y},  {r.Left, r.Bottom - 1}, {r.Right - 1, r.Bottom - 1},
                           {r.Right - 1, y},         {gapEnd, y}};
  c->Polyline(frame, 6);
  c->Brush()->SetStyle(bsClear);
  // A disabled group draws its caption in grey, whatever the font colour.
  if (!Enabled()) c->Font()->SetColor(DisabledCaptionGrey);
  c->TextOut(CaptionLeft, 0, caption_);
}

void TkzuCustomGroupBox::Dispatch(TMessage& Message) {
  TkzuCustomPanel::Dispatch(Message);
  // A font change moves the top line and changes the gap width, so the box repaints.
  if (Message.Msg == CM_FONTCHANGED) Invalidate();
}

// ---- Check group -------------------------------------------------------------

TkzuCheckGroup::TkzuCheckGroup(TComponent* AOwner) : TkzuCustomGroupBox(AOwner) {
  items_ = std::make_unique<TStringList>();
  items_->OnChange = [this](TObject*) { ItemsChanged(); };
  SetCaption("kzuCheckGroup");
  SetUIStyle(GetOwnerFormPanelUIStyle(AOwner));
  // Unlike the plain group box, the check group paints its own background by default.
  SetTransparent(false);
  SetParentColor(true);
  TControl::OnClick = [this](TObject*) { Dispatch_Click(); };
}

TkzuCheckGroup::~TkzuCheckGroup() {
  // These callbacks capture this. Clearing them keeps a late item change or click from reaching a
  // destroyed group.
  items_->OnChange = nullptr;
  TControl::OnClick = nullptr;
}

TStrings* TkzuCheckGroup::Items() const { return items_.get(); }

void TkzuCheckGroup::SetItems(const TStrings* v) { items_->Assign(v); }

void TkzuCheckGroup::SetColumns(int v) {
  if (v < 1) return;
  columns_ = v;
  Layout();
}

void TkzuCheckGroup::SetTopMargin(int v) {
  if (v < 0) return;
  topMargin_ = v;
  Layout();
}

void TkzuCheckGroup::Dispatch_Click() {
  // ItemClicked may free the group, so the token is checked before OnClick is read from it.
  auto alive = AliveToken();
  ItemClicked();
  if (!*alive) return;
  if (TNotifyEvent h = OnClick) h(this);
}

TkzuCheckBox* TkzuCheckGroup::CreateItemButton() { return new TkzuCheckBox(this); }

// Buttons are added or removed only at the end, so surviving buttons are kept rather than rebuilt.
// All captions are then rewritten from the items, and the buttons are laid out again.
void TkzuCheckGroup::ItemsChanged() {
  const int count = items_->Count();
  bool added = false;
  while (ButtonCount() < count) {
    TkzuCheckBox* b = CreateItemButton();
    b->SetParent(this);
    b->SetAutoSize(true);
    b->SetUIStyle(uiStyle_);
    b->SetTransparent(Transparent());
    b->SetParentColor(true);
    b->OnClick = [this](TObject*) { Dispatch_Click(); };
    buttons_.push_back(b);
    added = true;
  }
  while (ButtonCount() > count) {
    TkzuCheckBox* b = buttons_.back();
    buttons_.pop_back();
    delete b;
  }
  for (int i = 0; i < count; ++i) buttons_[i]->SetCaption(items_->Strings(i));
  Layout();
  if (added) {
    // Hands the current value to every button.
    SetTransparent(!Transparent());
    SetTransparent(!Transparent());
  }
}

void TkzuCheckGroup::Layout() {
  const int n = ButtonCount();
  if (n == 0) return;
  const TRect c = ContentRect();
  const int top = c.Top + topMargin_;
  // Worked example: 5 buttons in 2 columns give rows = 3. With 92 pixels of height, rowHeight is
  // 30, and the leftover 2 pixels shift y0 down by 1 to centre the block.
  const int columnWidth = (Width() - 10) / columns_;
  const int rows = (n + columns_ - 1) / columns_;
  const int rowHeight = (c.Bottom - top) / rows;
  const int y0 = top + ((c.Bottom - top) % rows) / 2;
  for (int i = 0; i < n; ++i) {
    TkzuCheckBox* b = buttons_[i];
    // Buttons fill column by column: button i goes to column i / rows and row i % rows. With 3
    // rows, button 3 starts the second column.
    b->SetBounds((i / rows) * columnWidth + ButtonLeft, (i % rows) * rowHeight + y0, b->Width(), b->Height());
  }
}

void TkzuCheckGroup::SetUIStyle(TkzuUIStyle v) {
  uiStyle_ = v;
  ApplyUIStyle(v);
  for (TkzuCheckBox* b : buttons_) {
    b->SetUIStyle(v);
    // Each button also takes the group's fill colour.
    b->SetColor(Color());
  }
}

void TkzuCheckGroup::ApplyUIStyle(TkzuUIStyle style) {
  // Only the group's own colours: its buttons take the look from SetUIStyle.
  SetBorderColor(GetThemeColor(style, 8));
  Font()->SetColor(GetThemeColor(style, 10));
  // Only a group that does not follow its parent's colour takes the look's fill.
  if (!ParentColor()) SetColor(GetThemeColor(style, 9));
}

void TkzuCheckGroup::SetTransparent(bool v) {
  TkzuCustomGroupBox::SetTransparent(v);
  for (TkzuCheckBox* b : buttons_) b->SetTransparent(v);
}

// A size change alters the column width and row height, so the buttons are placed again.
void TkzuCheckGroup::Resize() {
  TkzuCustomGroupBox::Resize();
  Layout();
}
