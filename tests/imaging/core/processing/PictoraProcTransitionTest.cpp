/*
 * Checks the transition effects with small built pictures whose pixels name their own position and
 * origin, so each drawn frame can be compared as a readable string. The fixture makes a source and
 * a target of one size, starts an effect and draws frames at absolute steps from 0 to 1024 through
 * DrawFrame. The run tests go through TransitionStep under a hand-advanced clock instead, and
 * check the paint lock, the timer, the update count and the view's canvas. The random effects are
 * checked by replaying, from the same seed, the generator calls the effect must make.
 */
#include "imaging/core/processing/pictoraproc_transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/rtl/threads/Clock.h"
#include "platform/rtl/text/Random.h"
#include "platform/ui/forms/Timer.h"
#include "tests/imaging/core/processing/ProcTestView.h"

namespace {

// Source pixel (x, y) is (b, g, r) = (x, y, 10), target (x, y, 20): a frame
// pixel reads back as "s<x><y>" or "t<x><y>", red as "R", anything else as
// its three bytes.
std::unique_ptr<TBitmap> TransPicture(int w, int h, Byte tag) {
  // The 24-bit format gives three bytes per pixel, and every offset of 3 * x in these tests relies
  // on that.
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<Byte*>(b->ScanLine(y));
    // Blue carries x and green carries y, so the names stay readable only up to 255; the widest
    // picture here is 100.
    for (int x = 0; x < w; ++x) row[3 * x] = Byte(x), row[3 * x + 1] = Byte(y), row[3 * x + 2] = tag;
  }
  return b;
}

std::string TransName(const Byte* p) {
  // Pure red is tested first; it cannot be a source or target pixel, whose third byte is always 10
  // or 20.
  if (p[0] == 0 && p[1] == 0 && p[2] == 255) return "R";
  // For example, the bytes (2, 1, 20) read as "t21".
  if (p[2] == 10 || p[2] == 20)
    return std::string(p[2] == 10 ? "s" : "t") + std::to_string(p[0]) + std::to_string(p[1]);
  // For example, a background of RGB(1, 2, 3) is stored as 3, 2, 1 and reads as "3/2/1".
  return std::to_string(p[0]) + "/" + std::to_string(p[1]) + "/" + std::to_string(p[2]);
}

// Rows top first, pixels separated by spaces, rows by " | ".
std::string TransFrame(TVQTransitionEffects& t) {
  std::string s;
  // The frame is the effect's own working picture, which each DrawFrame redraws.
  TBitmap* f = t.FramePicture();
  for (int y = 0; y < f->Height(); ++y) {
    if (y) s += " | ";
    const auto* row = static_cast<const Byte*>(f->ScanLine(y));
    // On a 4 x 2 picture showing only the source, this gives "s00 s10 s20 s30 | s01 s11 s21 s31".
    for (int x = 0; x < f->Width(); ++x) s += (x ? " " : "") + TransName(row + 3 * x);
  }
  return s;
}

class TransitionFrames : public ::testing::Test {
 protected:
  // A failed assertion here only returns from Begin; the calling test goes on.
  void Begin(TVQTransitionType type, int w, int h) {
    source_ = TransPicture(w, h, 10);
    target_ = TransPicture(w, h, 20);
    effects_.Start(source_.get(), target_.get(), type);
    ASSERT_TRUE(effects_.Running());
  }
  // The step is absolute, from 0 to 1024, not an increment.
  std::string At(int a) {
    effects_.DrawFrame(a);
    return TransFrame(effects_);
  }
  TProcTestView view_;
  // It is declared after view_, so the view is already built when its address is passed; members
  // are built in declaration order.
  TVQTransitionEffects effects_{&view_};
  std::unique_ptr<TBitmap> source_, target_;
};

}  // namespace

// ---- frames ------------------------------------------------------------------------------

// Each effect at three steps on a 4 x 2 picture; the adding effects draw
// their steps in order, as the timer does.
TEST_F(TransitionFrames, WipesShiftsAndOpeningsAtStartMiddleAndEnd) {
  struct Case {
    TVQTransitionType type;
    const char* at0;
    const char* at512;
    const char* at1024;
  };
  // S and T are the frames of the plain source and the plain target, used where a case leaves at0
  // or at1024 empty.
  const std::string S = "s00 s10 s20 s30 | s01 s11 s21 s31";
  const std::string T = "t00 t10 t20 t30 | t01 t11 t21 t31";
  // Step 512 is half of 1024: two of the four columns, or one of the two rows.
  const Case cases[] = {
      {vqttLeftRight1, "", "t00 t10 s20 s30 | t01 t11 s21 s31", ""},
      {vqttLeftRight2, "R s10 s20 s30 | R s11 s21 s31", "t00 t10 R s30 | t01 t11 R s31", ""},
      {vqttRightLeft1, "", "s00 s10 t20 t30 | s01 s11 t21 t31", ""},
      {vqttRightLeft2, "", "s00 s10 R t30 | s01 s11 R t31", "R t10 t20 t30 | R t11 t21 t31"},
      // Round(2 x 512 / 1024) = 1 row.
      {vqttUpDown1, "", "t00 t10 t20 t30 | s01 s11 s21 s31", ""},
      {vqttUpDown2, "R R R R | s01 s11 s21 s31", "t00 t10 t20 t30 | R R R R", ""},
      {vqttDownUp1, "", "s00 s10 s20 s30 | t01 t11 t21 t31", ""},
      {vqttDownUp2, "", "s00 s10 s20 s30 | R R R R", "R R R R | t01 t11 t21 t31"},
      // The target's top-left 2 x 1 lands at the bottom right, and so on.
      {vqttFromUpLeft, "", "t21 t31 s20 s30 | s01 s11 s21 s31", ""},
      {vqttFromUpRight, "", "s00 s10 t01 t11 | s01 s11 s21 s31", ""},
      {vqttFromBottomLeft, "", "s00 s10 s20 s30 | t20 t30 s21 s31", ""},
      {vqttFromBottomRight, "", "s00 s10 s20 s30 | s01 s11 t00 t10", ""},
      {vqttMoveLeftRight1, "", "t20 t30 s00 s10 | t21 t31 s01 s11", ""},
      {vqttMoveLeftRight2, "", "t00 t10 s00 s10 | t01 t11 s01 s11", ""},
      {vqttMoveRightLeft1, "", "s20 s30 t00 t10 | s21 s31 t01 t11", ""},
      {vqttMoveRightLeft2, "", "s00 s10 t00 t10 | s01 s11 t01 t11", ""},
      {vqttMoveUpDown1, "", "t01 t11 t21 t31 | s00 s10 s20 s30", ""},
      {vqttMoveUpDown2, "", "t00 t10 t20 t30 | s00 s10 s20 s30", ""},
      {vqttMoveDownUp1, "", "s01 s11 s21 s31 | t00 t10 t20 t30", ""},
      {vqttMoveDownUp2, "", "s01 s11 s21 s31 | t01 t11 t21 t31", ""},
      // Rectangle at (2 - 1, 1 - 0) of 2 x 1.
      {vqttCenter1, "", "s00 s10 s20 s30 | s01 t11 t21 s31", ""},
      {vqttCenter2, "", "t00 t10 t20 t30 | t01 s11 s21 t31", ""},
      // The whole picture shrunk into 2 x 1 by the nearest rule: columns 0 and 2, row 0.
      {vqttCenterZoom1, "", "s00 s10 s20 s30 | s01 t00 t20 s31", ""},
      {vqttCenterZoom2, "", "t00 t10 t20 t30 | t01 s00 s20 t31", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    // On the first pass nothing is running, and Stop does nothing, as another test checks.
    effects_.Stop();
    Begin(c.type, 4, 2);
    // An empty at0 means that step 0 shows the plain source.
    EXPECT_EQ(At(0), *c.at0 ? std::string(c.at0) : S);
    EXPECT_EQ(At(512), c.at512);
    // An empty at1024 means that the last step shows the plain target.
    const std::string at1024 = *c.at1024 ? c.at1024 : T;
    EXPECT_EQ(At(1024), at1024);
  }
}

TEST_F(TransitionFrames, BlendsAndFadesWorkPerChannel) {
  source_ = std::make_unique<TBitmap>();
  source_->SetPixelFormat(pf24bit);
  source_->SetSize(2, 1);
  target_ = std::make_unique<TBitmap>();
  target_->SetPixelFormat(pf24bit);
  target_->SetSize(2, 1);
  auto* s = static_cast<Byte*>(source_->ScanLine(0));
  auto* t = static_cast<Byte*>(target_->ScanLine(0));
  // The first pixel blends (100, 50, 0) towards (201, 51, 255); the second goes from white to
  // black.
  const Byte sv[6] = {100, 50, 0, 255, 255, 255}, tv[6] = {201, 51, 255, 0, 0, 0};
  std::copy_n(sv, 6, s);
  std::copy_n(tv, 6, t);
  // RGB takes red first, while the frame stores blue first, so the expectations list these values
  // in the reverse order.
  view_.background = RGB(40, 80, 120);  // b 120, g 80, r 40
  auto pixel = [&](int x) {
    const auto* f = static_cast<const Byte*>(effects_.FramePicture()->ScanLine(0)) + 3 * x;
    return std::vector<int>{f[0], f[1], f[2]};
  };
  effects_.Start(source_.get(), target_.get(), vqttCrossDissolve);
  effects_.DrawFrame(512);
  // (100 x 512 + 201 x 512) >> 10 = 150; the 0.5 is dropped by the shift, and red gives (255 x
  // 512) >> 10 = 127.
  EXPECT_EQ(pixel(0), (std::vector<int>{150, 50, 127}));
  effects_.DrawFrame(256);  // (255 x 768) >> 10 = 191
  EXPECT_EQ(pixel(1), (std::vector<int>{191, 191, 191}));
  // Cross dissolve recomputes each frame from the source and the target, so steps need not come in
  // order.
  effects_.DrawFrame(0);
  EXPECT_EQ(pixel(0), (std::vector<int>{100, 50, 0}));
  effects_.DrawFrame(1024);
  EXPECT_EQ(pixel(0), (std::vector<int>{201, 51, 255}));
  effects_.Stop();

  effects_.Start(source_.get(), target_.get(), vqttFadeOut);
  effects_.DrawFrame(256);  // (bg x 256 + s x 768) >> 10
  // The red channel is (40 x 256 + 0 x 768) >> 10 = 10.
  EXPECT_EQ(pixel(0), (std::vector<int>{(120 * 256 + 100 * 768) >> 10, (80 * 256 + 50 * 768) >> 10, 10}));
  effects_.DrawFrame(1024);
  // At the last step only the background is left, whatever the source was.
  EXPECT_EQ(pixel(1), (std::vector<int>{120, 80, 40}));
  effects_.Stop();

  effects_.Start(source_.get(), target_.get(), vqttFadeIn);
  effects_.DrawFrame(0);
  EXPECT_EQ(pixel(0), (std::vector<int>{120, 80, 40}));
  effects_.DrawFrame(768);
  // For blue, (30720 + 154368) >> 10 = 180.
  EXPECT_EQ(pixel(0), (std::vector<int>{(120 * 256 + 201 * 768) >> 10, (80 * 256 + 51 * 768) >> 10,
                                          (40 * 256 + 255 * 768) >> 10}));
  effects_.Stop();

  // Out to the background by the middle, then in from it.
  effects_.Start(source_.get(), target_.get(), vqttFadeOutIn);
  effects_.DrawFrame(512);
  // At the middle both pixels are the background, where the out and in halves meet.
  EXPECT_EQ(pixel(0), (std::vector<int>{120, 80, 40}));
  EXPECT_EQ(pixel(1), (std::vector<int>{120, 80, 40}));
  effects_.DrawFrame(256);  // FadeOut at 512
  EXPECT_EQ(pixel(1), (std::vector<int>{(120 * 512 + 255 * 512) >> 10, (80 * 512 + 255 * 512) >> 10,
                                          (40 * 512 + 255 * 512) >> 10}));
  effects_.DrawFrame(1024);
  // At the end the target is whole.
  EXPECT_EQ(pixel(0), (std::vector<int>{201, 51, 255}));
}

TEST_F(TransitionFrames, RoundedWipesStopAtTheLastColumnAndRow) {
  // Round(3 x 512 / 1024) = 2 (halves to even) from both ends: the wipe
  // would reach column 3 and row 3 of a 3 x 3 picture.
  Begin(vqttRightLeft1, 3, 3);
  // Step 0 is drawn first, as the timer would, before the middle step.
  At(0);
  EXPECT_EQ(At(512), "s00 s10 t20 | s01 s11 t21 | s02 s12 t22");
  // Row padding (three bytes after nine) is untouched.
  for (int y = 0; y < 3; ++y) {
    const auto* row = static_cast<const Byte*>(effects_.FramePicture()->ScanLine(y));
    // The OR is zero only if all three padding bytes are zero.
    EXPECT_EQ(row[9] | row[10] | row[11], 0) << y;
  }
  effects_.Stop();
  Begin(vqttDownUp1, 3, 3);
  At(0);
  EXPECT_EQ(At(512), "s00 s10 s20 | s01 s11 s21 | t02 t12 t22");
  // Step 1024 covers the top row as well.
  EXPECT_EQ(At(1024), "t00 t10 t20 | t01 t11 t21 | t02 t12 t22");
}

TEST_F(TransitionFrames, RandomPointsDrawTheCountOfTheFormulaFromTheGenerator) {
  Begin(vqttRandomPoints, 100, 2);
  At(0);
  // The seed is set before the draw so that the same sequence can be replayed below.
  SetRandSeed(1234);
  effects_.DrawFrame(1024);
  // Round(1024 x 100 x (1024 / 180) / 1024) = Round(568.9) = 569 draws a row.
  SetRandSeed(1234);
  std::vector<std::vector<bool>> drawn(2, std::vector<bool>(100, false));
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 569; ++i) drawn[std::size_t(y)][std::size_t(Random(100))] = true;
  // The generator state after exactly that many calls; matching it shows the effect made the same
  // number of calls.
  const std::uint32_t after = RandSeed();
  effects_.Stop();
  // The replay used up the generator, and after is only known now, so the draw is repeated from a
  // fresh start to compare the state it leaves.
  Begin(vqttRandomPoints, 100, 2);
  At(0);
  SetRandSeed(1234);
  effects_.DrawFrame(1024);
  EXPECT_EQ(RandSeed(), after);
  // Pixels never drawn still show the source at the end.
  for (int y = 0; y < 2; ++y) {
    const auto* row = static_cast<const Byte*>(effects_.FramePicture()->ScanLine(y));
    for (int x = 0; x < 100; ++x)
      EXPECT_EQ(row[3 * x + 2], drawn[std::size_t(y)][std::size_t(x)] ? 20 : 10) << x << "," << y;
  }
  // A later step draws only the difference: 569 already drawn, none more.
  const std::uint32_t seed = RandSeed();
  effects_.DrawFrame(1024);
  // An unchanged state means that no random numbers were taken.
  EXPECT_EQ(RandSeed(), seed);
}

TEST_F(TransitionFrames, RandomBoxesCopyWholeBlocksOfEight) {
  // A 24 x 16 picture holds 3 x 2 blocks of eight.
  Begin(vqttRandomBoxes, 24, 16);
  At(0);
  SetRandSeed(99);
  // a = 512: Round(512 x 6 x (512 / 180) / 1024) = Round(8.53) = 9 boxes.
  effects_.DrawFrame(512);
  SetRandSeed(99);
  std::vector<std::vector<bool>> box(2, std::vector<bool>(3, false));
  for (int i = 0; i < 9; ++i) {
    // Each box takes one number for x and then one for y, and covers the block that holds that
    // point; two hits on one block draw it once.
    const int x = Random(24) / 8, y = Random(16) / 8;
    box[std::size_t(y)][std::size_t(x)] = true;
  }
  // Every pixel of a hit block is the target's, and all the others are the source's.
  for (int y = 0; y < 16; ++y) {
    const auto* row = static_cast<const Byte*>(effects_.FramePicture()->ScanLine(y));
    for (int x = 0; x < 24; ++x)
      EXPECT_EQ(row[3 * x + 2], box[std::size_t(y / 8)][std::size_t(x / 8)] ? 20 : 10) << x << "," << y;
  }
}

// ---- running -------------------------------------------------------------------------------

TEST(TransitionRun, TicksTakeTheStepFromTheClockAndStopAtTheDuration) {
  // Time moves only when Advance is called, so each tick's step follows from the advances below.
  TVirtualClock clock(1000);
  TScopedClock scoped(clock);
  TProcTestView view;
  TVQTransitionEffects effects(&view);
  auto source = TransPicture(4, 2, 10), target = TransPicture(4, 2, 20);
  // This asks for UpdateView at the stop; the update count of 1 below depends on it, and the next
  // test shows 0 without it.
  effects.UpdateAtStop = true;
  effects.Start(source.get(), target.get(), vqttLeftRight1);
  EXPECT_TRUE(effects.Running());
  // Start takes one paint lock, and the stop releases it.
  EXPECT_EQ(view.paintLock, 1);
  EXPECT_TRUE(effects.Timer()->Enabled());
  EXPECT_EQ(effects.Timer()->Interval(), 1u);

  clock.Advance(250);
  // A tick draws the step it already holds and then reads the clock for the next step, so the
  // frame lags one tick behind Step.
  effects.TransitionStep();  // draws step 0, then takes 256
  EXPECT_EQ(effects.Step(), 256);
  EXPECT_EQ(effects.TickCount(), 1);
  EXPECT_EQ(TransFrame(effects), "s00 s10 s20 s30 | s01 s11 s21 s31");
  // The frame went onto the view's canvas at (0, 0).
  const auto* shown = static_cast<const Byte*>(view.canvasBitmap.ScanLine(1));
  EXPECT_EQ(TransName(shown + 3 * 3), "s31");

  clock.Advance(250);
  effects.TransitionStep();  // step 256: one column
  EXPECT_EQ(TransFrame(effects), "t00 s10 s20 s30 | t01 s11 s21 s31");
  EXPECT_EQ(effects.Step(), 512);
  EXPECT_TRUE(effects.Running());

  clock.Advance(600);
  effects.TransitionStep();  // draws step 512, then stops
  EXPECT_FALSE(effects.Running());
  EXPECT_EQ(effects.Step(), 1024);
  // At the stop the last frame drawn was step 512, so column 1 already shows the target.
  EXPECT_EQ(TransName(static_cast<const Byte*>(view.canvasBitmap.ScanLine(0)) + 3), "t10");
  EXPECT_EQ(view.paintLock, 0);
  EXPECT_EQ(view.updates, 1);
  EXPECT_FALSE(effects.Timer()->Enabled());
  // After the stop the working pictures are reduced to one pixel instead of being kept at full
  // size.
  EXPECT_EQ(effects.FramePicture()->Width(), 1);
  EXPECT_EQ(effects.SourcePicture()->Height(), 1);
  EXPECT_EQ(effects.Transition(), vqttLeftRight1);  // kept after the stop
  effects.TransitionStep();  // idle: nothing
  // Idle ticks are counted too.
  EXPECT_EQ(effects.TickCount(), 3);
}

TEST(TransitionRun, StopWhenIdleOrWithoutATransitionTouchesNothing) {
  TProcTestView view;
  TVQTransitionEffects effects(&view);
  view.paintLock = 2;
  effects.Stop();
  EXPECT_EQ(view.paintLock, 2);
  auto source = TransPicture(2, 2, 10), target = TransPicture(2, 2, 20);
  // vqttNone starts nothing and takes no lock.
  effects.Start(source.get(), target.get(), vqttNone);  // nothing to run
  EXPECT_FALSE(effects.Running());
  EXPECT_EQ(view.paintLock, 2);
  effects.Start(source.get(), target.get(), vqttCenter1);
  EXPECT_EQ(view.paintLock, 3);
  // Stop releases only the lock that Start took and leaves the two set before.
  effects.Stop();
  EXPECT_EQ(view.paintLock, 2);
  EXPECT_EQ(view.updates, 0);  // no update unless asked for
}

TEST(TransitionRun, TheTargetIsDrawnOverTheBackgroundAtTheSourcesSize) {
  TProcTestView view;
  view.background = RGB(1, 2, 3);
  TVQTransitionEffects effects(&view);
  auto source = TransPicture(3, 2, 10), target = TransPicture(2, 1, 20);
  effects.Start(source.get(), target.get(), vqttCrossDissolve);
  // The size comes from the source, not from the target.
  EXPECT_EQ(effects.Width(), 3);
  EXPECT_EQ(effects.Height(), 2);
  effects.DrawFrame(1024);
  // Only the target's 2 x 1 lands in the top left; the rest is the background.
  EXPECT_EQ(TransFrame(effects), "t00 t10 3/2/1 | 3/2/1 3/2/1 3/2/1");
}
