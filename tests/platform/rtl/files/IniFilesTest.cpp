/*
 * Tests the two ini kinds, TIniFile and TMemIniFile, over files made in a fresh folder for each
 * test, mostly through their common base TCustomIniFile so that every reading rule is checked for
 * both. TIniFile sees the file as it is on each call and writes at once, keeping every line it
 * does not change. TMemIniFile reads the file when built and writes it whole only on UpdateFile.
 * Both save through the safe-save path, whose injected faults let a test make a save fail and then
 * check that the file kept every byte. Size limits, line ends and the choice between UTF-8 and
 * code page 936 are covered as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/FileUtils.h"
#include "platform/rtl/files/IniFiles.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/rtl/containers/StringList.h"
#include "tests/platform/rtl/files/FolderFixture.h"
#include "tests/platform/rtl/RtlTestSupport.h"

namespace {
// "中文" and "确定" in UTF-8 and code page 936.
const std::string kZhongWen = "\xE4\xB8\xAD\xE6\x96\x87";
// Reads of either form return the UTF-8 bytes, and text written into a code page 936 file lands as
// these bytes.
const std::string kZhongWen936 = "\xD6\xD0\xCE\xC4";
const std::string kQueDing = "\xE7\xA1\xAE\xE5\xAE\x9A";
const std::string kQueDing936 = "\xC8\xB7\xB6\xA8";

class IniTest : public FolderFixture {
 protected:
  // Each test gets its own folder named from this prefix, removed again in TearDown.
  IniTest() : FolderFixture("lumiqa_ini") {}
  // Both kinds over the same file, so every reading rule is checked twice.
  static std::vector<std::unique_ptr<TCustomIniFile>> Both(const std::string& path) {
    std::vector<std::unique_ptr<TCustomIniFile>> v;
    v.push_back(std::make_unique<TIniFile>(path));
    // TMemIniFile reads the file here, so a file it cannot read throws at once; the tests of
    // unreadable files build each kind by hand instead of calling Both.
    v.push_back(std::make_unique<TMemIniFile>(path));
    return v;
  }
};

using V = std::vector<std::string>;

// A quarter of a million line breaks and one key at the end: more lines than
// 16 bits count, in one run. (The benchmark of hostile inputs reads the
// largest such file an ini may be, hostile::BlankLinesIni.)
std::string BlankLines() { return std::string(std::size_t(1) << 18, '\n') + "[s]\nk=v\n"; }

// CRLF throughout. Section and key names match without regard to case, so [MAIN] repeats [Main]
// and "title" repeats "Title".
const char* kEdgeFile =
    "orphan=before any section\r\n"
    "; comment line\r\n"
    "[Main] ; the main section\r\n"
    "Title = Hello World \r\n"
    "# another comment\r\n"
    "Formula=a=b+c\r\n"
    "Empty=\r\n"
    "no equals sign here\r\n"
    "  Spaced   =   x y  \r\n"
    "title=second title loses\r\n"
    "\r\n"
    "[Other]\r\n"
    "Key=other\r\n"
    "[MAIN]\r\n"
    "Title=duplicate section loses\r\n"
    "Extra=merged from the duplicate\r\n"
    "[Blank]\r\n"
    "; only a comment\r\n";
}  // namespace

TEST_F(IniTest, ReadsUtf8AndCodePage936Files) {
  std::string utf8 = Write("u.ini", "[Caption]\nOK=" + kQueDing + "\n[" + kZhongWen + "]\nName=" + kZhongWen + "\n");
  std::string gbk =
      Write("g.ini", "[Caption]\r\nOK=" + kQueDing936 + "\r\n[" + kZhongWen936 + "]\r\nName=" + kZhongWen936 + "\r\n");
  for (const std::string& path : {utf8, gbk})
    for (auto& ini : Both(path)) {
      // Two files times two kinds give four runs, and the trace tells which one failed.
      SCOPED_TRACE(path + " " + ini->ClassName());
      EXPECT_EQ(ini->ReadString("caption", "ok", "?"), kQueDing);
      EXPECT_EQ(ini->ReadString(kZhongWen, "name", "?"), kZhongWen);
    }
}

TEST_F(IniTest, EdgeCasesOfTheFormat) {
  std::string path = Write("edge.ini", kEdgeFile);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Main", "Title", "Hello World"},                    // trimmed, first key wins
      {"main", "FORMULA", "a=b+c"},                        // value keeps later '='
      {"Main", "Empty", ""},                               // present and empty, not the default
      {"Main", "Spaced", "x y"},                           // blanks around '=' and the value
      {"Main", "Extra", "merged from the duplicate"},       // a repeated section adds new keys
      {"Main", "no equals sign here", "<default>"},
      {"Main", "# another comment", "<default>"},
      {"", "orphan", "<default>"},                          // before any section
      {"Other", "Key", "other"},
      {"Other", "Missing", "<default>"},
      {"Missing", "Key", "<default>"},
  };
  // A mismatch names the kind, the section and the key.
  for (auto& ini : Both(path))
    for (const Case& c : cases)
      EXPECT_EQ(ini->ReadString(c.section, c.key, "<default>"), c.expected)
          << ini->ClassName() << " [" << c.section << "] " << c.key;
}

TEST_F(IniTest, LineBreaksOfEveryKindAndAFileOfNothingElse) {
  // A lone CR, then LF followed by CR (two breaks, not one), then CRLF, and a last line with no
  // end: each must still end or hold a key.
  const std::string mixed = Write("mixed.ini", "[a]\rx=1\n\ry=2\r\n\r\nz=3");
  const std::string blank = Write("blank.ini", BlankLines());
  for (auto& ini : Both(mixed)) {
    SCOPED_TRACE(ini->ClassName());
    // The three values are joined, so "123" shows every key was found in one check.
    EXPECT_EQ(ini->ReadString("a", "x", "?") + ini->ReadString("a", "y", "?") + ini->ReadString("a", "z", "?"), "123");
  }
  for (auto& ini : Both(blank)) EXPECT_EQ(ini->ReadString("s", "k", "?"), "v") << ini->ClassName();
}

TEST_F(IniTest, SectionListsAndExistence) {
  std::string path = Write("edge.ini", kEdgeFile);
  for (auto& ini : Both(path)) {
    SCOPED_TRACE(ini->ClassName());
    TStringList s;
    ini->ReadSections(&s);
    // The first spelling and the order of first appearance are kept; the repeated [MAIN] adds no
    // entry, and the orphan key before any section adds no section.
    EXPECT_EQ(Items(s), (V{"Main", "Other", "Blank"}));
    ini->ReadSection("MAIN", &s);
    // Keys of the repeat come after those of the first occurrence, and "title" is left out because
    // the first "Title" won.
    EXPECT_EQ(Items(s), (V{"Title", "Formula", "Empty", "Spaced", "Extra"}));
    ini->ReadSectionValues("main", &s);
    EXPECT_EQ(s.Values("Formula"), "a=b+c");
    EXPECT_EQ(s.Values("Title"), "Hello World");
    EXPECT_EQ(s.Count(), 5);
    EXPECT_TRUE(ini->SectionExists("other"));
    // ReadSections lists Blank, yet SectionExists is false for it.
    EXPECT_FALSE(ini->SectionExists("Blank"));  // a header without keys
    EXPECT_FALSE(ini->SectionExists("Nope"));
    EXPECT_TRUE(ini->ValueExists("Main", "empty"));
    EXPECT_FALSE(ini->ValueExists("Main", "Nope"));
  }
}

TEST_F(IniTest, TypedReadsFallBackToTheDefaultOnJunk) {
  std::string path = Write("t.ini",
                           "[N]\ndec=42\nneg= -7 \ndollar=$1F\nhex=0x10\njunk=12abc\nempty=\nbig=99999999999\n"
                           "t=true\nf=FALSE\nzero=0\nyes=yes\nfloat=2.5\nbadfloat=2,5\n");
  struct IntCase {
    const char* key;
    int expected;
  } ints[] = {{"dec", 42}, {"neg", -7}, {"dollar", 31}, {"hex", 16},
              {"junk", -1}, {"empty", -1}, {"big", -1}, {"missing", -1}};
  struct BoolCase {
    const char* key;
    bool def, expected;
  } bools[] = {{"dec", false, true}, {"zero", true, false}, {"t", false, true}, {"f", true, false},
               {"yes", true, true},  {"yes", false, false}, {"missing", true, true}};
  for (auto& ini : Both(path)) {
    SCOPED_TRACE(ini->ClassName());
    for (const IntCase& c : ints) EXPECT_EQ(ini->ReadInteger("n", c.key, -1), c.expected) << c.key;
    for (const BoolCase& c : bools) EXPECT_EQ(ini->ReadBool("n", c.key, c.def), c.expected) << c.key;
    EXPECT_DOUBLE_EQ(ini->ReadFloat("n", "float", 0), 2.5);
    // A comma is not taken as a decimal point, so "2,5" gives the default.
    EXPECT_DOUBLE_EQ(ini->ReadFloat("n", "badfloat", -1), -1);
  }
}

TEST_F(IniTest, MissingFilesReadAsEmptyButUnreadableOnesFail) {
  // A file that does not exist reads as an empty ini and throws nothing.
  for (auto& ini : Both(Path("missing.ini"))) {
    EXPECT_EQ(ini->ReadString("S", "k", "d"), "d");
    EXPECT_FALSE(ini->SectionExists("S"));
  }
  std::string huge = Write("huge.ini", "[S]\nk=v\n");
  // truncate extends the file with zero bytes to one byte past the limit.
  ASSERT_EQ(::truncate(huge.c_str(), TCustomIniFile::kMaxFileBytes + 1), 0);
  std::string longLine =
      Write("long.ini", "[S]\nk=" + std::string(TCustomIniFile::kMaxLineBytes, 'x') + "\n");
  std::string fifo = Path("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A folder, a file too large, a line too long and a fifo must each fail as an EIniFileException
  // rather than be read.
  for (const std::string& path : {dir_, huge, longLine, fifo}) {
    SCOPED_TRACE(path);
    // TMemIniFile fails when built, TIniFile only when it reads.
    EXPECT_THROW(TMemIniFile{path}, EIniFileException);
    TIniFile ini(path);
    EXPECT_THROW(ini.ReadString("S", "k", "d"), EIniFileException);
    TStringList sections;
    EXPECT_THROW(ini.ReadSections(&sections), EIniFileException);
  }
  // Exactly at the limits is fine.
  std::string atLimit =
      Write("limit.ini", "[S]\nk=" + std::string(TCustomIniFile::kMaxLineBytes - 2, 'x') + "\n");
  for (auto& ini : Both(atLimit)) EXPECT_EQ(ini->ReadString("S", "k", "").size(), TCustomIniFile::kMaxLineBytes - 2);
}

// A file the writer could not read is never replaced by one holding the
// new key alone.
TEST_F(IniTest, AFileThatCannotBeReadIsNeverOverwritten) {
  std::string huge = Write("huge.ini", "[S]\nk=v\n");
  ASSERT_EQ(::truncate(huge.c_str(), TCustomIniFile::kMaxFileBytes + 1), 0);
  // One byte over, to show the limit also holds right at its edge.
  const std::string longBytes = "[S]\nk=" + std::string(TCustomIniFile::kMaxLineBytes + 1, 'x') + "\n";
  std::string longLine = Write("long.ini", longBytes);
  std::vector<std::string> paths = {huge, longLine};
  std::string locked;
  if (::geteuid() != 0) {  // root reads any file
    locked = Write("locked.ini", "[S]\nk=v\n");
    // Mode 0200 lets the file be opened for writing but not read.
    ASSERT_EQ(::chmod(locked.c_str(), 0200), 0);
    paths.push_back(locked);
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    TIniFile ini(path);
    // Each of the three edits must throw before any save, since each would have to rewrite the
    // whole file from what it read.
    EXPECT_THROW(ini.WriteString("S", "new", "1"), EIniFileException);
    EXPECT_THROW(ini.DeleteKey("S", "k"), EIniFileException);
    EXPECT_THROW(ini.EraseSection("S"), EIniFileException);
  }
  struct stat st {};
  ASSERT_EQ(::stat(huge.c_str(), &st), 0);
  // The size still one past the limit shows that no save replaced the file.
  EXPECT_EQ(st.st_size, TCustomIniFile::kMaxFileBytes + 1);
  EXPECT_EQ(Bytes(longLine), longBytes);
  if (!locked.empty()) {
    ASSERT_EQ(::chmod(locked.c_str(), 0600), 0);
    EXPECT_EQ(Bytes(locked), "[S]\nk=v\n");
  }
}

TEST_F(IniTest, ErrorsQuoteAtMostTheStartOfAnOverLongValue) {
  const std::string value = "start" + std::string(TCustomIniFile::kMaxLineBytes, 'y');
  std::string path = Write("long.ini", "[S]\nk=" + value + "\n");
  try {
    TMemIniFile ini(path);
    ADD_FAILURE() << "no exception";
  } catch (const EIniFileException& e) {
    // The message names the line and quotes the start of its text but stays short: it is bounded
    // by twice the path length plus 180 bytes, far less than the line.
    EXPECT_NE(e.Message().find("Line 2"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("k=start"), std::string::npos);
    EXPECT_LT(e.Message().size(), 80 + 2 * path.size() + 100u);
  }
  // TIniFile throws in WriteString and TMemIniFile only in UpdateFile, so both calls sit in one
  // try.
  for (auto& ini : Both(Path("w.ini"))) {
    try {
      ini->WriteString("S", "k", value);
      ini->UpdateFile();
      ADD_FAILURE() << ini->ClassName() << ": no exception";
    } catch (const EIniFileException& e) {
      EXPECT_NE(e.Message().find("k=start"), std::string::npos) << e.Message();
      EXPECT_LT(e.Message().size(), 80 + 2 * Path("w.ini").size() + 100u);
    }
  }
  // Neither kind created the file.
  EXPECT_FALSE(FileExists(Path("w.ini")));
}

// Every way a save fails leaves the file as it was, for both kinds.
TEST_F(IniTest, AFailedSaveLeavesTheFileByteForByte) {
  const std::string old = "; note\r\n[S]\r\nk=1\r\n";
  struct Case {
    const char* name;
    TSafeSaveFaults faults;
    int mode;
  } cases[] = {
      {"disk full", {0, 0, 0, 5, {}}, 0644},
      {"folder refuses new files", {EACCES, 0, 0, -1, {}}, 0644},
      {"flush fails", {0, EIO, 0, -1, {}}, 0644},
      {"read-only file", {}, 0444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Write("s.ini", old);
    // The mode is put back at the end of each case so that the next Write can replace s.ini.
    ASSERT_EQ(::chmod(path.c_str(), mode_t(c.mode)), 0);
    SafeSaveFaults() = c.faults;
    TIniFile ini(path);
    EXPECT_THROW(ini.WriteString("S", "k", "2"), EIniFileException);
    EXPECT_THROW(ini.DeleteKey("S", "k"), EIniFileException);
    TMemIniFile mem(path);
    mem.WriteString("S", "k", "3");
    // TIniFile reports EIniFileException, while UpdateFile passes on the save's own EFCreateError.
    EXPECT_THROW(mem.UpdateFile(), EFCreateError);
    // Faults are cleared before checking, so the read below is not itself made to fail.
    SafeSaveFaults() = TSafeSaveFaults{};
    EXPECT_EQ(Bytes(path), old);
    // TIniFile reads from disk again, so "1" also shows that the save of "3" never landed.
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    ::chmod(path.c_str(), 0644);
  }
}

TEST_F(IniTest, ANonWritableFolderFailsCleanly) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may add files to any folder; the injected case covers it";
  const std::string old = "[S]\r\nk=1\r\n";
  std::string path = Write("s.ini", old);
  // Mode 0500 lets the folder be read but takes no new entry, so no temporary file can be made
  // there and the save must fail rather than rewrite the file in place.
  ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
  TIniFile ini(path);
  EXPECT_THROW(ini.WriteString("S", "k", "2"), EIniFileException);
  TMemIniFile mem(path);
  mem.WriteString("S", "k", "3");
  EXPECT_THROW(mem.UpdateFile(), EFCreateError);
  // Write permission is put back before the bytes are checked.
  ASSERT_EQ(::chmod(dir_.c_str(), 0700), 0);
  EXPECT_EQ(Bytes(path), old);
}

// A write changes only its own line: every other byte, line end and
// encoding stays, and the new line takes the file's encoding.
TEST_F(IniTest, IniFileWriteKeepsEveryLineItDoesNotChange) {
  const std::string junk = "\xFF\xFF\x80";  // text in neither reading
  struct Case {
    const char* name;
    std::string before;
    std::string section, key, value;
    std::string after;
  } cases[] = {
      {"bytes of no encoding survive", "[A]\r\nbin=" + junk + "\r\nx=1\n;" + junk + "\rz=2", "A", "x", "2",
       "[A]\r\nbin=" + junk + "\r\nx=2\n;" + junk + "\rz=2"},
      {"a key added to a file without a last line end", "[A]\nbin=" + junk, "A", "y", kZhongWen,
       "[A]\nbin=" + junk + "\ny=" + kZhongWen936 + "\n"},
      {"a UTF-8 file stays UTF-8", "[A]\nname=" + kQueDing + "\n", "A", "other", kZhongWen,
       "[A]\nname=" + kQueDing + "\nother=" + kZhongWen + "\n"},
      {"a code page 936 file stays so", "[A]\r\nname=" + kQueDing936 + "\r\n", "B", "k", kZhongWen,
       "[A]\r\nname=" + kQueDing936 + "\r\n\r\n[B]\r\nk=" + kZhongWen936 + "\r\n"},
      {"what code page 936 cannot hold makes the file UTF-8", "[A]\r\nname=" + kQueDing936 + "\r\n", "A",
       "e", "\xF0\x9F\x98\x80", "[A]\r\nname=" + kQueDing + "\r\ne=\xF0\x9F\x98\x80\r\n"},
      {"a byte-order mark stays", "\xEF\xBB\xBF[A]\nk=1\n", "a", "K", "2", "\xEF\xBB\xBF[A]\nK=2\n"},
      {"runs of blank lines stay byte for byte", "\n \t\r\n\n[A]\r\n\r\n  \nk=1\n\n\n", "A", "j", "2",
       "\n \t\r\n\n[A]\r\n\r\n  \nk=1\nj=2\n\n\n"},
      {"a run of blank lines ends the file without a line end", "[A]\nk=1\n\n  ", "A", "j", "2",
       "[A]\nk=1\nj=2\n\n  "},
      {"a new section after a run of blank lines", "[A]\nk=1\n\n\n", "B", "x", "1", "[A]\nk=1\n\n\n[B]\nx=1\n"},
      {"runs of blank lines in a file turned UTF-8", "[A]\r\n\r\nname=" + kQueDing936 + "\r\n\r\n \r\n", "A", "e",
       "\xF0\x9F\x98\x80", "[A]\r\n\r\nname=" + kQueDing + "\r\ne=\xF0\x9F\x98\x80\r\n\r\n \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Write("k.ini", c.before);
    TIniFile ini(path);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(Bytes(path), c.after);
    EXPECT_EQ(ini.ReadString(c.section, c.key, ""), c.value);
  }
  // Junk bytes in a code page 936 file cannot go to UTF-8: the write fails
  // rather than lose them.
  const std::string before = "[A]\r\nname=" + kQueDing936 + junk + "\r\n";
  std::string path = Write("k.ini", before);
  TIniFile ini(path);
  EXPECT_THROW(ini.WriteString("A", "e", "\xF0\x9F\x98\x80"), EIniFileException);
  EXPECT_EQ(Bytes(path), before);
  // Deleting the line with the junk leaves only ASCII, so nothing has to be re-encoded and the
  // delete succeeds, taking the line and its end.
  ini.DeleteKey("A", "name");
  EXPECT_EQ(Bytes(path), "[A]\r\n");
}

TEST_F(IniTest, IniFileWritesAtOnceKeepingCommentsInCodePage936) {
  std::string path = Write("w.ini",
                           "; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n");
  TIniFile ini(path);
  ini.WriteString("a", "X", kZhongWen);      // replaces the line a read finds
  ini.WriteString("A", "z", "30");            // the key lives in the duplicate
  ini.WriteInteger("A", "new", -5);           // goes to the first occurrence
  ini.WriteBool("C", "flag", true);           // a new section at the end
  EXPECT_EQ(Bytes(path),
            "; keep me\r\n[A]\r\nX=" + kZhongWen936 + "\r\nnew=-5\r\n\r\n[B]\r\ny=2\r\n[a]\r\nz=30\r\n\r\n[C]\r\nflag=1\r\n");
  // A fresh TMemIniFile reads back the bytes just written.
  TMemIniFile check(path);
  EXPECT_EQ(check.ReadString("A", "x", ""), kZhongWen);
  EXPECT_EQ(check.ReadInteger("a", "Z", 0), 30);
  EXPECT_TRUE(check.ReadBool("c", "FLAG", false));
}

TEST_F(IniTest, IniFileReadsSeeTheFileAsItIsNow) {
  std::string path = Write("live.ini", "[S]\nk=1\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("S", "k", 0), 1);
  Write("live.ini", "[S]\nk=2\n");
  // The second read sees the new content, so TIniFile keeps no copy between calls.
  EXPECT_EQ(ini.ReadInteger("S", "k", 0), 2);
}

TEST_F(IniTest, IniFileEraseSectionAndDeleteKeyReachEveryOccurrence) {
  std::string path = Write("e.ini", "[A]\nk=1\nj=2\n[B]\nk=3\n[a]\nk=4\nm=5\n");
  TIniFile ini(path);
  ini.DeleteKey("A", "K");
  // The delete took "k" from [a] too; otherwise the read would fall through to k=4.
  EXPECT_EQ(ini.ReadString("A", "k", "gone"), "gone");  // the duplicate does not resurface
  EXPECT_EQ(ini.ReadString("A", "m", ""), "5");
  ini.EraseSection("a");
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_EQ(ini.ReadString("B", "k", ""), "3");
  // EraseSection removed both occurrences of A, their keys and the blank lines inside them.
  EXPECT_EQ(Bytes(path), "[B]\nk=3\n");  // the lines left keep their own ends
}

TEST_F(IniTest, IniFileWritesAndErasesAroundRunsOfBlankLines) {
  std::string path = Write("r.ini", "[A]\n\n\nk=1\n\n[B]\n\n k=2\n");
  TIniFile ini(path);
  ini.EraseSection("A");
  // The header, the blank lines under it and the key all go with the section.
  EXPECT_EQ(Bytes(path), "[B]\n\n k=2\n");
  ini.DeleteKey("B", "k");
  // " k=2" matches despite its leading blanks, and the blank line after the header stays.
  EXPECT_EQ(Bytes(path), "[B]\n\n");
  // A file of nothing but line breaks, and a key at its end.
  const std::string blank = BlankLines();
  TIniFile big(Write("blank.ini", blank));
  big.WriteString("s", "k", "w");
  const std::string after = Bytes(Path("blank.ini"));
  EXPECT_EQ(after.size(), blank.size());
  // "k=v\n" becomes "k=w\n", so the size stays the same. EXPECT_TRUE on the comparison means a
  // failure prints no quarter-million-byte strings.
  EXPECT_TRUE(after == blank.substr(0, blank.size() - 2) + "w\n");
}

TEST_F(IniTest, IniFileWriteFailureRaisesAndCreatesNewFiles) {
  // The folder on this path does not exist, so the save must fail.
  TIniFile bad(Path("no/such/dir.ini"));
  EXPECT_THROW(bad.WriteString("S", "k", "v"), EIniFileException);
  TIniFile fresh(Path("fresh.ini"));
  fresh.WriteString("S", "k", "v");
  // A new file is written with CRLF line ends.
  EXPECT_EQ(Bytes(Path("fresh.ini")), "[S]\r\nk=v\r\n");
}

TEST_F(IniTest, LineBreaksInWrittenTextCannotAddKeys) {
  std::string path = Path("inj.ini");
  TIniFile ini(path);
  ini.WriteString("S", "k", "v\r\n[Evil]\r\nx=1");
  // An empty name keeps the ini in memory only; the lines are then handed to a second ini to show
  // that the written value holds no line break.
  TMemIniFile mem("");
  mem.WriteString("S", "k", "v\r\n[Evil]\r\nx=1");
  TStringList lines;
  mem.GetStrings(&lines);
  TMemIniFile reread("");
  reread.SetStrings(&lines);
  for (const TCustomIniFile* f : {static_cast<const TCustomIniFile*>(&ini), static_cast<const TCustomIniFile*>(&reread)}) {
    EXPECT_FALSE(f->SectionExists("Evil"));
    // Each CR and each LF becomes a space, so "\r\n" turns into two spaces.
    EXPECT_EQ(f->ReadString("S", "k", ""), "v  [Evil]  x=1") << f->ClassName();
  }
}

TEST_F(IniTest, TextCodePage936CannotHoldIsWrittenAsUtf8) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string path = Path("emoji.ini");
  TIniFile ini(path);
  ini.WriteString("S", "k", emoji + kZhongWen);
  // Once the line needs UTF-8, the Chinese text in it is written as UTF-8 too.
  EXPECT_EQ(Bytes(path), "[S]\r\nk=" + emoji + kZhongWen + "\r\n");
  EXPECT_EQ(ini.ReadString("S", "k", ""), emoji + kZhongWen);
}

TEST_F(IniTest, MemIniFileWritesOnlyOnUpdateFile) {
  std::string path = Write("m.ini", "; dropped\n[S]\nk=1\n");
  TMemIniFile ini(path);
  ini.WriteString("s", "k", kQueDing);
  ini.WriteFloat("T", "f", 0.5);
  // Writes stay in memory until UpdateFile.
  EXPECT_EQ(Bytes(path), "; dropped\n[S]\nk=1\n");
  EXPECT_EQ(ini.ReadString("S", "K", ""), kQueDing);
  ini.UpdateFile();
  // UpdateFile writes only sections and keys, so the comment is lost and LF becomes CRLF; the
  // value goes out as code page 936 and 0.5 as "0.5".
  EXPECT_EQ(Bytes(path), "[S]\r\nk=" + kQueDing936 + "\r\n\r\n[T]\r\nf=0.5\r\n");
  TMemIniFile bad(Path("no/dir/x.ini"));
  bad.WriteString("S", "k", "v");
  // A missing folder fails only on the save, not on the write before it.
  EXPECT_THROW(bad.UpdateFile(), EFCreateError);
}

TEST_F(IniTest, MemIniFileStringsEraseRenameAndClear) {
  TStringList src;
  src.SetText("[One]\nA=1\nB=2\n[Two]\nC=3\n");
  TMemIniFile ini;
  ini.SetStrings(&src);
  ini.DeleteKey("one", "a");
  ini.EraseSection("TWO");
  ini.WriteString("Three", "D", "4");
  TStringList out;
  ini.GetStrings(&out);
  // A blank line separates sections in the output.
  EXPECT_EQ(Items(out), (V{"[One]", "B=2", "", "[Three]", "D=4"}));

  std::string path = Write("r.ini", "[R]\nk=from file\n");
  // With false only the name changes; the contents stay, so R is unknown.
  ini.Rename(path, false);
  EXPECT_EQ(ini.FileName(), path);
  EXPECT_EQ(ini.ReadString("R", "k", "none"), "none");
  // With true the contents are replaced by what the file holds, which drops [One].
  ini.Rename(path, true);
  EXPECT_EQ(ini.ReadString("R", "k", "none"), "from file");
  EXPECT_FALSE(ini.SectionExists("One"));
  ini.Clear();
  ini.ReadSections(&out);
  EXPECT_EQ(out.Count(), 0);
}

TEST_F(IniTest, RewriteKeepsSymbolicLinksAndPermissions) {
  std::string real = Write("real.ini", "[S]\r\nk=1\r\n");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::string link = Path("link.ini");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  TIniFile ini(link);
  ini.WriteString("S", "k", "2");
  struct stat st {};
  // lstat shows the link is still a link and was not replaced by a plain file, and the save went
  // through it into the real file with its mode kept.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Bytes(real), "[S]\r\nk=2\r\n");
}
