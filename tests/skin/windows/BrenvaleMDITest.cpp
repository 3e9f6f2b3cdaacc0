// A skinned MDI form and its skinned children: the MDI client window's
// background and border, maximized children in the free client area and
// the parent's caption, refits after a resize or a skin load, minimized
// children back in their slots, and the children's window-menu items.
#include "skin/windows/Brenvale.h"

#include <functional>

#include "platform/ui/controls/ExtCtrls.h"
#include "platform/ui/menus/Menus.h"
#include "tests/platform/ui/MdiMaximizeTable.h"
#include "tests/skin/windows/BrenvaleTestSupport.h"

using namespace brvtest;

class BrenvaleMDITest : public BrenvaleTest {
 protected:
  TForm* main = nullptr;
  TspBrenvale* mainCtl = nullptr;

  // The application's main form as a skinned MDI form of 600 x 400.
  void SkinnedFrame(const TFixtureOptions& o = {}) {
    main = NewForm(0, 0, 600, 400);
    main->SetName("Main");
    main->SetCaption("Main");
    main->SetFormStyle(fsMDIForm);
    form = main;
    mainCtl = ctl = new TspBrenvale(main);
    LoadFixtureSkin(o);
    mainCtl->SetSkinData(skin);
    Show();
    ASSERT_NE(main->ClientHandle(), nullptr);
  }
  TForm* Child(const std::string& name, int x = 10, int y = 10) {
    auto* c = new TForm(&app);
    c->SetName(name);
    c->SetCaption(name);
    c->SetFormStyle(fsMDIChild);
    c->SetBounds(x, y, 200, 150);
    auto* k = new TspBrenvale(c);
    k->SetSkinData(skin);
    c->Show();
    Idle();
    return c;
  }
  static TspBrenvale* Ctl(TForm* f) { return FindController(f); }
  // The MDI client window's size.
  TSize ClientArea() {
    RECT r{};
    GetClientRect(main->ClientHandle(), &r);
    return TSize{r.Right, r.Bottom};
  }
  // A pixel of the MDI client window, in its client coordinates.
  TColor MDIPixel(int x, int y) {
    POINT o{x, y};
    ClientToScreen(main->ClientHandle(), &o);
    return TColor(s.display.PixelAt(main->Handle(), o.X - main->Left(), o.Y - main->Top()));
  }
};

// The hooked client window has no border and shows the skin's background:
// the frame picture's client part, or the MDI background picture when the
// skin names one; without a skin, the application workspace colour.
TEST_F(BrenvaleMDITest, TheClientWindowShowsTheSkinsBackgroundWithoutABorder) {
  SkinnedFrame();
  EXPECT_TRUE(mainCtl->MDIClientHooked());
  struct TCase {
    const char* name;
    const char* formInfo;  // nullptr: no skin
    TColor at0, at14;      // MDI-client pixels at (0, 0) and (14, 0)
  };
  const TCase cases[] = {
      {"frame picture", "", kClient, kClient},
      // The caption buttons' picture tiled: normal, active and down cells.
      {"MDI background picture", "mdibgpictureindex=0\n", kObjNormal, kObjActive},
      // A picture without pixels or an index past the list: the button
      // face, never a division by the picture's size.
      {"MDI picture without pixels", "mdibgpictureindex=1\n", TColor(ColorToRGB(clBtnFace)),
       TColor(ColorToRGB(clBtnFace))},
      {"MDI picture past the list", "mdibgpictureindex=9\n", TColor(ColorToRGB(clBtnFace)),
       TColor(ColorToRGB(clBtnFace))},
      {"no skin", nullptr, TColor(ColorToRGB(clAppWorkSpace)), TColor(ColorToRGB(clAppWorkSpace))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.formInfo) {
      TFixtureOptions o;
      o.extraFormInfo = c.formInfo;
      std::string ini = FrameIni(o);
      // A second picture entry with no file.
      const std::string pictures = "activepicturescount=1\n0=buttons.bmp\n";
      ASSERT_NE(ini.find(pictures), std::string::npos);
      ini.replace(ini.find(pictures), pictures.size(), "activepicturescount=2\n0=buttons.bmp\n1=\n");
      folder_.WriteText("Skin.ini", ini);
      ASSERT_TRUE(skin->LoadFromFile(folder_.Path("Skin.ini")));
    } else {
      mainCtl->SetSkinData(nullptr);
    }
    Idle();
    RECT wr{}, cr{}, fc{};
    GetWindowRect(main->ClientHandle(), &wr);
    GetClientRect(main->ClientHandle(), &cr);
    GetClientRect(main->Handle(), &fc);
    EXPECT_EQ(wr.Right - wr.Left, cr.Right);
    EXPECT_EQ(wr.Bottom - wr.Top, cr.Bottom);
    EXPECT_EQ(cr.Right, fc.Right);
    EXPECT_EQ(cr.Bottom, fc.Bottom);
    EXPECT_EQ(MDIPixel(0, 0), c.at0);
    EXPECT_EQ(MDIPixel(14, 0), c.at14);
    if (c.at0 == c.at14) EXPECT_EQ(MDIPixel(cr.Right - 1, cr.Bottom - 1), c.at0);
  }
}

TEST_F(BrenvaleMDITest, AMaximizedChildFillsTheFreeAreaAndFollowsIt) {
  SkinnedFrame();
  TForm* doc = Child("Doc", 20, 30);
  TspBrenvale* k = Ctl(doc);
  const TRect normal = doc->BoundsRect();
  Snapshot("brenvale_mdi_child_normal");
  k->ChangeWindowState(spwsMaximized);
  Idle();
  Snapshot("brenvale_mdi_child_maximized");
  TSize area = ClientArea();
  EXPECT_EQ(doc->BoundsRect(), (TRect{0, 0, area.cx, area.cy}));
  // A zoomed child has no frame of its own; the parent's caption names it.
  EXPECT_EQ(doc->ClientWidth(), doc->Width());
  EXPECT_EQ(doc->ClientHeight(), doc->Height());
  EXPECT_TRUE(mainCtl->ChildMaximized);
  EXPECT_EQ(mainCtl->DefaultCaptionText(), "Main - [Doc]");

  main->SetBounds(0, 0, 700, 500);
  Idle();
  area = ClientArea();
  EXPECT_EQ(area.cx, 700 - 8);
  EXPECT_EQ(doc->BoundsRect(), (TRect{0, 0, area.cx, area.cy}));

  k->ChangeWindowState(spwsNormal);
  Idle();
  EXPECT_EQ(doc->BoundsRect(), normal);
  EXPECT_FALSE(mainCtl->ChildMaximized);
  EXPECT_EQ(mainCtl->DefaultCaptionText(), "Main");
  EXPECT_EQ(doc->ClientWidth(), 200 - 8);
}

// Controls aligned on the MDI form narrow the area maximized children get.
TEST_F(BrenvaleMDITest, AlignedControlsOfTheParentNarrowTheFreeArea) {
  SkinnedFrame();
  auto* bar = new TPanel(main);
  bar->SetParent(main);
  bar->SetAlign(alTop);
  bar->SetHeight(30);
  Idle();
  TForm* doc = Child("Doc");
  Ctl(doc)->ChangeWindowState(spwsMaximized);
  Idle();
  RECT fc{};
  GetClientRect(main->Handle(), &fc);
  EXPECT_EQ(doc->Width(), fc.Right);
  EXPECT_EQ(doc->Height(), fc.Bottom - 30);
}

// After a load of its own skin the MDI form refits maximized children and
// puts minimized ones back in their slots; another skin data's load does not.
TEST_F(BrenvaleMDITest, AfterASkinLoadChildrenAreRefittedAndReplaced) {
  SkinnedFrame();
  auto* other = new TspSkinData(main);
  TForm* big = Child("Big");
  TForm* small = Child("Small", 40, 40);
  Ctl(big)->ChangeWindowState(spwsMaximized);
  Ctl(small)->ChangeWindowState(spwsMinimized);
  Idle();
  const TSize area = ClientArea();
  const int slotH = Ctl(small)->MinFrameHeight();
  ASSERT_EQ(small->Top(), area.cy - slotH);
  for (TspSkinData* data : {other, skin}) {
    SCOPED_TRACE(data == skin ? "own skin data" : "another skin data");
    // Out of place, as after the parent's free area changed.
    big->SetBounds(5, 5, 100, 100);
    small->SetBounds(50, 60, small->Width(), small->Height());
    Idle();
    main->Perform(SKINMSG_AFTERLOAD, WPARAM(data), kSkinMessageLParam);
    Idle();
    if (data == other) {
      EXPECT_EQ(big->BoundsRect(), (TRect{5, 5, 105, 105}));
      EXPECT_EQ(small->Left(), 50);
    } else {
      EXPECT_EQ(big->BoundsRect(), (TRect{0, 0, area.cx, area.cy}));
      EXPECT_EQ(small->Left(), 0);
      EXPECT_EQ(small->Top(), area.cy - slotH);
    }
  }
}

TEST_F(BrenvaleMDITest, ChildrenAreListedInTheWindowMenu) {
  SkinnedFrame();
  auto* menu = new TMainMenu(main);
  auto* window = new TMenuItem(menu);
  window->SetCaption("&Window");
  menu->Items()->Add(window);
  main->SetWindowMenu(window);
  TForm* a = Child("A");
  TForm* b = Child("B", 60, 60);
  auto items = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < window->Count(); ++i) {
      TMenuItem* it = window->Items(i);
      out.push_back(it->Name() + "=" + it->Caption() + (it->Checked() ? "*" : ""));
    }
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(items(), (V{"A_BVLCHILDITEM=A", "B_BVLCHILDITEM=B*"}));
  a->SetCaption("photo.jpg");
  Idle();
  EXPECT_EQ(items(), (V{"A_BVLCHILDITEM=photo.jpg", "B_BVLCHILDITEM=B*"}));
  // The item brings its child back: restored by its controller, shown on top.
  Ctl(a)->ChangeWindowState(spwsMinimized);
  Idle();
  window->Items(0)->Click();
  Idle();
  EXPECT_EQ(Ctl(a)->WindowState, spwsNormal);
  EXPECT_EQ(main->ActiveMDIChild(), a);
  EXPECT_EQ(items(), (V{"A_BVLCHILDITEM=photo.jpg*", "B_BVLCHILDITEM=B"}));
  // Hidden or gone, a child's item goes; the last one takes any left.
  b->Hide();
  Idle();
  EXPECT_EQ(items(), (V{"A_BVLCHILDITEM=photo.jpg*"}));
  delete a;
  Idle();
  EXPECT_EQ(items(), V{});
  // The window menu itself freed: the form forgets it.
  delete window;
  EXPECT_EQ(main->WindowMenu(), nullptr);
}

// An MDI form refuses the SkinnableForm switch while it has children.
TEST_F(BrenvaleMDITest, TheSwitchWaitsForAnMDIFormWithoutChildren) {
  SkinnedFrame();
  TForm* doc = Child("Doc");
  skin->SetSkinnableForm(false);
  Idle();
  EXPECT_TRUE(mainCtl->Skinnable);
  // Children take no part in the switch.
  EXPECT_TRUE(Ctl(doc)->Skinnable);
  delete doc;
  Idle();
  skin->SetSkinnableForm(true);
  skin->SetSkinnableForm(false);
  Idle();
  EXPECT_FALSE(mainCtl->Skinnable);
  EXPECT_TRUE(mainCtl->MDIClientHooked());
  skin->SetSkinnableForm(true);
  Idle();
  EXPECT_TRUE(mainCtl->Skinnable);
  EXPECT_EQ(MDIPixel(0, 0), kClient);
}

// What closes the MDI form's menus closes those of its active child too.
TEST_F(BrenvaleMDITest, ThePreStepOfTheParentReachesTheActiveChild) {
  SkinnedFrame();
  TForm* doc = Child("Doc");
  TspBrenvale* k = Ctl(doc);
  ASSERT_EQ(main->ActiveMDIChild(), doc);
  int closed = 0;
  k->OnSkinMenuClose = [&](TObject*) { ++closed; };
  // A menu the child's frame opened.
  k->SkinMenuOpen = true;
  main->Perform(WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(k->SkinMenuOpen);
  EXPECT_EQ(closed, 1);
  // Messages outside the pre-step's list leave it open.
  k->SkinMenuOpen = true;
  main->Perform(WM_NULL, 0, 0);
  EXPECT_TRUE(k->SkinMenuOpen);
  k->SkinMenuOpen = false;
}

// A maximized child that goes takes the parent's maximized-child state with
// it: the caption no longer names it. A child left behind takes the state
// over, as on Windows, and the caption names that one.
TEST_F(BrenvaleMDITest, AMaximizedChildThatGoesLeavesTheParentsCaption) {
  SkinnedFrame();
  for (const bool another : {false, true}) {
    SCOPED_TRACE(another ? "another child left" : "the only child");
    while (main->MDIChildCount()) delete main->MDIChildren(0);
    Idle();
    TForm* keep = another ? Child("Keep") : nullptr;
    TForm* doc = Child("Doc", 40, 40);
    Ctl(doc)->ChangeWindowState(spwsMaximized);
    Idle();
    ASSERT_TRUE(mainCtl->ChildMaximized);
    ASSERT_EQ(mainCtl->DefaultCaptionText(), "Main - [Doc]");
    delete doc;
    Idle();
    EXPECT_EQ(mainCtl->ChildMaximized, another);
    EXPECT_EQ(mainCtl->DefaultCaptionText(), another ? "Main - [Keep]" : "Main");
    if (keep) {
      EXPECT_EQ(Ctl(keep)->WindowState, spwsMaximized);
      EXPECT_EQ(keep->BoundsRect(), (TRect{0, 0, ClientArea().cx, ClientArea().cy}));
    }
  }
}

// The MDI form's title watch wraps the controller's procedure; freeing the
// controller leaves that wrapper calling what lay beneath it.
TEST_F(BrenvaleMDITest, AControllerFreedUnderTheTitleWatchPassesMessagesOn) {
  SkinnedFrame();
  TForm* doc = Child("Doc", 40, 40);
  ASSERT_NE(main->WindowProc.Object(), static_cast<const void*>(mainCtl));  // wrapped
  delete mainCtl;
  mainCtl = ctl = nullptr;
  main->SetCaption("Renamed");
  Idle();
  char text[64] = {};
  GetWindowText(main->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "Renamed");
  doc->SetCaption("Doc 2");
  Idle();
  EXPECT_EQ(doc->Caption(), "Doc 2");
}

// The frame's window title (what a task bar shows) names a child the form
// maximised (as the MDI client does for the child coming up), and drops it
// once that child leaves the maximized state through the frame's buttons or
// the form.
TEST_F(BrenvaleMDITest, TheWindowTitleDropsTheChildOnceItIsNoLongerMaximized) {
  SkinnedFrame();
  const struct {
    const char* name;
    std::function<void(TForm*)> leave;
  } cases[] = {
      {"controller restores", [](TForm* c) { Ctl(c)->ChangeWindowState(spwsNormal); }},
      {"controller minimizes", [](TForm* c) { Ctl(c)->ChangeWindowState(spwsMinimized); }},
      {"form restores", [](TForm* c) { c->SetWindowState(wsNormal); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* doc = Child("Doc", 40, 40);
    doc->SetWindowState(wsMaximized);
    Idle();
    ASSERT_NE(s.display.Native(main->Handle()), nullptr);
    EXPECT_EQ(s.display.Native(main->Handle())->title, "Main - [Doc]");
    c.leave(doc);
    Idle();
    EXPECT_EQ(s.display.Native(main->Handle())->title, "Main");
    EXPECT_EQ(mainCtl->DefaultCaptionText(), "Main");
    EXPECT_NE(doc->WindowState(), wsMaximized);
    delete doc;
    Idle();
  }
}

// A skinned child minimized any way (its frame's button, the form, a window
// command, ShowWindow), from normal or maximized, becomes its frame's own
// caption bar beside the icon already at the client's bottom-left corner,
// for the window layer and the form as much as for its frame; restored any
// way (its frame, the form, a window command, ShowWindow, a double click on
// its caption), it comes back active at the bounds it had before.
TEST_F(BrenvaleMDITest, AMinimizedChildIsItsCaptionBarBesideTheOtherIconsAndComesBack) {
  SkinnedFrame();
  struct TWay {
    const char* name;
    std::function<void(TForm*)> act;
  };
  const TWay minimize[] = {
      {"the frame", [](TForm* c) { Ctl(c)->ChangeWindowState(spwsMinimized); }},
      {"WindowState", [](TForm* c) { c->SetWindowState(wsMinimized); }},
      {"SC_MINIMIZE", [](TForm* c) { SendMessage(c->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
      {"SW_MINIMIZE", [](TForm* c) { ShowWindow(c->Handle(), SW_MINIMIZE); }},
  };
  const TWay restore[] = {
      {"the frame", [](TForm* c) { Ctl(c)->ChangeWindowState(spwsNormal); }},
      {"WindowState", [](TForm* c) { c->SetWindowState(wsNormal); }},
      {"SC_RESTORE", [](TForm* c) { SendMessage(c->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0); }},
      {"SW_RESTORE", [](TForm* c) { ShowWindow(c->Handle(), SW_RESTORE); }},
      {"a double click on the caption",
       [this](TForm* c) {
         RECT wr{};
         GetWindowRect(c->Handle(), &wr);
         for (int i = 0; i < 2; ++i) s.display.Click(wr.Left + 30, wr.Top + 12);
         app.ProcessMessages();
       }},
  };
  const TSize area = ClientArea();
  int round = 0;
  for (const bool fromMaximized : {false, true})
    for (const TWay& way : minimize) {
      const TWay& back = restore[round++ % std::size(restore)];
      SCOPED_TRACE(testing::Message() << (fromMaximized ? "maximized, " : "normal, ") << "by " << way.name
                                      << ", back by " << back.name);
      while (main->MDIChildCount()) delete main->MDIChildren(0);
      Idle();
      TForm* other = Child("Other", 300, 50);
      other->SetWindowState(wsMinimized);
      Idle();
      const int w = Ctl(other)->MinFrameWidth(), h = Ctl(other)->MinFrameHeight();
      ASSERT_LT(h, 40);  // the frame's own caption bar, not its whole picture
      const TRect first{0, area.cy - h, w, area.cy};
      ASSERT_EQ(other->BoundsRect(), first);
      TForm* doc = Child("Doc", 40, 30);
      const TRect normal = doc->BoundsRect();
      if (fromMaximized) {
        Ctl(doc)->ChangeWindowState(spwsMaximized);
        Idle();
        ASSERT_TRUE(mainCtl->ChildMaximized);
      }
      way.act(doc);
      Idle();
      EXPECT_TRUE(IsIconic(doc->Handle()));
      EXPECT_EQ(doc->WindowState(), wsMinimized);
      EXPECT_EQ(Ctl(doc)->WindowState, spwsMinimized);
      EXPECT_EQ(doc->BoundsRect(), (TRect{w, area.cy - h, 2 * w, area.cy}));
      EXPECT_EQ(other->BoundsRect(), first);
      EXPECT_FALSE(mainCtl->ChildMaximized);
      EXPECT_EQ(mainCtl->DefaultCaptionText(), "Main");
      // Its caption band drawn, the client background where the window was.
      EXPECT_EQ(MDIPixel(w + 30, area.cy - h + 8), kTop);
      EXPECT_EQ(MDIPixel(100, 100), kClient);
      if (round == 1) {
        form = main;
        Snapshot("brenvale_mdi_child_minimized");
      }
      Advance(1000);  // no double click with the next press

      back.act(doc);
      Idle();
      EXPECT_FALSE(IsIconic(doc->Handle()));
      EXPECT_EQ(doc->WindowState(), wsNormal);
      EXPECT_EQ(Ctl(doc)->WindowState, spwsNormal);
      EXPECT_EQ(doc->BoundsRect(), normal);
      EXPECT_EQ(main->ActiveMDIChild(), doc);
      EXPECT_EQ(other->BoundsRect(), first);
      EXPECT_EQ(MDIPixel(40 + 100, 30 + 10), kTop);
      Advance(1000);
    }
}

// Another child made active, each way: the one going down keeps the skin's
// frame and client as they are, with nothing of the default frame under
// them (the default frame is wider than the fixture's and would show in the
// client's edge), and the frame shows what a full repaint gives.
TEST_F(BrenvaleMDITest, ActivatingAnotherChildLeavesNothingAFullRepaintWouldChange) {
  SkinnedFrame();
  struct TWay {
    const char* name;
    std::function<void(TForm* icon)> act;
  };
  const TWay ways[] = {
      {"Ctrl+F6",
       [this](TForm*) {
         s.display.KeyDown(VK_CONTROL);
         s.display.KeyPress(VK_F6);
         s.display.KeyUp(VK_CONTROL);
         app.ProcessMessages();
       }},
      {"Ctrl+Shift+F6",
       [this](TForm*) {
         s.display.KeyDown(VK_CONTROL);
         s.display.KeyDown(VK_SHIFT);
         s.display.KeyPress(VK_F6);
         s.display.KeyUp(VK_SHIFT);
         s.display.KeyUp(VK_CONTROL);
         app.ProcessMessages();
       }},
      {"Next", [this](TForm*) { main->Next(); }},
      {"the icon restored by its frame", [](TForm* icon) { Ctl(icon)->ChangeWindowState(spwsNormal); }},
      {"the icon restored by SC_RESTORE",
       [](TForm* icon) { SendMessage(icon->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0); }},
      {"the active child minimized, then ArrangeIcons",
       [this](TForm*) {
         main->ActiveMDIChild()->SetWindowState(wsMinimized);
         Idle();
         main->ArrangeIcons();
       }},
  };
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.name);
    while (main->MDIChildCount()) delete main->MDIChildren(0);
    Idle();
    TForm* icon = Child("Icon", 300, 150);
    icon->SetWindowState(wsMinimized);
    Idle();
    Child("A", 10, 10);
    Child("B", 60, 40);
    TForm* c = Child("C", 110, 70);
    ASSERT_EQ(main->ActiveMDIChild(), c);
    // Each child shown became the active one in turn; the comparison
    // leaves the frame fully repainted.
    EXPECT_EQ(DifferenceFromFullRepaint(main->Handle()), "") << "with the children shown";
    way.act(icon);
    Idle();
    EXPECT_NE(main->ActiveMDIChild(), c);
    EXPECT_EQ(DifferenceFromFullRepaint(main->Handle()), "");
    Advance(1000);
  }
}

// Any maximize (the form's state, the window command, ShowWindow) is undone
// by any restore, on the active child or one under another, as on the plain
// frame; the frame follows the window: maximized, the child has no frame
// and the main form's caption names it, restored, its frame is back.
TEST_F(BrenvaleMDITest, AnyMaximizeIsUndoneByAnyRestore) {
  SkinnedFrame();
  main->SetBounds(0, 0, 420, 320);  // no larger than the cases need: each step compares every pixel
  Idle();
  // The frame's maximize and restore events since the last look, once each.
  int maximizes = 0, restores = 0;
  mditable::TFixture f;
  f.frame = main;
  f.child = [&, this](const std::string& name, const TRect& b) {
    TForm* c = Child(name, b.Left, b.Top);
    c->SetBounds(b.Left, b.Top, b.Width(), b.Height());
    Idle();
    if (name == "Doc") {
      maximizes = restores = 0;
      Ctl(c)->OnMaximize = [&](TObject*) { ++maximizes; };
      Ctl(c)->OnRestore = [&](TObject*) { ++restores; };
    }
    return c;
  };
  f.idle = [this] { Idle(); };
  f.shownTitle = [this] { return s.display.Native(main->Handle())->title; };
  f.differenceFromFullRepaint = [this](HWND top) { return DifferenceFromFullRepaint(top); };
  f.looksWrong = [&, this](TForm* c, bool maximized) {
    std::string wrong;
    if ((Ctl(c)->WindowState == spwsMaximized) != maximized) wrong += "the frame's state; ";
    if (maximizes != (maximized ? 1 : 0) || restores != (maximized ? 0 : 1))
      wrong += std::to_string(maximizes) + " maximize and " + std::to_string(restores) + " restore events; ";
    maximizes = restores = 0;
    const int frameW = c->Width() - c->ClientWidth(), frameH = c->Height() - c->ClientHeight();
    if (maximized && (frameW || frameH)) wrong += "a frame round the maximized child; ";
    if (!maximized && (frameW != 8 || frameH != 24 + 4)) wrong += "not the skin's frame round the child; ";
    if (mainCtl->ChildMaximized != maximized) wrong += "the main form's maximized-child state; ";
    const std::string caption = maximized ? "Main - [Doc]" : "Main";
    if (mainCtl->DefaultCaptionText() != caption) wrong += "the main form's caption is " + mainCtl->DefaultCaptionText();
    return wrong;
  };
  mditable::RunMaximizeRestoreTable(f);
}

// The skinned client, without a border of its own, still shows scroll bars
// over whatever a child reaches beyond it, as the plain client does, and
// scrolling brings the child into view.
TEST_F(BrenvaleMDITest, TheClientShowsScrollBarsOverAChildOutsideIt) {
  SkinnedFrame();
  const TSize area = ClientArea();
  const HWND client = main->ClientHandle();
  auto bars = [&] { return GetWindowLong(client, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL); };
  TForm* doc = Child("Doc", 10, 10);
  ASSERT_EQ(bars(), 0);
  doc->SetBounds(area.cx - 50, area.cy - 40, 200, 150);
  Idle();
  ASSERT_EQ(bars(), WS_HSCROLL | WS_VSCROLL);
  form = main;
  Snapshot("brenvale_mdi_client_scroll_bars");
  // The bars take their room from the client and are drawn there.
  const int bar = GetSystemMetrics(SM_CXVSCROLL), barH = GetSystemMetrics(SM_CYHSCROLL);
  RECT wr{}, cr{};
  GetWindowRect(client, &wr);
  GetClientRect(client, &cr);
  EXPECT_EQ(cr.Right, wr.Right - wr.Left - bar);
  EXPECT_EQ(cr.Bottom, wr.Bottom - wr.Top - barH);
  EXPECT_EQ(SendMessage(client, WM_NCHITTEST, 0, MAKELPARAM(wr.Right - bar / 2, wr.Top + 40)), HTVSCROLL);
  EXPECT_EQ(SendMessage(client, WM_NCHITTEST, 0, MAKELPARAM(wr.Left + 40, wr.Bottom - barH / 2)), HTHSCROLL);
  EXPECT_EQ(DifferenceFromFullRepaint(main->Handle()), "");
  // Drawn there: no pixel of either bar shows the skin's background.
  int background = 0;
  for (int y = wr.Top; y < wr.Bottom; ++y)
    for (int x = wr.Left; x < wr.Right; ++x)
      if ((x >= wr.Right - bar || y >= wr.Bottom - barH) &&
          TColor(s.display.PixelAt(main->Handle(), x - main->Left(), y - main->Top())) == kClient)
        ++background;
  EXPECT_EQ(background, 0);
  // A press on the horizontal bar's right arrow moves the child a line left.
  const int left = doc->Left();
  s.display.Click(wr.Right - bar - barH / 2, wr.Bottom - barH / 2);
  app.ProcessMessages();
  Idle();
  EXPECT_EQ(doc->Left(), left - bar);
  // Scrolled to the end both ways, all of the child is in view and the bars go.
  SendMessage(client, WM_HSCROLL, SB_RIGHT, 0);
  SendMessage(client, WM_VSCROLL, SB_BOTTOM, 0);
  SendMessage(client, WM_VSCROLL, SB_ENDSCROLL, 0);
  Idle();
  GetClientRect(client, &cr);
  EXPECT_GE(doc->Left(), 0);
  EXPECT_GE(doc->Top(), 0);
  EXPECT_LE(doc->Left() + doc->Width(), cr.Right);
  EXPECT_LE(doc->Top() + doc->Height(), cr.Bottom);
  EXPECT_EQ(bars(), 0);
  EXPECT_EQ(DifferenceFromFullRepaint(main->Handle()), "");
  // Without a controller the client gets its sunken edge back.
  delete mainCtl;
  mainCtl = ctl = nullptr;
  Idle();
  EXPECT_TRUE(GetWindowLong(client, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
}
