/*
 * Writes PDF objects to a stream. Each object kind writes its own syntax, and arrays, dictionaries
 * and streams free the objects they hold unless those are flagged HeldElsewhere. The free routines
 * build and link a minimal document. Objects are numbered by their order in a TList, so the
 * catalog must be added first to become object 1, and pages must be added before the page tree
 * that refers to them. PDFWriteObjects must run before PDFWriteXRef, because the table is built
 * from the Position each object records while it is written.
 */
#include "imaging/core/metadata/vqzutils_pdf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rtl/core/Exceptions.h"
#include "platform/rtl/files/Streams.h"

namespace {

// Writes the raw bytes of text, without a terminator.
void Put(TStream* stream, const std::string& text) {
  stream->WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// Deletes obj only when it is not flagged as held elsewhere.
void FreeOwned(TVQPDFObject* obj) {
  if (obj && !obj->HeldElsewhere) delete obj;
}

TVQPDFObject* At(TList* objects, int index) { return static_cast<TVQPDFObject*>(objects->Items(index)); }

}  // namespace

// Records where the object's own syntax starts. For top-level objects, PDFWriteObjects later
// replaces this with the start of the "n 0 obj" line.
void TVQPDFObject::Mark(TStream* stream) { Position = stream->Position(); }

void TVQPDFRefObject::Write(TStream* stream) {
  Mark(stream);
  Put(stream, std::to_string(Number) + " " + std::to_string(Generation) + " R");
}

void TVQPDFBooleanObject::Write(TStream* stream) {
  Mark(stream);
  Put(stream, Value ? "true" : "false");
}

// Example: 1234.5 has exponent 3, so 11 decimals print "1234.50000000000", which is trimmed to
// "1234.5". 0.001 has exponent -3 and gets 17 decimals, which trim to "0.001".
std::string PDFNumberText(double value) {
  // PDF has no infinities, no NaN and no exponents.
  if (!std::isfinite(value) || value == 0) return "0";
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  // Clamped so that large values print no fraction and the 400-byte buffer below holds even the
  // longest fraction.
  const int decimals = std::clamp(14 - exponent, 0, 340);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  // The C library follows the locale's decimal mark; PDF wants '.'.
  for (char& c : s)
    if (c == ',') c = '.';
  // Only a fraction is trimmed, so "100" keeps its zeros.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A negative value whose printed digits are all zero is left as "-0" by the trimming, and
  // becomes "0" here.
  if (s == "-0") s = "0";
  return s;
}

void TVQPDFNumericObject::Write(TStream* stream) {
  Mark(stream);
  Put(stream, PDFNumberText(Value));
}

// Writes a literal string. Parentheses and backslash get a backslash, five control characters get
// their escape letters, and every other byte, including non-ASCII, goes out unchanged.
void TVQPDFStringObject::Write(TStream* stream) {
  Mark(stream);
  std::string out = "(";
  for (const char c : Text) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '(': case ')': case '\\': out += '\\'; out += c; break;
      default: out += c;
    }
  }
  out += ')';
  Put(stream, out);
}

void TVQPDFNameObject::Write(TStream* stream) {
  Mark(stream);
  std::string out = "/";
  // The delimiters and '#' are printable but end or escape a name, so they
  // are written in the #xx form like any byte outside '!'..'~'.
  static const char kDelimiters[] = "#/()<>[]{}%";
  for (const char ch : Name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Example: "A B" is written "/A#20B" and "a/b" is written "/a#2Fb".
    if (c >= 33 && c <= 126 && !std::strchr(kDelimiters, ch)) {
      out += ch;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "#%02X", c);
      out += hex;
    }
  }
  Put(stream, out);
}

// Frees each element unless it is held elsewhere.
TVQPDFArrayObject::~TVQPDFArrayObject() {
  for (int i = 0; i < Items.Count(); ++i) FreeOwned(At(&Items, i));
}

// Each element is followed by a space, so two numbers give "[1 2 ]".
void TVQPDFArrayObject::Write(TStream* stream) {
  Mark(stream);
  Put(stream, "[");
  for (int i = 0; i < Items.Count(); ++i) {
    At(&Items, i)->Write(stream);
    Put(stream, " ");
  }
  Put(stream, "]");
}

TVQPDFDictionaryObject::~TVQPDFDictionaryObject() {
  for (int i = 0; i < Items.Count(); ++i) FreeOwned(static_cast<TVQPDFObject*>(Items.Objects(i)));
}

// Each entry is "/key value" on its own line. Keys are written as they stand, without the #xx
// escaping used for name objects.
void TVQPDFDictionaryObject::Write(TStream* stream) {
  Mark(stream);
  Put(stream, "<< ");
  for (int i = 0; i < Items.Count(); ++i) {
    Put(stream, std::string(1, '/').append(Items.Strings(i)).append(" "));
    static_cast<TVQPDFObject*>(Items.Objects(i))->Write(stream);
    Put(stream, "\n");
  }
  Put(stream, ">>");
}

// The placeholder Length entry stays first until Write replaces its value.
TVQPDFStreamObject::TVQPDFStreamObject() : Dictionary(new TVQPDFDictionaryObject) {
  Dictionary->Items.AddObject("Length", new TVQPDFNumericObject(0));
}

// A length of zero or less leaves Data null and Length 0.
TVQPDFStreamObject* TVQPDFStreamObject::CreateCopy(const void* data, std::int64_t length) {
  auto* obj = new TVQPDFStreamObject;
  if (length > 0) {
    obj->Data.reset(new unsigned char[static_cast<std::size_t>(length)]);
    std::memcpy(obj->Data.get(), data, static_cast<std::size_t>(length));
    obj->Length = length;
  }
  return obj;
}

// Length is the source's size at creation, and Write copies that many bytes.
TVQPDFStreamObject* TVQPDFStreamObject::CreateFrom(std::unique_ptr<TStream> source) {
  auto* obj = new TVQPDFStreamObject;
  if (source) {
    obj->Length = source->Size();
    obj->Source = std::move(source);
  }
  return obj;
}

TVQPDFStreamObject::~TVQPDFStreamObject() { delete Dictionary; }

// The Length entry is rebuilt on every write from the Length field. It is replaced at its old
// place, or put first if it was removed, and the old value is freed unless held elsewhere.
void TVQPDFStreamObject::Write(TStream* stream) {
  Mark(stream);
  auto* length = new TVQPDFNumericObject(static_cast<double>(Length));
  const int at = Dictionary->Items.IndexOf("Length");
  if (at >= 0) {
    FreeOwned(static_cast<TVQPDFObject*>(Dictionary->Items.Objects(at)));
    Dictionary->Items.Delete(at);
    Dictionary->Items.InsertObject(at, "Length", length);
  } else {
    Dictionary->Items.InsertObject(0, "Length", length);
  }
  Dictionary->Write(stream);
  Put(stream, "\nstream\n");
  // Source, when present, takes precedence over Data. It is rewound first because an earlier write
  // may have left it at its end.
  if (Length > 0 && Source) {
    Source->SetPosition(0);
    stream->CopyFrom(Source.get(), Length);
  } else if (Length > 0) {
    stream->WriteBuffer(Data.get(), Length);
  }
  Put(stream, "\nendstream");
}

// sizeof minus one leaves out the terminating zero.
void PDFWriteHeader(TStream* stream) {
  static const char kHeader[] = "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n";
  stream->WriteBuffer(kHeader, sizeof kHeader - 1);
}

// Numbers start at 1 and equal the list position plus one, so objects must only be appended.
void PDFAddObject(TList* objects, TVQPDFObject* obj) {
  objects->Add(obj);
  obj->ObjectNumber = objects->Count();
}

// Position is set after Write, replacing the value Mark stored, because the cross-reference table
// must point at the "n 0 obj" line. Every object is written with generation 0.
void PDFWriteObjects(TStream* stream, TList* objects) {
  for (int i = 0; i < objects->Count(); ++i) {
    TVQPDFObject* obj = At(objects, i);
    const std::int64_t start = stream->Position();
    Put(stream, std::to_string(obj->ObjectNumber) + " 0 obj\n");
    obj->Write(stream);
    Put(stream, "\nendobj\n");
    obj->Position = start;
  }
}

// Each table entry is exactly 20 bytes: ten offset digits, a space, a five-digit generation, a
// space, the type letter, a space and a line feed. Entry 0 heads the free list, so the table has
// count + 1 rows; with three objects the subsection line reads "0 4".
void PDFWriteXRef(TStream* stream, TList* objects, TVQPDFDictionaryObject* info) {
  const std::int64_t start = stream->Position();
  const int count = objects->Count();
  std::string text = "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
  for (int i = 0; i < count; ++i) {
    const std::int64_t pos = At(objects, i)->Position;
    // The offset must fit the entry's fixed ten digits.
    if (pos < 0 || pos > 9999999999LL) throw EInvalidOperation("PDF object position beyond the cross-reference table");
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(pos));
    text += entry;
  }
  // Root is fixed at object 1, and a missing info dictionary is written as object 0. startxref
  // gives the offset of the "xref" line.
  text += "trailer\n<< /Size " + std::to_string(count + 1) + "\n/Root 1 0 R\n/Info " +
          std::to_string(info ? info->ObjectNumber : 0) + " 0 R\n>>\nstartxref\n" + std::to_string(start) +
          "\n%%EOF\n";
  Put(stream, text);
}

// Must be the first object added, because PDFAddPageTree and the trailer both take object 1 as the
// catalog.
void PDFAddCatalog(TList* objects) {
  auto* catalog = new TVQPDFDictionaryObject;
  catalog->Items.AddObject("Type", new TVQPDFNameObject("Catalog"));
  PDFAddObject(objects, catalog);
}

// The tree is numbered before its kids are listed, because each page needs the tree's number for
// its Parent entry. The pages must already be numbered by PDFAddPage. Object 1 is taken as the
// catalog dictionary without a type check.
void PDFAddPageTree(TList* objects, TList* pages) {
  if (objects->Count() == 0) throw EInvalidOperation("PDF page tree without a catalog");
  auto* tree = new TVQPDFDictionaryObject;
  PDFAddObject(objects, tree);
  tree->Items.AddObject("Type", new TVQPDFNameObject("Pages"));
  auto* kids = new TVQPDFArrayObject;
  for (int i = 0; i < pages->Count(); ++i) {
    auto* page = static_cast<TVQPDFDictionaryObject*>(pages->Items(i));
    kids->Items.Add(new TVQPDFRefObject(page->ObjectNumber, 0));
    page->Items.AddObject("Parent", new TVQPDFRefObject(tree->ObjectNumber, 0));
  }
  tree->Items.AddObject("Kids", kids);
  tree->Items.AddObject("Count", new TVQPDFNumericObject(pages->Count()));
  auto* catalog = static_cast<TVQPDFDictionaryObject*>(At(objects, 0));
  catalog->Items.AddObject("Pages", new TVQPDFRefObject(tree->ObjectNumber, 0));
}

// The page dictionary takes ownership of mediaBox, while resources is only referenced and so must
// already be numbered. The page goes into objects, to be written, and into pages, for the page
// tree.
void PDFAddPage(TList* objects, TList* pages, TVQPDFDictionaryObject* resources, std::int32_t contentsNumber,
                TVQPDFArrayObject* mediaBox) {
  auto* page = new TVQPDFDictionaryObject;
  page->Items.AddObject("Type", new TVQPDFNameObject("Page"));
  if (resources) page->Items.AddObject("Resources", new TVQPDFRefObject(resources->ObjectNumber, 0));
  page->Items.AddObject("MediaBox", mediaBox);
  page->Items.AddObject("Contents", new TVQPDFRefObject(contentsNumber, 0));
  PDFAddObject(objects, page);
  pages->Add(page);
}
