// Every way of maximizing an MDI child with every way of restoring it, on
// the active child, on one under it, and on one under a maximized child.
// Each step is judged by the child's rectangle and state, which child is
// active and on top, the frame's title, the look of the child's frame (the
// fixture's own judge) and the frame's pixels against a full repaint. The
// plain and the skinned MDI tests run it with their own fixtures.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/forms/Forms.h"
#include "platform/user/User.h"

namespace mditable {

struct TWay {
  const char* name;
  std::function<void(TForm*)> act;
};

inline std::vector<TWay> MaximizeWays() {
  return {
      {"WindowState", [](TForm* c) { c->SetWindowState(wsMaximized); }},
      {"SC_MAXIMIZE", [](TForm* c) { SendMessage(c->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0); }},
      {"SW_MAXIMIZE", [](TForm* c) { ShowWindow(c->Handle(), SW_MAXIMIZE); }},
  };
}

inline std::vector<TWay> RestoreWays() {
  return {
      {"WindowState", [](TForm* c) { c->SetWindowState(wsNormal); }},
      {"SC_RESTORE", [](TForm* c) { SendMessage(c->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0); }},
      {"SW_RESTORE", [](TForm* c) { ShowWindow(c->Handle(), SW_RESTORE); }},
      {"SW_SHOWNORMAL", [](TForm* c) { ShowWindow(c->Handle(), SW_SHOWNORMAL); }},
  };
}

struct TFixture {
  TCustomForm* frame;
  // A shown child of the given name at the given bounds; it comes up active.
  std::function<TForm*(const std::string& name, const TRect& bounds)> child;
  std::function<void()> idle;
  std::function<std::string()> shownTitle;  // the frame's title as the desktop shows it
  std::function<std::string(HWND top)> differenceFromFullRepaint;
  // "" when the child's frame looks as it should maximized or not (the
  // caption's button, its frame or none), else what is wrong.
  std::function<std::string(TForm* child, bool maximized)> looksWrong;
};

inline HWND ActiveByClient(const TCustomForm* frame) {
  return reinterpret_cast<HWND>(SendMessage(frame->ClientHandle(), WM_MDIGETACTIVE, 0, 0));
}

// The child is the active one and lies over every other.
inline void ExpectActiveOnTop(const TFixture& f, TForm* c, TForm* other) {
  EXPECT_EQ(f.frame->ActiveMDIChild(), c);
  EXPECT_EQ(ActiveByClient(f.frame), c->Handle());
  EXPECT_EQ(GetWindow(f.frame->ClientHandle(), GW_CHILD), c->Handle());
  EXPECT_TRUE(c->Active());
  EXPECT_FALSE(other->Active());
}

inline void RunMaximizeRestoreTable(const TFixture& f) {
  const TRect normal = Bounds(44, 36, 260, 170);
  const TRect otherNormal = Bounds(150, 120, 200, 150);
  const std::string caption = f.frame->Caption();
  enum TWho { kActive, kInactive, kUnderMaximized };
  static const char* const kWho[] = {"the active child", "a child under the active one",
                                     "a child under a maximized one"};
  for (const TWho who : {kActive, kInactive, kUnderMaximized})
    for (const TWay& max : MaximizeWays())
      for (const TWay& back : RestoreWays()) {
        SCOPED_TRACE(testing::Message() << kWho[who] << ", maximized by " << max.name << ", restored by " << back.name);
        while (f.frame->MDIChildCount()) delete f.frame->MDIChildren(0);
        f.idle();
        TForm* other = f.child("Other", otherNormal);
        TForm* doc = f.child("Doc", normal);
        if (who != kActive) {
          SetWindowPos(other->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
          f.idle();
        }
        if (who == kUnderMaximized) {
          other->SetWindowState(wsMaximized);
          f.idle();
          ASSERT_TRUE(IsZoomed(other->Handle()));
        }
        ASSERT_EQ(f.frame->ActiveMDIChild(), who == kActive ? doc : other);
        ASSERT_EQ(doc->BoundsRect(), normal);
        RECT client{};
        GetClientRect(f.frame->ClientHandle(), &client);

        max.act(doc);
        f.idle();
        EXPECT_TRUE(IsZoomed(doc->Handle()));
        EXPECT_EQ(doc->WindowState(), wsMaximized);
        EXPECT_EQ(doc->BoundsRect(), Bounds(0, 0, client.Width(), client.Height()));
        // Maximized, it comes up and is the active child; one child fills the client.
        ExpectActiveOnTop(f, doc, other);
        EXPECT_FALSE(IsZoomed(other->Handle()));
        EXPECT_EQ(other->WindowState(), wsNormal);
        EXPECT_EQ(other->BoundsRect(), otherNormal);
        EXPECT_EQ(f.shownTitle(), caption + " - [Doc]");
        EXPECT_EQ(f.looksWrong(doc, true), "");
        EXPECT_EQ(f.differenceFromFullRepaint(f.frame->Handle()), "");

        back.act(doc);
        f.idle();
        EXPECT_FALSE(IsZoomed(doc->Handle()));
        EXPECT_EQ(doc->WindowState(), wsNormal);
        EXPECT_EQ(doc->BoundsRect(), normal);
        ExpectActiveOnTop(f, doc, other);
        EXPECT_EQ(other->BoundsRect(), otherNormal);
        EXPECT_EQ(f.shownTitle(), caption);
        EXPECT_EQ(f.looksWrong(doc, false), "");
        EXPECT_EQ(f.differenceFromFullRepaint(f.frame->Handle()), "");
      }
}

}  // namespace mditable
