// The per-step undo and redo history of whole pictures, kept as numbered
// 24-bit BMP files (0.bmp, 1.bmp ...) in a folder of its own. No user
// interface: the caller sets the undo and redo buttons from CanUndo and
// CanRedo.
//
// Each process has a folder of its own, made by mkdtemp (0700) as
// "<pid>-XXXXXX" in "HisBmpDir" beside the program when that can be
// written and is the user's own, else in the user's cache folder
// ($XDG_CACHE_HOME or ~/.cache, lumiqa/HisBmpDir), else as
// "lumiqa-HisBmpDir-<pid>-XXXXXX" in the temporary folder. So two users or
// two instances never share entries, whatever the single-instance guard
// says (a "HisBmpDir" another user made, or a link, is passed over).
// Entry files are 0600 whatever the umask, and every folder the history
// makes is 0700. The folder is checked once it is made (a real folder, ours,
// private) and held open: every entry is written, read and deleted relative
// to that descriptor, never by a path, so a parent renamed meanwhile (and
// another folder put in its place) cannot redirect them. The process holds
// a lock on ".lock" in its folder while it lives; only the history's own
// files are ever deleted, and folders are removed only when nothing else is
// in them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"

class THandleStream;

// Removes the history folders of this user's runs that are gone (killed,
// crashed): their lock is free. Only names the history makes are deleted.
// Every new history does this first.
void RemoveStaleHistory(const std::string& programFolder);

// The rows of a written entry, read from its file when asked through a
// handle of their own, so they stay readable when the entry is replaced or
// its file deleted. Reads may come from several threads at once.
class TEntryRows {
 public:
  ~TEntryRows();
  TEntryRows(const TEntryRows&) = delete;
  TEntryRows& operator=(const TEntryRows&) = delete;
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Reads `count` rows from row `first` (0 at the top) into rows starting at
  // `top`, `stride` bytes apart (negative for bottom-up), each Width() x 3
  // bytes. Raises EReadError when the file cannot give them all; rows not
  // yet read are then left as they were.
  void Read(int first, int count, Byte* top, std::ptrdiff_t stride) const;
  // Reads every row into a 24-bit bitmap of the picture's size, on all
  // cores; raises as Read does, or EInvalidGraphicOperation for a bitmap of
  // another size or depth.
  void ReadInto(TBitmap* picture) const;
  // Reads every row, on all cores, into rows starting at `top`, `stride`
  // bytes apart (negative for bottom-up); raises as Read does.
  void ReadRows(Byte* top, std::ptrdiff_t stride) const;

 private:
  friend class TStepHistory;
  TEntryRows() = default;
  std::unique_ptr<THandleStream> file_;  // owns its descriptor
  int width_ = 0, height_ = 0;
  bool topDown_ = false;
  std::int64_t pixels_ = 0;  // offset of the first row in the file
  std::int64_t stride_ = 0;  // bytes from one row in the file to the next
};

class TStepHistory {
 public:
  // programFolder: the folder of the executable (with or without a
  // trailing separator).
  explicit TStepHistory(const std::string& programFolder);
  ~TStepHistory();
  TStepHistory(const TStepHistory&) = delete;
  TStepHistory& operator=(const TStepHistory&) = delete;

  // Drops the entries after the current one and appends the bitmap as the
  // new current entry. The file is written before anything else changes:
  // when the write fails (or there is no bitmap) the history stays as it
  // was and the result is false.
  // keepShared: the entry also stays in memory, sharing the bitmap's pixels,
  // while they are shared with a picture held elsewhere (for a caller that
  // never writes that bitmap in place, which would copy it).
  bool Push(TBitmap* bitmap, bool keepShared = false);
  // Replaces the current entry (and drops the ones after it); with no
  // entries it is a plain push. Same failure rule as Push.
  bool ReplaceCurrent(TBitmap* bitmap);
  // The same two answered at once, for a slider's every change: the entry
  // is kept in memory (its pixels shared with the caller's bitmap until
  // one side writes) and its file is written by the history's own thread.
  // A write that fails gives the entry up: its picture leaves memory and
  // undo and redo stop before it; TakeWriteResult tells.
  // False only when there is no picture. keepShared as for Push: once
  // written, the entry still stays while its pixels are shared.
  bool PushLater(TBitmap* bitmap, bool keepShared = false);
  bool ReplaceCurrentLater(TBitmap* bitmap);
  // Waits until every write and removal asked for has ended.
  void Flush();
  // Lets go of the pictures held in memory only until their files are
  // written (entries, the picture kept aside), but for those sharing
  // `besides`' pixels: when there are any it waits for the writes (Flush),
  // and they leave memory. Called before an action makes a photo-sized
  // picture (besides: the picture it reads) or writes one in place (none:
  // an entry sharing it would have the write copy it), so a user acting
  // again while a write is still under way makes no further picture.
  // True when it waited.
  bool LetGo(const TBitmap* besides = nullptr);
  // Told on the calling thread when LetGo is about to wait; none by default
  // (tests release a write they hold up).
  void SetOnWaiting(std::function<void()> hook);
  // Takes in the writes that ended: entries written leave memory (see
  // InMemory), so their pictures may be the caller's alone again. The
  // history also does this itself on the main thread as each write ends
  // (through the framework's queue), so a picture shared with an entry
  // written meanwhile is edited in place at the next action, not copied.
  void Collect();
  // What the writes that ended since the last call came to: none ended,
  // all wrote their files, or at least one failed (LastFailure says why).
  enum class TWrites { None, Written, Failed };
  TWrites TakeWriteResult();
  // Whether the entry at position is held in memory: until its file is
  // written, and, for one pushed with keepShared, while its pixels are
  // shared with a picture the program holds anyway. An entry the user had
  // undone past when its write failed stays too: it is the only copy of
  // that step, which redo brings back.
  bool InMemory(int position) const;
  // One entry back or forward, from memory when it is held there, else read
  // from its file: nullptr when there is no such entry. A file that cannot
  // be read also gives nullptr, after the position has moved.
  // A current entry whose write failed (CurrentLost) is not left: the
  // working picture is the step's only copy, and the step would be lost.
  // Undo writes `shown` (the working picture, which that entry recorded) as
  // the entry first, at once; without it, or when that write fails too,
  // nothing moves and the result is nullptr (LastFailure says why).
  // Landing on an entry kept after its write failed (see InMemory) writes it
  // again, behind the caller's back.
  std::unique_ptr<TBitmap> Undo(TBitmap* shown = nullptr);
  std::unique_ptr<TBitmap> Redo();
  // Deletes every entry's file; the history is empty afterwards. The names
  // go at once; their space is given back on the history's thread (Flush
  // waits for that too).
  void Clear();

  // A picture kept aside from the entries (the photo as opened, which the
  // last step shows again): written to a file of its own by the history's
  // thread and dropped from memory once written, so it costs no memory
  // while the steps between run. Clear leaves it; a new one replaces it.
  // False, keeping nothing, when there is no picture or no folder. A write
  // that fails keeps the picture in memory.
  bool KeepAside(TBitmap* picture);
  // The picture kept aside: from memory while it is there, else read from
  // its file; nullptr when there is none or the file cannot be read. It
  // stays kept aside.
  std::unique_ptr<TBitmap> Aside();
  bool HasAside() const { return !aside_.file.empty(); }
  // Whether the picture kept aside is held in memory (until its file is written).
  bool AsideInMemory() const { return aside_.held != nullptr; }

  // The rows of the entry at position, read from its file: nullptr while
  // the entry is only in memory (its write pending or failed), or when its
  // file cannot be opened or is not the 24-bit picture the history wrote.
  std::unique_ptr<TEntryRows> OpenRows(int position);
  // A picture file as the history reads its entries back: its own 24-bit
  // files straight into the bitmap's rows on all cores, anything else
  // through the picture loader; nullptr when it cannot be read.
  static std::unique_ptr<TBitmap> ReadPicture(const std::string& file);
  // Called on the main thread (through the framework's queue) after the
  // history's thread has ended a write, once the history has taken it in;
  // none by default.
  void SetOnWritten(std::function<void()> listener);

  // The bytes of the 24-bit picture the entry at position holds (rows
  // padded to 32 bits); 0 when there is no such entry.
  std::int64_t EntryBytes(int position) const;
  // An entry whose file could not be written is not gone back to: its
  // picture leaves memory at once, so a full disk costs no memory per edit.
  // CanUndo holds while the current entry is lost too: Undo writes it first.
  bool CanUndo() const { return index_ > 0 && Reachable(index_ - 1); }
  bool CanRedo() const { return index_ >= 0 && index_ < Count() - 1 && Reachable(index_ + 1); }
  // The entry the working picture corresponds to could not be written: its
  // only copy is the working picture.
  bool CurrentLost() const { return index_ >= 0 && !Reachable(index_); }
  // The entry the working picture corresponds to; -1 when empty.
  int Index() const { return index_; }
  int Count() const { return int(entries_.size()); }
  // The errno value of the last failed write (ENOSPC, EACCES...); 0 when
  // nothing more is known.
  int LastFailure() const { return failure_; }
  // Where the entry files live (no trailing separator), as the folder was
  // named when it was made; empty when no folder could be made, in which
  // case every push fails.
  const std::string& Folder() const { return folder_; }
  // Moves the current position (clamped to -1 .. Count() - 1), so that the
  // next push replaces the entry after it.
  void SetIndex(int index);
  // The file name of the entry at position (under Folder()).
  std::string EntryFile(int position) const;

 private:
  class TWriter;
  struct TEntry {
    std::string file;  // the name in the folder
    std::shared_ptr<TBitmap> held;  // the picture in memory, or nullptr
    std::uint64_t ticket = 0;       // the write asked for it; 0 once written
    bool keepWhileShared = false;
    std::int64_t bytes = 0;  // the 24-bit picture's rows
    bool lost = false;       // its write failed: neither file nor picture
    bool unwritten = false;  // its write failed after an undo past it: held, not written
  };
  bool Reachable(int position) const { return !entries_[std::size_t(position)].lost; }
  // The rows of the file open on fd (taken over, closed on failure).
  static std::unique_ptr<TEntryRows> OpenFileRows(int fd);
  // The picture of the file open on fd (taken over), as ReadPicture reads;
  // file names the same file for the picture loader.
  static std::unique_ptr<TBitmap> ReadPictureFrom(int fd, const std::string& file);
  std::unique_ptr<TBitmap> ReadEntryPicture(const std::string& name) const;
  // The picture of the entry at index_, just moved to; one held after its
  // write failed is queued to be written again.
  std::unique_ptr<TBitmap> LandOnCurrent();
  // A file of the folder opened for reading through the folder's
  // descriptor; -1 when it cannot be.
  int OpenEntry(const std::string& name) const;
  void DeleteEntryFile(const std::string& name);
  void DropFrom(int position);
  // Whether a picture is held for a write not yet ended whose pixels are
  // not `besides`' (any such picture when besides is none).
  bool HoldsForWrites(const TBitmap* besides) const;
  bool Keep(TBitmap* bitmap, bool keepShared = false);
  void Trim();
  std::string folder_;
  std::string root_;  // the folder holding folder_, removed when left empty
  int dir_ = -1;      // the checked folder, held open; entries go through it
  int lock_ = -1;     // flock held on folder_/.lock for the process's life
  int failure_ = 0;
  std::vector<TEntry> entries_;
  TEntry aside_;
  int index_ = -1;
  std::uint64_t tickets_ = 0;
  std::uint64_t gone_ = 0;  // numbers the names of deleted files
  bool wroteSinceAsked_ = false, failedSinceAsked_ = false;
  // What the writer's notice reaches on the main thread while the history lives.
  struct TNotice {
    TStepHistory* history = nullptr;
    std::function<void()> listener;
  };
  std::shared_ptr<TNotice> onWritten_;
  std::function<void()> onWaiting_;
  std::unique_ptr<TWriter> writer_;
};
