/*
 * Tests TStringList: sorted insertion under the three duplicate rules, case sensitivity,
 * name=value access, and line-break and delimited text in both directions. It also covers change
 * events, owned objects, Assign and AddStrings, custom sorting, and loading or saving through
 * streams, files and a pipe. Items(s) is compared with a vector of strings, so whole contents are
 * checked in one assertion. Several tests reuse one list across cases and rely on each SetText,
 * SetCommaText or load replacing the earlier content.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"
#include "platform/rtl/containers/StringList.h"
#include "tests/platform/rtl/RtlTestSupport.h"

namespace {
using V = std::vector<std::string>;

// Counts live instances through a shared int, so the test can see when the list frees the objects
// it owns.
class CountedObject : public TObject {
 public:
  explicit CountedObject(int& alive) : alive_(alive) { ++alive_; }
  ~CountedObject() override { --alive_; }

 private:
  int& alive_;
};
}  // namespace

TEST(StringList, SortedInsertsInOrderAndFindsFirstEqual) {
  TStringList s;
  // Sorted is set before any Add, so each Add goes to its ordered place. Comparison ignores case
  // until SetCaseSensitive(true) is called.
  s.SetSorted(true);
  s.Duplicates = dupAccept;
  for (const char* t : {"pear", "Apple", "fig", "apple", "Banana"}) s.Add(t);
  // An accepted duplicate goes before its equals.
  EXPECT_EQ(Items(s), (V{"apple", "Apple", "Banana", "fig", "pear"}));
  int index = -1;
  // Find matches regardless of case and returns the first equal entry, at index 0.
  EXPECT_TRUE(s.Find("APPLE", index));
  EXPECT_EQ(index, 0);
  // On a miss, Find still sets index to the place the string would go. cherry falls between Banana
  // at 2 and fig at 3, giving 3.
  EXPECT_FALSE(s.Find("cherry", index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(s.IndexOf("FIG"), 3);
  // A sorted list refuses positional Insert and Put.
  EXPECT_THROW(s.Insert(0, "x"), EStringListError);
  EXPECT_THROW(s.Put(0, "x"), EStringListError);
}

TEST(StringList, DuplicatesRulesOnSortedList) {
  TStringList s;
  s.SetSorted(true);
  s.Add("b");
  s.Add("a");
  s.Duplicates = dupIgnore;
  // With dupIgnore the add is skipped, and the index of the existing equal entry is returned: b,
  // at 1.
  EXPECT_EQ(s.Add("B"), 1);
  EXPECT_EQ(s.Count(), 2);
  s.Duplicates = dupError;
  try {
    s.Add("A");
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), "String list does not allow duplicates");
  }
  // Once case matters, A no longer equals a, so dupError does not fire and A sorts before a.
  s.SetCaseSensitive(true);
  EXPECT_NO_THROW(s.Add("A"));
  EXPECT_EQ(Items(s), (V{"A", "a", "b"}));
}

TEST(StringList, CaseSensitiveSwitchResortsAndChangesLookup) {
  TStringList s;
  s.Add("b");
  s.Add("B");
  s.Add("a");
  EXPECT_EQ(s.IndexOf("A"), 2);
  // After the switch, lookups compare exactly, so A no longer finds a.
  s.SetCaseSensitive(true);
  EXPECT_EQ(s.IndexOf("A"), -1);
  // Sorting with case sensitivity puts B ahead of both lowercase strings.
  s.SetSorted(true);
  EXPECT_EQ(Items(s), (V{"B", "a", "b"}));
}

TEST(StringList, NamesValuesAndValueFromIndex) {
  TStringList s;
  // Line breaks may be CRLF or a lone LF within one text. The trailing break does not add an empty
  // fifth line.
  s.SetText("Width=10\r\nTitle=a=b\nplain\nEmpty=\n");
  EXPECT_EQ(s.Names(0), "Width");
  // A line without the separator has an empty name.
  EXPECT_EQ(s.Names(2), "");
  EXPECT_EQ(s.Values("WIDTH"), "10");
  EXPECT_EQ(s.Values("title"), "a=b");  // split at the first '='
  EXPECT_EQ(s.ValueFromIndex(1), "a=b");
  EXPECT_EQ(s.Values("missing"), "");
  EXPECT_EQ(s.IndexOfName("empty"), 3);
  // SetValue finds the name regardless of case and rewrites the whole line with the name as given,
  // so Width=10 becomes width=20. An unknown name is appended as a new line.
  s.SetValue("width", "20");
  EXPECT_EQ(s[0], "width=20");
  s.SetValue("New", "x");
  EXPECT_EQ(s[4], "New=x");
  s.SetValue("Title", "");  // an empty value deletes the line
  EXPECT_EQ(Items(s), (V{"width=20", "plain", "Empty=", "New=x"}));
  // Changing the separator affects lookups at once.
  s.NameValueSeparator = ':';
  s.Add("k:v");
  EXPECT_EQ(s.Values("K"), "v");
}

TEST(StringList, TextSplitsEveryLineBreakAndJoinsWithCrLf) {
  struct Case {
    std::string text;
    V lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"a\n\nb\r\r\n", {"a", "", "b", ""}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
  };
  TStringList s;
  // CRLF, LF and a lone CR each end a line, and a break at the very end adds no empty line. In
  // a\n\nb\r\r\n, the lone CR ends b and the CRLF ends an empty line.
  for (const Case& c : cases) {
    s.SetText(c.text);
    EXPECT_EQ(Items(s), c.lines) << c.text;
  }
  s.SetText("a\nb");
  // Text ends every line, the last one included, with LineBreak, which is CRLF unless changed.
  EXPECT_EQ(s.Text(), "a\r\nb\r\n");
  s.LineBreak = "\n";
  EXPECT_EQ(s.Text(), "a\nb\n");
}

TEST(StringList, CommaTextQuotesAndSplits) {
  struct Case {
    std::string text;
    V items;
  } cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"  a , b ", {"a", "b"}},
      {"a b,c", {"a", "b", "c"}},
      {"\"a b\",\"x\"\"y\",", {"a b", "x\"y", ""}},
      {"\"unclosed, text", {"unclosed, text"}},
      {"a,,b", {"a", "", "b"}},
      {"\"\"", {""}},
      {"", {}},
  };
  TStringList s;
  // Unquoted items are split at commas and at spaces, and are trimmed. Quoted items keep their
  // spaces and commas, a doubled quote inside stands for one quote, an unclosed quote runs to the
  // end, and a trailing comma adds an empty item.
  for (const Case& c : cases) {
    s.SetCommaText(c.text);
    EXPECT_EQ(Items(s), c.items) << c.text;
  }
  s.Clear();
  for (const char* t : {"plain", "two words", "q\"uote", "", "c,d"}) s.Add(t);
  // Output quotes only items that hold a space, a quote or the delimiter, and doubles any inner
  // quotes. The empty item in the middle is written as nothing between two commas.
  EXPECT_EQ(s.CommaText(), "plain,\"two words\",\"q\"\"uote\",,\"c,d\"");
  TStringList back;
  back.SetCommaText(s.CommaText());
  EXPECT_TRUE(back.Equals(&s));
  s.Clear();
  // A list of one empty string is written quoted, because a bare empty text would read back as no
  // items at all.
  s.Add("");
  EXPECT_EQ(s.CommaText(), "\"\"");
}

TEST(StringList, DelimitedTextStrictKeepsBlanks) {
  TStringList s;
  s.Delimiter = ';';
  s.QuoteChar = '\'';
  // Without StrictDelimiter, spaces also split items, and the space before ;e is dropped.
  s.SetDelimitedText("a b;'c;d' ;e");
  EXPECT_EQ(Items(s), (V{"a", "b", "c;d", "e"}));
  // StrictDelimiter splits only at the delimiter, keeping spaces and a final empty item, and
  // DelimitedText then rebuilds the same text.
  s.StrictDelimiter = true;
  s.SetDelimitedText(" a b;'c;d';e ;");
  EXPECT_EQ(Items(s), (V{" a b", "c;d", "e ", ""}));
  EXPECT_EQ(s.DelimitedText(), " a b;'c;d';e ;");
}

TEST(StringList, ChangeEventsFireOncePerUpdate) {
  TStringList s;
  std::string log;
  s.OnChanging = [&](TObject*) { log += "<"; };
  s.OnChange = [&](TObject*) { log += ">"; };
  s.Add("a");
  EXPECT_EQ(log, "<>");
  log.clear();
  // Nested BeginUpdate calls fire OnChanging once, at the first change. OnChange fires only when
  // the outermost EndUpdate runs.
  s.BeginUpdate();
  s.Add("b");
  s.BeginUpdate();
  s.Delete(0);
  s.EndUpdate();
  s.Add("c");
  EXPECT_EQ(log, "<");
  s.EndUpdate();
  EXPECT_EQ(log, "<>");
  log.clear();
  s.BeginUpdate();
  s.EndUpdate();  // nothing changed: nothing reported
  EXPECT_EQ(log, "");
  // SetText replaces every line but still reports as one change.
  s.SetText("x\ny\nz");
  EXPECT_EQ(log, "<>");
}

TEST(StringList, ObjectsFollowTheirStringsAndOwnedOnesAreFreed) {
  int alive = 0;
  {
    TStringList s;
    // With OwnsObjects set, the list deletes an item's object when the item is deleted or the list
    // is destroyed; alive counts what is left.
    s.OwnsObjects = true;
    s.AddObject("b", new CountedObject(alive));
    s.AddObject("a", new CountedObject(alive));
    s.AddObject("c", new CountedObject(alive));
    TObject* a = s.Objects(1);
    // Sorting moves each object together with its string, so the object of a goes from index 1 to
    // 0.
    s.SetSorted(true);
    EXPECT_EQ(s.Objects(0), a);
    EXPECT_EQ(s.IndexOfObject(a), 0);
    s.Delete(0);
    EXPECT_EQ(alive, 2);
  }
  EXPECT_EQ(alive, 0);
}

TEST(StringList, AssignCopiesSortRulesAndAddStringsCopiesSelf) {
  TStringList src;
  src.SetSorted(true);
  src.Duplicates = dupError;
  src.Add("b");
  src.Add("a");
  TStringList dst;
  dst.Add("junk");
  // Assign replaces junk and takes over Sorted and Duplicates. Adding A, which equals a when case
  // is ignored, therefore raises.
  dst.Assign(&src);
  EXPECT_EQ(Items(dst), (V{"a", "b"}));
  EXPECT_TRUE(dst.Sorted());
  EXPECT_THROW(dst.Add("A"), EStringListError);
  TStringList self;
  self.Add("x");
  // Adding a list to itself copies its one existing line once, rather than looping over lines it
  // has just added.
  self.AddStrings(&self);
  EXPECT_EQ(Items(self), (V{"x", "x"}));
  TStringList other;
  other.Add("X");
  EXPECT_FALSE(other.Equals(&self));
}

TEST(StringList, CustomSortByIndexCompare) {
  TStringList s;
  for (const char* t : {"ccc", "a", "bb", "dd"}) s.Add(t);
  // The compare receives the list and two indexes and orders by string length. The test expects bb
  // and dd, both of length 2, to keep their original order.
  s.CustomSort([](TStringList* l, int a, int b) {
    return static_cast<int>(l->Strings(a).size()) - static_cast<int>(l->Strings(b).size());
  });
  EXPECT_EQ(Items(s), (V{"a", "bb", "dd", "ccc"}));
  s.Exchange(0, 3);
  EXPECT_EQ(Items(s), (V{"ccc", "bb", "dd", "a"}));
  // Move(0, 2) takes ccc out and puts it at index 2.
  s.Move(0, 2);
  EXPECT_EQ(Items(s), (V{"bb", "dd", "ccc", "a"}));
}

// Loading accepts UTF-8 with or without a byte order mark, as well as code page 936 input, and
// holds every line as UTF-8. Saving writes UTF-8 by default, or code page 936 when asked, with
// CRLF after each line.
TEST(StringList, LoadDecodesUtf8OrCp936AndSaveWritesEither) {
  // "中文" in UTF-8 and in code page 936.
  const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87";
  const std::string gbk = "\xD6\xD0\xCE\xC4";
  struct Case {
    std::string bytes;
    V lines;
  } cases[] = {
      {"k=" + utf8 + "\r\nx\n", {"k=" + utf8, "x"}},
      {"\xEF\xBB\xBFk=" + utf8 + "\n", {"k=" + utf8}},
      {"k=" + gbk + "\r\nx\r\n", {"k=" + utf8, "x"}},
  };
  TStringList s;
  for (const Case& c : cases) {
    TStringStream in(c.bytes);
    s.LoadFromStream(&in);
    EXPECT_EQ(Items(s), c.lines);
  }
  TStringStream out8, out936;
  s.SaveToStream(&out8);
  s.SaveToStream(&out936, seCP936);
  EXPECT_EQ(out8.DataString(), "k=" + utf8 + "\r\nx\r\n");
  EXPECT_EQ(out936.DataString(), "k=" + gbk + "\r\nx\r\n");
}

TEST(StringList, LoadFromStreamReadsFromThePositionAndFileRoundTrips) {
  TStringStream in("skip\nkeep\n");
  // Position 5 is just past skip\n, so loading starts there and reads only keep.
  in.SetPosition(5);
  TStringList s;
  s.LoadFromStream(&in);
  EXPECT_EQ(Items(s), (V{"keep"}));
  // mkstemp creates a unique empty file from the XXXXXX template, giving the save a path of its
  // own.
  char tmpl[] = "/tmp/lumiqa_sl_XXXXXX";
  int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  s.Add("two");
  s.SaveToFile(tmpl);
  TStringList back;
  back.LoadFromFile(tmpl);
  EXPECT_TRUE(back.Equals(&s));
  ::unlink(tmpl);
  // After the unlink, loading from the path raises EFOpenError.
  EXPECT_THROW(back.LoadFromFile(tmpl), EFOpenError);
  EXPECT_TRUE(back.Equals(&s));  // a failed load leaves the list alone
}

TEST(StringList, IndexErrorsRaise) {
  TStringList s;
  s.Add("a");
  EXPECT_THROW(s.Strings(1), EStringListError);
  EXPECT_THROW(s.Objects(-1), EStringListError);
  EXPECT_THROW(s.Delete(1), EStringListError);
  EXPECT_THROW(s.Insert(2, "x"), EStringListError);
  // Unlike the other index errors here, Exchange raises EListError rather than EStringListError.
  EXPECT_THROW(s.Exchange(0, 1), EListError);
}

TEST(StringList, LoadFromPipeReadsToTheEnd) {
  // A pipe has no size or position; the whole text must still arrive.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  THandleStream w(fds[1]);
  // 13 is the length of the written text. Closing the write end is what lets the reader see end of
  // file.
  w.WriteBuffer("one\ntwo\nthree", 13);
  ::close(fds[1]);
  THandleStream r(fds[0]);
  TStringList s;
  s.LoadFromStream(&r);
  ::close(fds[0]);
  EXPECT_EQ(Items(s), (V{"one", "two", "three"}));
}
