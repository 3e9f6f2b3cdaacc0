// The save dialog's links to an I/O component, an image view, a multi-image
// I/O component or a multi-image view: the advanced button reaches the
// component's save-parameters dialog.
#include <memory>

#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_params.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/view/iopreviews.h"
#include "imaging/view/pictoraview.h"
#include "imaging/view/vqmview.h"
#include "imaging/view/vqopensavedlg_params.h"

namespace {

class TSaveLinkBackup : public TVQSaveParamsBackup {
 public:
  explicit TSaveLinkBackup(const TIOParamsVals* params) : copy(nullptr) { copy.Assign(params); }
  TIOParamsVals copy;
};

// The parameters an I/O component saves with; the view's component is made
// on demand.
class TSaveLinkBase : public IVQSaveParamsLink {
 public:
  bool SaveParamsEmpty() const override { return false; }
  std::unique_ptr<TVQSaveParamsBackup> BackupSaveParams() const override {
    return std::make_unique<TSaveLinkBackup>(IO()->Parameters());
  }
  void RestoreSaveParams(const TVQSaveParamsBackup& backup) override {
    if (auto* b = dynamic_cast<const TSaveLinkBackup*>(&backup)) IO()->Parameters()->Assign(&b->copy);
  }
  void ShowSaveParams(int fileType, std::uint16_t pages) override {
    // The dialog module installs itself at the library's start; a program
    // that reaches it only from here links it in through this call.
    if (!IOSaveParamsDialog) InstallIOPreviews();
    TPictoraIO* io = IO();
    io->Parameters()->FileType = fileType;
    io->DoPreviews(pages);
  }

 protected:
  virtual TPictoraIO* IO() const = 0;
};

class TSaveLinkIO final : public TSaveLinkBase {
 public:
  explicit TSaveLinkIO(TPictoraIO& io) : io_(io) {}
  bool SaveParamsLanguage(TMsgLanguage& language) const override {
    language = io_.MsgLanguage;
    return true;
  }
  void SaveFormatChanged(int fileType) override { io_.Parameters()->FileType = fileType; }

 protected:
  TPictoraIO* IO() const override { return &io_; }

 private:
  TPictoraIO& io_;
};

class TSaveLinkView final : public TSaveLinkBase {
 public:
  explicit TSaveLinkView(TPictoraView& view) : view_(view) {}
  bool SaveParamsLanguage(TMsgLanguage&) const override { return false; }
  // The view's component hears the format only when its dialog is asked for.
  void SaveFormatChanged(int) override {}

 protected:
  TPictoraIO* IO() const override { return view_.GetIO(); }

 private:
  TPictoraView& view_;
};

// The multi-image component, attached or a multi-image view's own: its
// first block stands for all, and its dialog sets every image. Only an
// attached component gives the dialog its language.
class TSaveLinkMIO final : public IVQSaveParamsLink {
 public:
  TSaveLinkMIO(TPictoraMIO& mio, bool givesLanguage) : mio_(mio), givesLanguage_(givesLanguage) {}
  bool SaveParamsLanguage(TMsgLanguage& language) const override {
    if (!givesLanguage_) return false;
    language = mio_.MsgLanguage;
    return true;
  }
  bool SaveParamsEmpty() const override { return mio_.ParamsCount() == 0; }
  std::unique_ptr<TVQSaveParamsBackup> BackupSaveParams() const override {
    const TIOParamsVals* first = mio_.GetParams(0);
    return first ? std::make_unique<TSaveLinkBackup>(first) : nullptr;
  }
  void RestoreSaveParams(const TVQSaveParamsBackup& backup) override {
    auto* b = dynamic_cast<const TSaveLinkBackup*>(&backup);
    if (TIOParamsVals* first = mio_.GetParams(0); b && first) first->Assign(&b->copy);
  }
  void SaveFormatChanged(int) override {}
  void ShowSaveParams(int, std::uint16_t pages) override {
    if (!MIOSaveParamsDialog) InstallIOPreviews();
    mio_.DoPreviews(-1, pages);
  }

 private:
  TPictoraMIO& mio_;
  bool givesLanguage_;
};

}  // namespace

std::unique_ptr<IVQSaveParamsLink> MakeSaveParamsLink(TComponent* Component) {
  if (auto* io = dynamic_cast<TPictoraIO*>(Component)) return std::make_unique<TSaveLinkIO>(*io);
  if (auto* view = dynamic_cast<TPictoraView*>(Component)) return std::make_unique<TSaveLinkView>(*view);
  if (auto* mio = dynamic_cast<TPictoraMIO*>(Component)) return std::make_unique<TSaveLinkMIO>(*mio, true);
  if (auto* mview = dynamic_cast<TPictoraMView*>(Component))
    if (TPictoraMIO* mio = mview->GetMIO()) return std::make_unique<TSaveLinkMIO>(*mio, false);
  return nullptr;
}
