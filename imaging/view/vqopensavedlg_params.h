// What the save dialog asks of the component attached to it
// (AttachedPictoraIO): a component implements this or gets a link made for
// it (MakeSaveParamsLink), and the advanced button reaches its
// save-parameters dialog through it. A component with neither is not
// accepted.
#pragma once
#include <cstdint>
#include <memory>

#include "imaging/core/base/vqwords.h"

class TComponent;

// A copy of the parameters the advanced button may change, kept by the
// dialog while it runs.
class TVQSaveParamsBackup {
 public:
  virtual ~TVQSaveParamsBackup() = default;
};

class IVQSaveParamsLink {
 public:
  virtual ~IVQSaveParamsLink() = default;
  // The language the component's own texts are in, for a component that
  // has one (the dialog then takes it).
  virtual bool SaveParamsLanguage(TMsgLanguage& language) const = 0;
  // A multi-image source without any image: there is nothing to save and
  // the dialog does not open.
  virtual bool SaveParamsEmpty() const = 0;
  // The parameters as they are; RestoreSaveParams puts them back when the
  // dialog is cancelled.
  virtual std::unique_ptr<TVQSaveParamsBackup> BackupSaveParams() const = 0;
  virtual void RestoreSaveParams(const TVQSaveParamsBackup& backup) = 0;
  // The format of the name in the dialog changed (0: none known).
  virtual void SaveFormatChanged(int fileType) = 0;
  // The advanced button: the save-parameters dialog for the format with
  // these pages.
  virtual void ShowSaveParams(int fileType, std::uint16_t pages) = 0;
};

// The link of an I/O component (TPictoraIO), an image view (TPictoraView,
// through its I/O component) or a multi-image I/O component (TPictoraMIO,
// its first block standing for all), which do not implement the interface
// themselves. nullptr for any other component.
std::unique_ptr<IVQSaveParamsLink> MakeSaveParamsLink(TComponent* Component);
