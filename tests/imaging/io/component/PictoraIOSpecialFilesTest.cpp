// Every entry of the I/O components that opens a file by its name, given a
// FIFO without a writer, a folder or a device where a picture file should
// be: each refuses it as it refuses a missing file, without blocking, and
// a save onto one is refused with the thing left as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "imaging/io/component/pictoraio.h"
#include "imaging/io/component/pictoraio_formats.h"
#include "imaging/io/component/vqmio.h"
#include "imaging/io/formats/giffilter.h"
#include "imaging/io/formats/pcxfilter.h"
#include "imaging/io/formats/vqj2000.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/SafeSave.h"
#include "tests/imaging/io/component/MioTestView.h"
#include "tests/imaging/io/component/RealFiltersFixture.h"
#include "tests/support/FifoWatch.h"

namespace {

// Type number of the format row that SetUp adds for the FAK extension; the ".fak" cases reach that
// row by name or by this number.
constexpr int kFakeType = 100;

// Reads exactly one byte, so an empty stream raises EReadError and any other stream gives a 1x1
// RGB24 bitmap; the four-byte "fake" file written for the ".fak" cases loads, and a name that
// yields nothing does not.
void FakeRead(TStream* s, TVQBitmap* b, TIOParamsVals*, bool, TVQProgressRec*) {
  char c = 0;
  if (s->Read(&c, 1) != 1) throw EReadError("empty");
  b->Allocate(1, 1, vqRGB24);
}
// Writes a single byte, so a save to a ".fak" name leaves a file that is not empty.
void FakeWrite(TStream* s, TVQBitmap*, TIOParamsVals*, TVQProgressRec*) { s->WriteBuffer("f", 1); }

// The kind of exception the call let out, else what it returned.
std::string Outcome(const std::function<std::string()>& call) {
  try {
    return call();
  } catch (const Exception& e) {
    return std::string("raised ") + typeid(e).name();
  } catch (...) {
    return "raised something else";
  }
}

// Reads the abort flag after the call has returned, so a refusal signalled only through the flag
// still shows in the outcome string.
std::string Ended(bool aborting) { return aborting ? "aborted" : "done"; }

struct TEntryCase {
  const char* name;
  const char* ext;   // of every name the entry is given
  const char* good;  // a file it reads, under the test data
  // Gets the path to open and returns the outcome string the test compares across a missing file,
  // a readable file and each special file.
  std::function<std::string(const std::string& path)> run;
};

// The component has no owner and uses its own image; an exception from call is not caught here and
// leaves through Outcome.
std::string IOLoad(const std::function<void(TPictoraIO&)>& call) {
  TPictoraIO io(nullptr);
  call(io);
  return Ended(io.Aborting);
}

// The entry count is part of the result, so a special file that produced frames and then set the
// flag still differs from a missing file.
std::string MIOLoad(const std::function<void(TPictoraMIO&)>& call) {
  TMioTestView view;
  TPictoraMIO mio(nullptr);
  mio.SetAttachedMView(&view);
  call(mio);
  return Ended(mio.Aborting) + " with " + std::to_string(view.entries.size()) + " entries";
}

// A list built once per call: each case names an entry, the extension it gets, a readable sample
// and a closure that calls the entry and describes the result.
std::vector<TEntryCase> EntryCases() {
  std::vector<TEntryCase> cases = {
      {"LoadFromFile", ".bmp", "bmp/im_24.bmp", [](auto& p) { return IOLoad([&](auto& io) { io.LoadFromFile(p); }); }},
      {"LoadFromFile", ".gif", "gif/pillow_anim.gif",
       [](auto& p) { return IOLoad([&](auto& io) { io.LoadFromFile(p); }); }},
      {"LoadFromFile", ".wmf", "metafile/shapes.wmf",
       [](auto& p) { return IOLoad([&](auto& io) { io.LoadFromFile(p); }); }},
      {"LoadFromFile", ".avi", "avi/ff_raw24.avi",
       [](auto& p) { return IOLoad([&](auto& io) { io.LoadFromFile(p); }); }},
      {"LoadFromFile of a registered extension", ".fak", "",
       [](auto& p) { return IOLoad([&](auto& io) { io.LoadFromFile(p); }); }},
      {"LoadFromFile on its thread", ".png", "png/rgb16.png",
       [](auto& p) {
         // The target lives in the case's closure, outside IOLoad, so it outlives the component
         // whose thread loads into it.
         TVQBitmap target;
         return IOLoad([&](auto& io) {
           // Into a bitmap of the caller's: the load runs on a thread.
           io.SetAttachedBitmap(&target);
           io.Asynchronous = true;
           io.LoadFromFile(p);
           // Waiting here makes Ended read the flag only after the thread is done, not while the
           // load is still running.
           io.WaitThreads(false);
         });
       }},
      {"LoadFromFileFormat", ".png", "png/rgb16.png",
       [](auto& p) { return IOLoad([&](auto& io) { io.LoadFromFileFormat(p, ioPNG); }); }},
      {"LoadFromFileFormat of a registered type", ".fak", "",
       [](auto& p) { return IOLoad([&](auto& io) { io.LoadFromFileFormat(p, kFakeType); }); }},
      {"LoadMetafile", ".emf", "metafile/shapes.emf",
       [](auto& p) { return IOLoad([&](auto& io) { io.LoadMetafile(p, -1, -1, true); }); }},
      {"OpenAviFile", ".avi", "avi/ff_raw24.avi",
       [](auto& p) {
         // The frame count is part of the result, so a special file that reports frames does not
         // pass as missing.
         TPictoraIO io(nullptr);
         const int frames = io.OpenAviFile(p);
         return Ended(io.Aborting) + " " + std::to_string(frames);
       }},
      {"ParamsFromFile", ".jpg", "jpeg/baseline.jpg",
       [](auto& p) {
         // Only the detected file type is compared, since a parameter read fills no image.
         TPictoraIO io(nullptr);
         io.ParamsFromFile(p);
         return "type " + std::to_string(io.Parameters()->FileType);
       }},
      {"ParamsFromFileFormat", ".tif", "tiff/multi.tif",
       [](auto& p) {
         TPictoraIO io(nullptr);
         io.ParamsFromFileFormat(p, ioTIFF);
         return "type " + std::to_string(io.Parameters()->FileType);
       }},
      {"DetectFileType", ".png", "png/rgb16.png", [](auto& p) { return std::to_string(DetectFileType(p, true)); }},
      {"DcxPageCount", ".dcx", "pcx/magick_3pages.dcx", [](auto& p) { return std::to_string(DcxPageCount(p)); }},
      {"TiffImageCount", ".tif", "tiff/multi.tif", [](auto& p) { return std::to_string(TiffImageCount(p)); }},
      {"IcoImageCount", ".ico", "ico/it_multi.ico", [](auto& p) { return std::to_string(IcoImageCount(p)); }},
      {"GifFrameCount", ".gif", "gif/pillow_anim.gif", [](auto& p) { return std::to_string(GifFrameCount(p)); }},
      {"DeleteGifFrame", ".gif", "gif/pillow_anim.gif",
       [](auto& p) { return std::to_string(DeleteGifFrame(p, 0, false)); }},
      // The multi-image component over a view.
      {"multi-image LoadFromFile", ".gif", "gif/pillow_anim.gif",
       [](auto& p) { return MIOLoad([&](auto& mio) { mio.LoadFromFile(p); }); }},
      {"multi-image LoadFromFile", ".avi", "avi/ff_raw24.avi",
       [](auto& p) { return MIOLoad([&](auto& mio) { mio.LoadFromFile(p); }); }},
      {"multi-image LoadGif", ".gif", "gif/pillow_anim.gif",
       [](auto& p) { return MIOLoad([&](auto& mio) { mio.LoadGif(p); }); }},
      {"multi-image LoadTiff", ".tif", "tiff/multi.tif",
       [](auto& p) { return MIOLoad([&](auto& mio) { mio.LoadTiff(p); }); }},
      {"multi-image LoadIcon", ".ico", "ico/it_multi.ico",
       [](auto& p) { return MIOLoad([&](auto& mio) { mio.LoadIcon(p); }); }},
      {"multi-image LoadDcx", ".dcx", "pcx/magick_3pages.dcx",
       [](auto& p) { return MIOLoad([&](auto& mio) { mio.LoadDcx(p); }); }},
      {"multi-image LoadAvi", ".avi", "avi/ff_raw24.avi",
       [](auto& p) { return MIOLoad([&](auto& mio) { mio.LoadAvi(p); }); }},
  };
  // Every load of one format.
  struct TFormatLoad {
    // Every format entry has the same shape, so a plain function pointer is enough; the loop below
    // wraps each one as a TEntryCase.
    const char* name;
    const char* ext;
    const char* good;
    void (*load)(TPictoraIO&, const std::string&);
  };
  const TFormatLoad loads[] = {
      {"LoadTiffFromFile", ".tif", "tiff/multi.tif", [](TPictoraIO& io, const std::string& p) { io.LoadTiffFromFile(p); }},
      {"LoadGifFromFile", ".gif", "gif/pillow_anim.gif",
       [](TPictoraIO& io, const std::string& p) { io.LoadGifFromFile(p); }},
      {"LoadJpegFromFile", ".jpg", "jpeg/baseline.jpg",
       [](TPictoraIO& io, const std::string& p) { io.LoadJpegFromFile(p); }},
      {"LoadPcxFromFile", ".pcx", "pcx/magick_24bit.pcx",
       [](TPictoraIO& io, const std::string& p) { io.LoadPcxFromFile(p); }},
      {"LoadDcxFromFile", ".dcx", "pcx/magick_3pages.dcx",
       [](TPictoraIO& io, const std::string& p) { io.LoadDcxFromFile(p); }},
      {"LoadBmpFromFile", ".bmp", "bmp/im_24.bmp", [](TPictoraIO& io, const std::string& p) { io.LoadBmpFromFile(p); }},
      {"LoadIcoFromFile", ".ico", "ico/it_multi.ico", [](TPictoraIO& io, const std::string& p) { io.LoadIcoFromFile(p); }},
      {"LoadCurFromFile", ".cur", "ico/it_cur32.cur", [](TPictoraIO& io, const std::string& p) { io.LoadCurFromFile(p); }},
      {"LoadPngFromFile", ".png", "png/rgb16.png", [](TPictoraIO& io, const std::string& p) { io.LoadPngFromFile(p); }},
      {"LoadTgaFromFile", ".tga", "tga/im_t1.tga", [](TPictoraIO& io, const std::string& p) { io.LoadTgaFromFile(p); }},
      {"LoadPxmFromFile", ".ppm", "pnm/im_plain.ppm", [](TPictoraIO& io, const std::string& p) { io.LoadPxmFromFile(p); }},
      {"LoadJp2FromFile", ".jp2", "jpeg2000/grey8.jp2", [](TPictoraIO& io, const std::string& p) { io.LoadJp2FromFile(p); }},
      {"LoadJ2kFromFile", ".j2k", "jpeg2000/grey4.j2k", [](TPictoraIO& io, const std::string& p) { io.LoadJ2kFromFile(p); }},
      {"LoadWbmpFromFile", ".wbmp", "pnm/im.wbmp", [](TPictoraIO& io, const std::string& p) { io.LoadWbmpFromFile(p); }},
  };
  for (const TFormatLoad& l : loads)
    cases.push_back({l.name, l.ext, l.good, [load = l.load](const std::string& p) {
                       return IOLoad([&](TPictoraIO& io) { load(io, p); });
                     }});
  return cases;
}

class SpecialFiles : public TRealFiltersTest {
 protected:
  // The fake row is added after RegisterBuiltInFormats, because that call resets the registry and
  // would drop a row added before it.
  void SetUp() override {
    TRealFiltersTest::SetUp();
    InstallPcxFilter();
    InstallJ2kFilter();
    RegisterBuiltInFormats();
    TVQFormatInfo row;
    row.FileType = kFakeType;
    row.Description = "Fake";
    row.ExtensionList = "FAK";
    row.ReadProc = FakeRead;
    row.WriteProc = FakeWrite;
    AddFileFormat(row);
    // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable array; if it
    // fails, ASSERT ends SetUp.
    char pattern[] = "/tmp/lumiqa_special_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // lstat does not follow links, so the links to devices are unlinked and not followed; folders
    // need rmdir, and unlink handles everything else.
    for (const std::string& f : made_) {
      struct stat st;
      if (::lstat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        ::rmdir(f.c_str());
      else
        ::unlink(f.c_str());
    }
    ::rmdir(dir_.c_str());
    // Resetting the registry again removes the fake row before the suites that follow.
    RegisterBuiltInFormats();
    TRealFiltersTest::TearDown();
  }

  struct TSpecial {
    std::string kind, path;
  };
  // A FIFO without a writer, a folder, and links to the devices that read
  // endless zeros and nothing at all, each named with ext.
  std::vector<TSpecial> Specials(const std::string& ext) {
    std::vector<TSpecial> out = {{"FIFO", Made("fifo" + ext)},
                                 {"folder", Made("folder" + ext)},
                                 {"/dev/zero", Made("zero" + ext)},
                                 {"/dev/null", Made("null" + ext)}};
    struct stat st;
    // The FIFO stands in for the whole set: if it exists, the folder and both links were made by
    // an earlier call with this ext.
    if (::lstat(out[0].path.c_str(), &st) != 0) {
      EXPECT_EQ(::mkfifo(out[0].path.c_str(), 0600), 0);
      EXPECT_EQ(::mkdir(out[1].path.c_str(), 0700), 0);
      EXPECT_EQ(::symlink("/dev/zero", out[2].path.c_str()), 0);
      EXPECT_EQ(::symlink("/dev/null", out[3].path.c_str()), 0);
    }
    return out;
  }
  // The FIFO and the folder, and devices of the test's own where it may
  // make them (root): a save that went through a link to a real device
  // would replace it.
  std::vector<TSpecial> SaveTargets(const std::string& ext) {
    const TSpecial fifo{"FIFO", Made("savefifo" + ext)}, folder{"folder", Made("savefolder" + ext)};
    const TSpecial zero{"a zero device", Made("savezero" + ext)}, null{"a null device", Made("savenull" + ext)};
    struct stat st;
    if (::lstat(fifo.path.c_str(), &st) != 0) {
      EXPECT_EQ(::mkfifo(fifo.path.c_str(), 0600), 0);
      EXPECT_EQ(::mkdir(folder.path.c_str(), 0700), 0);
      ::mknod(zero.path.c_str(), S_IFCHR | 0666, makedev(1, 5));
      ::mknod(null.path.c_str(), S_IFCHR | 0666, makedev(1, 3));
    }
    std::vector<TSpecial> out = {fifo, folder};
    // A device is kept only when lstat shows a character device at its path, that is, only when
    // mknod succeeded.
    for (const TSpecial& d : {zero, null})
      if (::lstat(d.path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) out.push_back(d);
    return out;
  }
  // Records each path once for TearDown, and returns the path even when nothing exists there yet,
  // as for the "missing" names.
  std::string Made(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    for (const std::string& m : made_)
      if (m == path) return path;
    made_.push_back(path);
    return path;
  }
  // What call gives for path; a reader stuck on a FIFO is let go after a
  // while, and the test fails.
  std::string Run(const std::string& entry, const std::function<std::string(const std::string&)>& call,
                  const std::string& path) {
    // The watch gets the path and a label before the call; Outcome catches any exception, so Stop
    // is reached even when the entry raises.
    testsupport::TFifoWatch watch({path}, entry + " on " + path);
    const std::string out = Outcome([&] { return call(path); });
    watch.Stop();
    // Unblocked reports that the watch had to release a reader stuck on the path, which the test
    // counts as a failure.
    EXPECT_FALSE(watch.Unblocked()) << path << " blocked in open()";
    return out;
  }

  std::string dir_;
  // Paths in the order they were first asked for; TearDown removes them one by one and then
  // removes dir_.
  std::vector<std::string> made_;
};

TEST_F(SpecialFiles, EveryFileEntryRefusesWhatIsNotARegularFileAsAMissingFile) {
  for (const TEntryCase& c : EntryCases()) {
    SCOPED_TRACE(std::string(c.name) + " " + c.ext);
    // The outcome for a name that does not exist is the baseline every special file must equal.
    const std::string missing = Run(c.name, c.run, Made(std::string("missing") + c.ext));
    // The entry tells a file it reads from a missing one.
    const std::string good = *c.good ? std::string(LUMIQA_TEST_DATA) + "/" + c.good : Made(std::string("good") + c.ext);
    if (!*c.good) SafeSaveFile(good, std::string("fake"));
    // Without this check, an entry that returns the same result for every path would make the
    // equalities below prove nothing.
    EXPECT_NE(Run(c.name, c.run, good), missing);
    for (const TSpecial& s : Specials(c.ext)) EXPECT_EQ(Run(c.name, c.run, s.path), missing) << s.kind;
  }
}

TEST_F(SpecialFiles, ASaveOntoWhatIsNotARegularFileIsRefusedAndLeavesItAlone) {
  struct TSaveCase {
    const char* name;
    const char* ext;
    std::function<void(TPictoraIO&, const std::string&)> save;
  };
  const TSaveCase saves[] = {
      {"SaveToFile", ".bmp", [](TPictoraIO& io, const std::string& p) { io.SaveToFile(p); }},
      {"SaveToFile of a registered extension", ".fak", [](TPictoraIO& io, const std::string& p) { io.SaveToFile(p); }},
      {"SaveFormatToFile", ".png", [](TPictoraIO& io, const std::string& p) { io.SaveFormatToFile(ioPNG, p); }},
      {"SaveJpegToFile", ".jpg", [](TPictoraIO& io, const std::string& p) { io.SaveJpegToFile(p); }},
      {"SaveImageAsText", ".txt", [](TPictoraIO& io, const std::string& p) { io.SaveImageAsText(p, ioBMP, 1); }},
  };
  // Builds a closure for Run that ignores the path Run passes and saves to the captured one; c is
  // captured by reference and stays valid because it points into the saves array.
  const auto save = [](const TSaveCase& c, const std::string& path) {
    return [&c, path](const std::string&) {
      TPictoraIO io(nullptr);
      // A 4x3 RGB24 image gives each writer something to write.
      io.Image()->Allocate(4, 3, vqRGB24);
      c.save(io, path);
      return Ended(io.Aborting);
    };
  };
  for (const TSaveCase& c : saves) {
    SCOPED_TRACE(std::string(c.name) + " " + c.ext);
    const std::string fresh = Made(std::string("new") + c.ext);
    // The writer must first succeed on an ordinary new name, so a refusal below comes from the
    // target and not from the writer; ASSERT stops the test if it does not.
    ASSERT_EQ(Run(c.name, save(c, fresh), fresh), "done");
    EXPECT_TRUE(FileExists(fresh));
    for (const TSpecial& s : SaveTargets(c.ext)) {
      struct stat before, after;
      // Inode and mode are taken before the save: a different inode afterwards would mean the
      // entry was replaced by a new file, a different mode that it changed kind.
      ASSERT_EQ(::lstat(s.path.c_str(), &before), 0);
      const std::string out = Run(c.name, save(c, s.path), s.path);
      // rfind with position 0 is a prefix test: any raised outcome or the abort flag counts as a
      // refusal.
      EXPECT_TRUE(out == "aborted" || out.rfind("raised", 0) == 0) << s.kind << ": " << out;
      ASSERT_EQ(::lstat(s.path.c_str(), &after), 0) << s.kind;
      EXPECT_EQ(after.st_ino, before.st_ino) << s.kind;
      EXPECT_EQ(after.st_mode, before.st_mode) << s.kind;
    }
  }
}

}  // namespace
