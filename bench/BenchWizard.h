// The wizard a page benchmark drives: its main window on the headless
// display in a 1920 x 1080 window, the application it belongs to and a
// history folder of its own, all undone when it goes.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/main/UBmpToJpg.h"
#include "app/main/uMain.h"
#include "bench/BenchModal.h"
#include "bench/BenchPhoto.h"
#include "platform/backend/headless/HeadlessDisplay.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/ui/dialogs/FileDialog.h"
#include "platform/ui/forms/Application.h"

class TBenchWizard {
 public:
  // name: part of the folder's name; prepare runs on the new folder before
  // the main window is made.
  explicit TBenchWizard(const std::string& name, const std::function<void(const std::string&)>& prepare = nullptr) {
    saved_ = Application;
    Application = &app_;
    folder_ = GetTempPath() + "lumiqa-bench-" + name + "-" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
    SetWizardFolder(folder_);
    if (prepare) prepare(folder_);
    app_.CreateForm(main_);
    main_->Show();
    main_->SetBounds(0, 0, 1920, 1080);
    Idle();
  }
  ~TBenchWizard() {
    delete main_;
    app_.DestroyComponents();
    Application = saved_;
    SetWizardFolder("");
    std::filesystem::remove_all(folder_);
  }
  TBenchWizard(const TBenchWizard&) = delete;
  TBenchWizard& operator=(const TBenchWizard&) = delete;

  void Idle() { session_.display.RunUntilIdle(); }
  TFrm_Main* Main() const { return main_; }
  TStepPage* Page() const { return main_->StepForm; }
  THeadlessDisplay& Display() { return session_.display; }
  // fn runs on the next modal form (of class Form when one is named) once
  // it is up; its time stamp is taken just before, so the caller times from
  // there.
  template <typename Form = TForm>
  void WhenModal(std::function<void(TForm*)> fn) { BenchWhenModal<Form>(&app_, main_, std::move(fn)); }

  // A `prepare` that writes the benchmark photo into the folder as
  // photo.jpg (quality 92), for OpenPhoto.
  static void WritePhotoJpeg(const std::string& folder) {
    std::unique_ptr<TBitmap> photo = BenchGrainPhoto();
    SaveAsJpeg(photo.get(), folder + "/photo.jpg", 92, nullptr);
  }
  // Opens photo.jpg through the open button and its file dialog.
  void OpenPhoto() {
    SetFileDialogTestHook([this](TFileDialogDriver& d) {
      d.Navigate(folder_);
      d.TypeName("photo.jpg");
      d.PressOk();
    });
    main_->Btn_FileClick(nullptr);
    Idle();
    SetFileDialogTestHook(nullptr);
  }

 protected:
  THeadlessSession session_;
  TApplication app_{nullptr};
  TApplication* saved_ = nullptr;
  std::string folder_;
  TFrm_Main* main_ = nullptr;
};
