// The transition effects a view owns: a timer draws frame after frame of one
// of thirty effects (dissolves, fades, wipes, slides, random points and
// boxes, centred openings and zooms) from the view's old picture to its new
// one into a frame picture, and copies each frame onto the view's canvas
// until the duration has passed. The views stop a running effect when
// their image is cleared or replaced; Start begins one.
//
// Frames: a is the step from 0 to 1024, the share of the duration passed
// when the previous tick ran; rows are counted from the top. The wipes,
// shifts, openings and zooms add to the frame they drew before (step 0
// paints the whole source first); the others rebuild it. GUI thread only.
#pragma once
#include <memory>
#include <vector>

#include "imaging/core/base/vqzutils_viewlink.h"
#include "platform/rtl/core/Types.h"

class TBitmap;
class TTimer;

enum TVQTransitionType : Byte {
  vqttNone,
  vqttCrossDissolve,
  vqttFadeOut,
  vqttFadeIn,
  vqttFadeOutIn,
  vqttLeftRight1,
  vqttLeftRight2,
  vqttRightLeft1,
  vqttRightLeft2,
  vqttUpDown1,
  vqttUpDown2,
  vqttDownUp1,
  vqttDownUp2,
  vqttFromUpLeft,
  vqttFromUpRight,
  vqttFromBottomLeft,
  vqttFromBottomRight,
  vqttMoveLeftRight1,
  vqttMoveLeftRight2,
  vqttMoveRightLeft1,
  vqttMoveRightLeft2,
  vqttMoveUpDown1,
  vqttMoveUpDown2,
  vqttMoveDownUp1,
  vqttMoveDownUp2,
  vqttRandomPoints,
  vqttRandomBoxes,
  vqttCenter1,
  vqttCenter2,
  vqttCenterZoom1,
  vqttCenterZoom2
};
constexpr int kVQTransitionCount = vqttCenterZoom2 + 1;

class TVQTransitionEffects {
 public:
  // The view whose canvas shows the frames (nil: frames are only drawn).
  explicit TVQTransitionEffects(IVQViewLink* view = nullptr);
  ~TVQTransitionEffects();
  TVQTransitionEffects(const TVQTransitionEffects&) = delete;
  TVQTransitionEffects& operator=(const TVQTransitionEffects&) = delete;

  bool Running() const { return running_; }
  // Nothing when idle or when the transition is vqttNone; otherwise the
  // timer stops, the pictures shrink to 1 x 1, the view's paint lock is
  // released without an update, and the view is updated when UpdateAtStop.
  void Stop();
  // Starts the effect from source to target (their top-left pixels; the
  // frame takes the source's size, the target is drawn over the view's
  // background): the pictures are copied as 24 bits, the view's paint lock
  // is raised and the timer runs. Nothing for vqttNone, an empty source or
  // while an effect runs.
  void Start(TBitmap* source, TBitmap* target, TVQTransitionType type);

  TVQTransitionType Transition() const { return transition_; }
  void SetTransition(TVQTransitionType type) { transition_ = type; }
  // Milliseconds; 0 or less ends at the first tick.
  int Duration = 1000;
  bool UpdateAtStop = false;

  // The timer's handler: draws the frame for the current step, copies it
  // onto the view's canvas and has the view present it, stops once the
  // duration has passed, and takes the step for the next tick from the
  // time passed.
  void TransitionStep();
  // The current effect's frame for step a (0 to 1024) into the frame picture.
  void DrawFrame(int a);

  int Step() const { return step_; }
  int TickCount() const { return tickCount_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  TBitmap* SourcePicture() const { return source_.get(); }
  TBitmap* TargetPicture() const { return target_.get(); }
  TBitmap* FramePicture() const { return frame_.get(); }
  TTimer* Timer() const { return timer_.get(); }

 private:
  void TakeRows();
  Byte Bg(int channel) const { return background_[channel]; }

  IVQViewLink* view_ = nullptr;
  std::unique_ptr<TBitmap> source_, target_, frame_;
  std::vector<Byte*> sourceRows_, targetRows_, frameRows_;
  int width_ = 0, height_ = 0;
  bool running_ = false;
  std::unique_ptr<TTimer> timer_;
  int step_ = 0;
  int previousCount_ = 0;
  TVQTransitionType transition_ = vqttNone;
  DWORD startTick_ = 0;
  int tickCount_ = 0;
  Byte background_[3] = {0, 0, 0};  // blue, green, red
};
