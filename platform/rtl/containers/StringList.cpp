/*
 * Builds the string-list operations on a few per-item primitives: TStrings gives the indexed text
 * and object access, name=value pairs, line and delimited text, stream and file load and save, and
 * nested update counting, all through Strings, Objects, Put, PutObject, Insert, Delete, Clear and
 * Count, which TStringList supplies over a vector of text and object pairs. TStringList sends
 * OnChanging before and OnChange after each change; inside an update it sends OnChanging once and
 * OnChange once at the outermost EndUpdate, through SetUpdateState. When sorted, it keeps its
 * order through the binary search in Find and refuses Put and Insert; with OwnsObjects it deletes
 * the objects of the entries it drops.
 */
#include "platform/rtl/containers/StringList.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "platform/rtl/text/CodePage.h"
#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/SafeSave.h"
#include "platform/rtl/files/Streams.h"
#include "platform/rtl/text/SysUtils.h"

namespace {
// Every byte up to space counts, control characters included; the unsigned cast keeps bytes from
// 128 up, such as UTF-8 sequences, from being taken as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Ends the update on every path out of a bulk change.
class UpdateScope {
 public:
  explicit UpdateScope(TStrings* s) : s_(s) { s_->BeginUpdate(); }
  ~UpdateScope() { s_->EndUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  TStrings* s_;
};
}  // namespace

// ---- TStrings -----------------------------------------------------------------

void TStrings::Error(const std::string& messageFormat, int data) {
  throw EStringListError(Format(messageFormat, data));
}

void TStrings::Put(int index, const std::string& s) {
  // Read before Delete drops the entry, so the object goes back in with the new text; the scope
  // makes the delete and insert one change.
  TObject* object = Objects(index);
  UpdateScope scope(this);
  Delete(index);
  InsertObject(index, s, object);
}

int TStrings::Add(const std::string& s) {
  int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
  int index = Add(s);
  // Add's index is where the text landed.
  PutObject(index, object);
  return index;
}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

void TStrings::AddStrings(const TStrings* strings) {
  if (!strings) return;
  // Copy first: strings may be this list.
  std::vector<std::pair<std::string, TObject*>> items;
  for (int i = 0; i < strings->Count(); ++i) items.emplace_back(strings->Strings(i), strings->Objects(i));
  UpdateScope scope(this);
  for (auto& item : items) AddObject(item.first, item.second);
}

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Strings(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (Objects(i) == object) return i;
  return -1;
}

void TStrings::Exchange(int index1, int index2) {
  UpdateScope scope(this);
  std::string s1 = Strings(index1), s2 = Strings(index2);
  TObject* o1 = Objects(index1);
  TObject* o2 = Objects(index2);
  // Put keeps the slot's old object, so each Put is followed by a PutObject that stores the
  // swapped one.
  Put(index1, s2);
  PutObject(index1, o2);
  Put(index2, s1);
  PutObject(index2, o1);
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  UpdateScope scope(this);
  std::string s = Strings(curIndex);
  TObject* object = Objects(curIndex);
  Delete(curIndex);
  // The index refers to the list after the delete: [a,b,c] with Move(0,2) gives [b,c,a].
  InsertObject(newIndex, s, object);
}

bool TStrings::Equals(const TStrings* strings) const {
  if (!strings || strings->Count() != Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Strings(i) != strings->Strings(i)) return false;
  return true;
}

void TStrings::Assign(const TPersistent* source) {
  auto* src = dynamic_cast<const TStrings*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  if (src == this) return;
  UpdateScope scope(this);
  Clear();
  // The formatting settings travel with the items.
  Delimiter = src->Delimiter;
  QuoteChar = src->QuoteChar;
  NameValueSeparator = src->NameValueSeparator;
  StrictDelimiter = src->StrictDelimiter;
  LineBreak = src->LineBreak;
  AddStrings(src);
}

int TStrings::CompareStrings(const std::string& a, const std::string& b) const { return CompareText(a, b); }

std::string TStrings::Names(int index) const {
  std::string s = Strings(index);
  std::size_t p = s.find(NameValueSeparator);
  // Splits at the first separator, so "a=b=c" has name "a" and value "b=c"; a line without one has
  // an empty name.
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

int TStrings::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    std::string s = Strings(i);
    std::size_t p = s.find(NameValueSeparator);
    if (p != std::string::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
  }
  return -1;
}

std::string TStrings::Values(const std::string& name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(const std::string& name, const std::string& value) {
  int i = IndexOfName(name);
  // An empty value removes the pair rather than storing "name=".
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = name + NameValueSeparator + value;
  if (i < 0) Add(line);
  else Put(i, line);
}

std::string TStrings::ValueFromIndex(int index) const {
  std::string s = Strings(index);
  std::size_t p = s.find(NameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int index, const std::string& value) {
  if (value.empty()) {
    Delete(index);
    return;
  }
  std::string s = Strings(index);
  std::size_t p = s.find(NameValueSeparator);
  std::string name = p == std::string::npos ? std::string() : s.substr(0, p);
  // A line without a separator gets an empty name: "x" given value "1" becomes "=1".
  Put(index, name + NameValueSeparator + value);
}

std::string TStrings::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    text += Strings(i);
    // Every line, the last included, is followed by LineBreak; an empty list gives "".
    text += LineBreak;
  }
  return text;
}

void TStrings::SetText(const std::string& text) {
  UpdateScope scope(this);
  Clear();
  std::size_t start = 0;
  const std::size_t n = text.size();
  while (start < n) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      Add(text.substr(start));
      break;
    }
    Add(text.substr(start, end - start));
    start = end + 1;
    // A CR, an LF or a CR LF pair ends a line, and text ending in a break adds no empty line:
    // "a\r\nb\n" gives "a" and "b", "a\n\nb" gives "a", "" and "b".
    if (text[end] == '\r' && start < n && text[start] == '\n') ++start;
  }
}

std::string TStrings::DelimitedTextWith(char delimiter, char quote, bool strict) const {
  // Two quote characters, so reading the text back gives one empty item instead of none.
  if (Count() == 1 && Strings(0).empty()) return std::string(2, quote);
  std::string result;
  for (int i = 0; i < Count(); ++i) {
    std::string s = Strings(i);
    bool needsQuotes = false;
    for (char c : s)
      if (c == quote || c == delimiter || (!strict && IsBlank(c))) {
        needsQuotes = true;
        break;
      }
    if (i > 0) result += delimiter;
    result += needsQuotes ? AnsiQuotedStr(s, quote) : s;
  }
  return result;
}

void TStrings::SetDelimitedTextWith(const std::string& text, char delimiter, char quote, bool strict) {
  UpdateScope scope(this);
  Clear();
  const std::size_t n = text.size();
  std::size_t p = 0;
  auto skipBlanks = [&] {
    while (!strict && p < n && IsBlank(text[p])) ++p;
  };
  // When not strict, blanks before and between items are skipped, and a blank also ends an
  // unquoted item, so "a b" reads as two items.
  skipBlanks();
  while (p < n) {
    std::string s;
    if (text[p] == quote) {
      // Quoted: doubled quotes stand for one; an unclosed quote runs to the end.
      ++p;
      while (p < n) {
        if (text[p] == quote) {
          if (p + 1 < n && text[p + 1] == quote) {
            s += quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += text[p++];
      }
    } else {
      std::size_t start = p;
      while (p < n && text[p] != delimiter && (strict || !IsBlank(text[p]))) ++p;
      s = text.substr(start, p - start);
    }
    Add(s);
    skipBlanks();
    if (p < n && text[p] == delimiter) {
      ++p;
      // A trailing delimiter stands for one empty last item: "a," gives "a" and "".
      if (p == n) Add(std::string());
      skipBlanks();
    }
  }
}

std::string TStrings::CommaText() const { return DelimitedTextWith(',', '"', false); }
void TStrings::SetCommaText(const std::string& text) { SetDelimitedTextWith(text, ',', '"', false); }
std::string TStrings::DelimitedText() const { return DelimitedTextWith(Delimiter, QuoteChar, StrictDelimiter); }
void TStrings::SetDelimitedText(const std::string& text) {
  SetDelimitedTextWith(text, Delimiter, QuoteChar, StrictDelimiter);
}

void TStrings::LoadFromStream(TStream* stream) {
  if (!stream) return;
  // A pipe knows neither its size nor its position: read to the end.
  TMemoryStream bytes;
  // kMaxTextBytes bounds what is read; a failed or too long read raises EReadError and leaves the
  // list as it was.
  if (!ReadStreamRest(*stream, bytes, kMaxTextBytes)) throw EReadError("Stream read error");
  // The raw bytes go through DecodeText8 before being split into lines.
  SetText(DecodeText8(std::string_view(static_cast<const char*>(bytes.Memory()), std::size_t(bytes.Size()))));
}

void TStrings::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

void TStrings::SaveToStream(TStream* stream, TStringsEncoding encoding) const {
  if (!stream) return;
  std::string text = Text();
  // Text is converted only for seCP936; otherwise the bytes go out as held, with no byte order
  // mark.
  if (encoding == seCP936) text = Utf8ToCp936(text);
  stream->WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TStrings::SaveToFile(const std::string& fileName, TStringsEncoding encoding) const {
  // SafeSaveFile hands SaveToStream the stream to write into.
  SafeSaveFile(fileName, [&](TStream& out) { SaveToStream(&out, encoding); });
}

void TStrings::BeginUpdate() {
  // Only the outermost BeginUpdate calls SetUpdateState.
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (updateCount_ <= 0) return;
  // Decremented before the call, so SetUpdateState(false) runs with UpdateCount at 0 and the
  // pending OnChange is not held back.
  if (--updateCount_ == 0) SetUpdateState(false);
}

// ---- TStringList -----------------------------------------------------------------

TStringList::~TStringList() {
  if (OwnsObjects)
    for (Item& item : items_) delete item.Object;
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
}

void TStringList::Changing() {
  if (UpdateCount() > 0) {
    // Inside an update only the first change sends OnChanging, and it marks that one OnChange is
    // owed at the end.
    if (changingSent_) return;
    changingSent_ = true;
    changedPending_ = true;
  }
  if (OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() > 0) return;
  if (OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating) {
    // Opening an update clears the flags left over from any earlier one.
    changingSent_ = false;
    changedPending_ = false;
    return;
  }
  bool fire = changedPending_;
  changingSent_ = false;
  changedPending_ = false;
  // Flags are cleared before firing, so an OnChange handler that changes the list starts afresh.
  if (fire) Changed();
}

int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
  return caseSensitive_ ? CompareStr(a, b) : CompareText(a, b);
}

std::string TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[index].Text;
}

TObject* TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[index].Object;
}

void TStringList::Put(int index, const std::string& s) {
  // New text could break a sorted list's order.
  if (sorted_) Error("Operation not allowed on sorted list", 0);
  CheckIndex(index);
  Changing();
  items_[index].Text = s;
  Changed();
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  Changing();
  items_[index].Object = object;
  Changed();
}

// Bounds are checked by the callers; AddObject passes the insertion point Find gives.
void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, Item{s, object});
  Changed();
}

void TStringList::Insert(int index, const std::string& s) {
  if (sorted_) Error("Operation not allowed on sorted list", 0);
  if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
  InsertItem(index, s, nullptr);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  TObject* object = items_[index].Object;
  items_.erase(items_.begin() + index);
  // The object is deleted after the entry is gone, so no handler sees a list pointing at a freed
  // object.
  if (OwnsObjects) delete object;
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  std::vector<Item> old;
  // Emptied before the objects are deleted; an empty list sends no notices.
  old.swap(items_);
  if (OwnsObjects)
    for (Item& item : old) delete item.Object;
  Changed();
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* object) {
  int index = Count();
  if (sorted_) {
    // Find gives the insertion point even on a miss: sorted [a,c] adding "b" misses at 1 and gives
    // [a,b,c]. A duplicate is skipped, raises an error, or is inserted before its equals, by
    // Duplicates.
    if (Find(s, index)) {
      if (Duplicates == dupIgnore) return index;
      if (Duplicates == dupError) Error("String list does not allow duplicates", 0);
    }
  }
  InsertItem(index, s, object);
  return index;
}

bool TStringList::Find(const std::string& s, int& index) const {
  // Lower bound: the first item not before s.
  int lo = 0, hi = Count();
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    // A lower bound by CompareStrings, valid only while the list is sorted by the same comparison.
    if (CompareStrings(items_[mid].Text, s) < 0) lo = mid + 1;
    else hi = mid;
  }
  index = lo;
  // On a miss index still holds where s would go: [a,c,e] searched for "d" leaves 2 and returns
  // false.
  return lo < Count() && CompareStrings(items_[lo].Text, s) == 0;
}

int TStringList::IndexOf(const std::string& s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index = 0;
  return Find(s, index) ? index : -1;
}

void TStringList::Exchange(int index1, int index2) {
  // Swaps whole entries with no sorted check, so it can break a sorted list's order.
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(items_[index1], items_[index2]);
  Changed();
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (!compare || Count() < 2) return;
  // The compare reads the list by index, so sort a permutation and apply it.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
  // Notices come only once the order is known, so a compare that throws leaves the list untouched
  // and unannounced.
  Changing();
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (int i : order) sorted.push_back(std::move(items_[i]));
  items_.swap(sorted);
  Changed();
}

void TStringList::Sort() {
  CustomSort([](TStringList* list, int a, int b) {
    return list->CompareStrings(list->items_[a].Text, list->items_[b].Text);
  });
}

void TStringList::SetSorted(bool value) {
  if (value == sorted_) return;
  // Sorted before the flag is set; turning sorting off keeps the current order.
  if (value) Sort();
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == caseSensitive_) return;
  caseSensitive_ = value;
  // A sorted list is re-sorted under the new comparison.
  if (sorted_) Sort();
}

void TStringList::Assign(const TPersistent* source) {
  auto* src = dynamic_cast<const TStringList*>(source);
  if (!src || src == this) {
    TStrings::Assign(source);
    return;
  }
  UpdateScope scope(this);
  Clear();
  // Settings first so the copied items land by the source's rules.
  caseSensitive_ = src->caseSensitive_;
  Duplicates = src->Duplicates;
  // Set directly with no sort: the list is empty now, and the copy below goes through AddObject,
  // so the items land sorted and duplicates are handled by the copied rule. The nested updates
  // send one notice in all.
  sorted_ = src->sorted_;
  TStrings::Assign(source);
}
