#include "platform/sys/Scanner.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/sys/ScannerReads.h"

namespace {

constexpr const char* kScannerDefaultLibrary = "libsane.so.1";
// No real device has a line this long; a larger value is a broken backend.
constexpr std::int64_t kScannerMaxLineBytes = std::int64_t(64) << 20;
constexpr std::int64_t kScannerMaxPixelsPerLine = 1 << 20;
// Options a device describes at most; a count past it is a broken backend.
constexpr SANE_Int kScannerMaxOptions = 4096;

// The sessions' table, SANE's device list and the library's name. Never
// freed: a read a stop left inside its backend holds its session's record
// and may come back while the program's statics are destroyed.
struct TScannerModule {
  // Held for the table and SANE's device list, never across a scan.
  std::recursive_mutex lock;
  // One session a library file (records never move or go): a session lasts
  // once started, since ending it unloads SANE's backends and loses what
  // they cached.
  std::map<std::string, TScannerApi> sessions;
  std::string libraryName = kScannerDefaultLibrary;
};

TScannerModule& ScannerModule() {
  static TScannerModule* const module = new TScannerModule;
  return *module;
}

template <class F>
bool ScannerSymbol(void* library, F& target, const char* name) {
  target = reinterpret_cast<F>(dlsym(library, name));
  return target != nullptr;
}

// Loads and starts the library's session once; nil on a machine without
// it (the sessions of other names stay as they are). Under the lock.
TScannerApi* ScannerStart() {
  TScannerModule& module = ScannerModule();
  TScannerApi& api = module.sessions[module.libraryName];
  if (!api.started) {
    if (!api.library) api.library = dlopen(module.libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!api.library) return nullptr;
    void* l = api.library;
    const bool complete = ScannerSymbol(l, api.init, "sane_init") && ScannerSymbol(l, api.exit, "sane_exit") &&
                          ScannerSymbol(l, api.getDevices, "sane_get_devices") &&
                          ScannerSymbol(l, api.open, "sane_open") && ScannerSymbol(l, api.close, "sane_close") &&
                          ScannerSymbol(l, api.describe, "sane_get_option_descriptor") &&
                          ScannerSymbol(l, api.control, "sane_control_option") &&
                          ScannerSymbol(l, api.parameters, "sane_get_parameters") &&
                          ScannerSymbol(l, api.start, "sane_start") && ScannerSymbol(l, api.read, "sane_read") &&
                          ScannerSymbol(l, api.cancel, "sane_cancel");
    SANE_Int version = 0;
    api.started = complete && api.init(&version, nullptr) == SANE_STATUS_GOOD;
    if (!api.started) return nullptr;
  }
  return &api;
}

// A use of a session (a device open, or a read left inside the backend),
// counted so that the session is not ended under it; taken under the lock.
class TScannerUse {
 public:
  explicit TScannerUse(TScannerApi& api) : api_(api) {}
  ~TScannerUse() {
    if (!handedOver_) api_.users.fetch_sub(1);
  }
  TScannerUse(const TScannerUse&) = delete;
  TScannerUse& operator=(const TScannerUse&) = delete;
  void HandOver() { handedOver_ = true; }

 private:
  TScannerApi& api_;
  bool handedOver_ = false;
};

std::string ScannerText(SANE_String_Const text) { return text ? std::string(text) : std::string(); }

std::string ScannerLower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return text;
}

// An open device, closed (after a cancel) when it goes.
class TScannerSession {
 public:
  TScannerSession(TScannerApi& api, TScannerUse& use, SANE_Handle handle) : api_(api), use_(use), handle_(handle) {}
  ~TScannerSession() {
    if (handedOver_) return;
    api_.cancel(handle_);
    api_.close(handle_);
  }
  TScannerSession(const TScannerSession&) = delete;
  TScannerSession& operator=(const TScannerSession&) = delete;
  TScannerApi& Api() const { return api_; }
  SANE_Handle Handle() const { return handle_; }
  // A read left inside the backend closes the handle when it comes back,
  // and ends the use with it.
  void HandOver() {
    handedOver_ = true;
    use_.HandOver();
  }

  // The option's number and description, when active; -1 otherwise.
  int Find(const char* name, const SANE_Option_Descriptor** found) const {
    SANE_Int count = 0;
    const SANE_Option_Descriptor* first = api_.describe(handle_, 0);
    if (!first || first->type != SANE_TYPE_INT || first->size != SANE_Int(sizeof(SANE_Int)) ||
        api_.control(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
      return -1;
    count = std::min(count, kScannerMaxOptions);
    for (SANE_Int i = 1; i < count; ++i) {
      const SANE_Option_Descriptor* option = api_.describe(handle_, i);
      if (!option || !option->name || std::strcmp(option->name, name) != 0) continue;
      if (!SANE_OPTION_IS_ACTIVE(option->cap)) return -1;
      *found = option;
      return i;
    }
    return -1;
  }

  // The list's entries of a string option; empty when it has none.
  std::vector<std::string> Choices(const char* name) const {
    std::vector<std::string> choices;
    const SANE_Option_Descriptor* option = nullptr;
    if (Find(name, &option) < 0 || option->type != SANE_TYPE_STRING ||
        option->constraint_type != SANE_CONSTRAINT_STRING_LIST || !option->constraint.string_list)
      return choices;
    for (const SANE_String_Const* entry = option->constraint.string_list; *entry && choices.size() < 1024; ++entry)
      choices.emplace_back(*entry);
    return choices;
  }

  bool SetString(const char* name, const std::string& value) {
    const SANE_Option_Descriptor* option = nullptr;
    const int index = Find(name, &option);
    if (index < 0 || option->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(option->cap) ||
        option->size <= SANE_Int(value.size()))
      return false;
    std::vector<char> buffer(std::size_t(option->size), '\0');
    std::memcpy(buffer.data(), value.data(), value.size());
    return api_.control(handle_, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) == SANE_STATUS_GOOD;
  }

  // A one-word numeric or boolean option: the value, clamped to the range
  // or the nearest of the list the device gives.
  bool SetNumber(const char* name, double value) {
    const SANE_Option_Descriptor* option = nullptr;
    const int index = Find(name, &option);
    if (index < 0 || !SANE_OPTION_IS_SETTABLE(option->cap) || option->size != SANE_Int(sizeof(SANE_Word)))
      return false;
    const bool fixed = option->type == SANE_TYPE_FIXED;
    if (!fixed && option->type != SANE_TYPE_INT && option->type != SANE_TYPE_BOOL) return false;
    auto toWord = [fixed](double v) {
      v = std::clamp(v, -32767.0, 32767.0);
      return fixed ? SANE_Word(std::lround(v * (1 << SANE_FIXED_SCALE_SHIFT))) : SANE_Word(std::lround(v));
    };
    SANE_Word word = toWord(value);
    if (option->constraint_type == SANE_CONSTRAINT_RANGE && option->constraint.range) {
      word = std::clamp(word, option->constraint.range->min, std::max(option->constraint.range->min,
                                                                      option->constraint.range->max));
    } else if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST && option->constraint.word_list) {
      const SANE_Word* list = option->constraint.word_list;
      const SANE_Word count = std::clamp<SANE_Word>(list[0], 0, 1024);
      if (count == 0) return false;
      SANE_Word best = list[1];
      for (SANE_Word i = 1; i <= count; ++i)
        if (std::llabs(std::int64_t(list[i]) - word) < std::llabs(std::int64_t(best) - word)) best = list[i];
      word = best;
    }
    return api_.control(handle_, index, SANE_ACTION_SET_VALUE, &word, nullptr) == SANE_STATUS_GOOD;
  }

  bool SetText(const char* name, const std::string& value) {
    const SANE_Option_Descriptor* option = nullptr;
    if (Find(name, &option) < 0) return false;
    if (option->type == SANE_TYPE_STRING) return SetString(name, value);
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    return end != value.c_str() && SetNumber(name, number);
  }

  // A one-word numeric option's value; 0 when there is none.
  double Number(const char* name) const {
    const SANE_Option_Descriptor* option = nullptr;
    const int index = Find(name, &option);
    SANE_Word word = 0;
    if (index < 0 || option->size != SANE_Int(sizeof(SANE_Word)) ||
        (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED) ||
        api_.control(handle_, index, SANE_ACTION_GET_VALUE, &word, nullptr) != SANE_STATUS_GOOD)
      return 0;
    return option->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
  }

  // The range's ends or the list's extremes of a numeric option.
  bool Limits(const char* name, double& low, double& high) const {
    const SANE_Option_Descriptor* option = nullptr;
    if (Find(name, &option) < 0 || (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED)) return false;
    auto toDouble = [option](SANE_Word w) { return option->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
    if (option->constraint_type == SANE_CONSTRAINT_RANGE && option->constraint.range) {
      low = toDouble(option->constraint.range->min);
      high = toDouble(option->constraint.range->max);
      return true;
    }
    if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST && option->constraint.word_list) {
      const SANE_Word count = std::clamp<SANE_Word>(option->constraint.word_list[0], 0, 1024);
      if (count == 0) return false;
      low = high = toDouble(option->constraint.word_list[1]);
      for (SANE_Word i = 1; i <= count; ++i) {
        low = std::min(low, toDouble(option->constraint.word_list[i]));
        high = std::max(high, toDouble(option->constraint.word_list[i]));
      }
      return true;
    }
    return false;
  }

  bool InMillimetres(const char* name) const {
    const SANE_Option_Descriptor* option = nullptr;
    return Find(name, &option) >= 0 && option->unit == SANE_UNIT_MM;
  }

  bool OffersDepth(int depth) const {
    const SANE_Option_Descriptor* option = nullptr;
    if (Find(SANE_NAME_BIT_DEPTH, &option) < 0 || option->type != SANE_TYPE_INT) return false;
    if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST && option->constraint.word_list) {
      const SANE_Word count = std::clamp<SANE_Word>(option->constraint.word_list[0], 0, 1024);
      for (SANE_Word i = 1; i <= count; ++i)
        if (option->constraint.word_list[i] == depth) return true;
      return false;
    }
    if (option->constraint_type == SANE_CONSTRAINT_RANGE && option->constraint.range)
      return depth >= option->constraint.range->min && depth <= option->constraint.range->max;
    return false;
  }

 private:
  TScannerApi& api_;
  TScannerUse& use_;
  SANE_Handle handle_;
  bool handedOver_ = false;
};

// The first choice whose lower-case form contains one of the words.
std::string ScannerChoice(const std::vector<std::string>& choices, std::initializer_list<const char*> words) {
  for (const std::string& choice : choices) {
    const std::string lower = ScannerLower(choice);
    for (const char* word : words)
      if (lower.find(word) != std::string::npos) return choice;
  }
  return {};
}

bool ScannerIsFeeder(const std::string& source) {
  const std::string lower = ScannerLower(source);
  return lower.find("adf") != std::string::npos || lower.find("feeder") != std::string::npos;
}

// Starts the session and takes a use of it for the device (the first one
// when none is named); nil with the reason when there is none.
TScannerApi* ScannerEnter(std::string& device, TScanResult& why) {
  const std::lock_guard<std::recursive_mutex> hold(ScannerModule().lock);
  TScannerApi* api = ScannerStart();
  if (!api) {
    why = TScanResult::NoLibrary;
    return nullptr;
  }
  if (device.empty()) {
    const SANE_Device** list = nullptr;
    if (api->getDevices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list || !list[0] || !list[0]->name) {
      why = TScanResult::NoDevice;
      return nullptr;
    }
    device = list[0]->name;
  }
  api->users.fetch_add(1);
  return api;
}

TScanResult ScannerOpen(TScannerApi& api, const std::string& name, SANE_Handle& handle) {
  handle = nullptr;
  switch (api.open(name.c_str(), &handle)) {
    case SANE_STATUS_GOOD:
      return handle ? TScanResult::Done : TScanResult::Failed;
    case SANE_STATUS_DEVICE_BUSY:
      return TScanResult::Busy;
    case SANE_STATUS_INVAL:
      return TScanResult::NoDevice;
    default:
      return TScanResult::Failed;
  }
}

// Sets what the settings ask for; false when lineart must be made from grey.
bool ScannerApply(TScannerSession& session, const TScanSettings& settings, bool& feeder) {
  for (const auto& [name, value] : settings.Options) session.SetText(name.c_str(), value);
  const std::vector<std::string> modes = session.Choices(SANE_NAME_SCAN_MODE);
  bool deviceLineart = true;
  switch (settings.Color) {
    case TScanColor::Color:
      session.SetString(SANE_NAME_SCAN_MODE, ScannerChoice(modes, {"color", "colour"}));
      session.SetNumber(SANE_NAME_BIT_DEPTH, 8);
      break;
    case TScanColor::Grey:
      session.SetString(SANE_NAME_SCAN_MODE, ScannerChoice(modes, {"gray", "grey"}));
      session.SetNumber(SANE_NAME_BIT_DEPTH, 8);
      break;
    case TScanColor::Lineart: {
      const std::string lineart = ScannerChoice(modes, {"lineart", "binary", "black"});
      if (!lineart.empty() && session.SetString(SANE_NAME_SCAN_MODE, lineart)) break;
      session.SetString(SANE_NAME_SCAN_MODE, ScannerChoice(modes, {"gray", "grey"}));
      deviceLineart = session.OffersDepth(1) && session.SetNumber(SANE_NAME_BIT_DEPTH, 1);
      if (!deviceLineart) session.SetNumber(SANE_NAME_BIT_DEPTH, 8);
      break;
    }
  }
  feeder = false;
  const std::vector<std::string> sources = session.Choices(SANE_NAME_SCAN_SOURCE);
  if (settings.Feeder) {
    std::string source;
    if (settings.Duplex)
      for (const std::string& s : sources)
        if (ScannerIsFeeder(s) && ScannerLower(s).find("duplex") != std::string::npos) source = s;
    if (source.empty())
      for (const std::string& s : sources)
        if (ScannerIsFeeder(s) && ScannerLower(s).find("duplex") == std::string::npos) {
          source = s;
          break;
        }
    feeder = !source.empty() && session.SetString(SANE_NAME_SCAN_SOURCE, source);
    if (feeder && settings.Duplex) session.SetNumber("duplex", 1);
  } else {
    const std::string flatbed = ScannerChoice(sources, {"flatbed"});
    if (!flatbed.empty()) session.SetString(SANE_NAME_SCAN_SOURCE, flatbed);
  }
  if (settings.Resolution > 0) session.SetNumber(SANE_NAME_SCAN_RESOLUTION, settings.Resolution);
  if (settings.Right > settings.Left && settings.Bottom > settings.Top && session.InMillimetres(SANE_NAME_SCAN_BR_X)) {
    // The corner first, then the origin, then the corner again: a device
    // clamps each against the other's current value.
    session.SetNumber(SANE_NAME_SCAN_BR_X, settings.Right);
    session.SetNumber(SANE_NAME_SCAN_BR_Y, settings.Bottom);
    session.SetNumber(SANE_NAME_SCAN_TL_X, settings.Left);
    session.SetNumber(SANE_NAME_SCAN_TL_Y, settings.Top);
    session.SetNumber(SANE_NAME_SCAN_BR_X, settings.Right);
    session.SetNumber(SANE_NAME_SCAN_BR_Y, settings.Bottom);
  } else {
    // The whole glass: a device starts on an area of its own choosing,
    // often smaller.
    for (const char* origin : {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y}) {
      double low = 0, high = 0;
      if (session.Limits(origin, low, high)) session.SetNumber(origin, low);
    }
    for (const char* corner : {SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y}) {
      double low = 0, high = 0;
      if (session.Limits(corner, low, high)) session.SetNumber(corner, high);
    }
  }
  return deviceLineart;
}

// How one page arrives, checked before anything is allocated.
struct TScannerLayout {
  int width = 0;
  std::int64_t lines = 0;  // -1: not known until the data ends
  int depth = 0, channels = 0;
  std::int64_t lineBytes = 0;
  TScanPixels pixels = TScanPixels::RGB24;
  std::size_t rowBytes = 0;
};

bool ScannerLayoutOf(const SANE_Parameters& p, bool lineartFromGrey, const TScanHooks& hooks, TScannerLayout& out) {
  if (!p.last_frame) return false;  // three-pass colour: one frame per channel
  if (p.format == SANE_FRAME_GRAY) {
    out.channels = 1;
  } else if (p.format == SANE_FRAME_RGB) {
    out.channels = 3;
  } else {
    return false;
  }
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
  if (p.depth == 1 && out.channels == 3) return false;
  if (p.pixels_per_line <= 0 || p.pixels_per_line > kScannerMaxPixelsPerLine) return false;
  if (p.lines == 0 || p.lines < -1) return false;
  const std::int64_t needed = (std::int64_t(p.pixels_per_line) * out.channels * p.depth + 7) / 8;
  if (p.bytes_per_line < needed || p.bytes_per_line > kScannerMaxLineBytes) return false;
  const std::int64_t budgetLines = p.lines > 0 ? p.lines : 1;
  if (hooks.AllowsSize ? !hooks.AllowsSize(p.pixels_per_line, budgetLines)
                       : budgetLines * p.pixels_per_line > std::int64_t(0x7FFFFFFF))
    return false;
  out.width = p.pixels_per_line;
  out.lines = p.lines;
  out.depth = p.depth;
  out.lineBytes = p.bytes_per_line;
  if (p.depth == 1) {
    out.pixels = TScanPixels::Lineart;
  } else if (out.channels == 1) {
    out.pixels = lineartFromGrey ? TScanPixels::Lineart : TScanPixels::Grey8;
  } else {
    out.pixels = TScanPixels::RGB24;
  }
  out.rowBytes = out.pixels == TScanPixels::Lineart ? std::size_t(out.width + 7) / 8
                                                    : std::size_t(out.width) * std::size_t(out.channels);
  return true;
}

// One line as the device sent it into one row of the page.
void ScannerConvertLine(const TScannerLayout& layout, int threshold, const std::uint8_t* line, std::uint8_t* row) {
  if (layout.depth == 1) {
    std::memcpy(row, line, layout.rowBytes);
    if (const int spare = layout.width % 8) row[layout.rowBytes - 1] &= std::uint8_t(0xFF << (8 - spare));
    return;
  }
  const std::size_t samples = std::size_t(layout.width) * std::size_t(layout.channels);
  if (layout.pixels == TScanPixels::Lineart) {  // from one grey channel
    std::memset(row, 0, layout.rowBytes);
    for (int x = 0; x < layout.width; ++x) {
      int grey = line[x];
      if (layout.depth == 16) {
        std::uint16_t sample;
        std::memcpy(&sample, line + 2 * x, 2);
        grey = sample >> 8;
      }
      if (grey < threshold) row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
    return;
  }
  if (layout.depth == 8) {
    std::memcpy(row, line, samples);
    return;
  }
  // Sixteen-bit samples come in the machine's byte order; the high byte stays.
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint16_t sample;
    std::memcpy(&sample, line + 2 * i, 2);
    row[i] = std::uint8_t(sample >> 8);
  }
}

TScanResult ScannerStatus(SANE_Status status) {
  switch (status) {
    case SANE_STATUS_CANCELLED:
      return TScanResult::Cancelled;
    case SANE_STATUS_NO_DOCS:
      return TScanResult::NoPaper;
    case SANE_STATUS_DEVICE_BUSY:
      return TScanResult::Busy;
    default:
      return TScanResult::Failed;
  }
}

// Room for one more row: the page grows with its data, never past the lines
// it claims, so a claim alone allocates nothing.
void ScannerGrowPage(TScanPage& page, const TScannerLayout& layout, std::int64_t rows) {
  const std::size_t need = std::size_t(rows + 1) * layout.rowBytes;
  if (need > page.Data.capacity()) {
    std::size_t room = std::max(need, page.Data.capacity() * 2);
    if (layout.lines > 0) room = std::min(room, std::size_t(layout.lines) * layout.rowBytes);
    page.Data.reserve(room);
  }
  page.Data.resize(need);
}

// Reads one started page to its end into page. The progress hook is asked
// when the percentage changes and, data or not, at least every hook period;
// its stop cancels the page at once.
TScanResult ScannerReadPage(TScannerSession& session, const TScannerLayout& layout, int threshold,
                            const TScanHooks& hooks, TScanPage& page) {
  page.Width = layout.width;
  page.Pixels = layout.pixels;
  page.RowBytes = layout.rowBytes;
  page.Data.clear();
  TScannerReads reads(session.Api(), session.Handle(), [&session] { session.HandOver(); });
  auto cancelled = [&] {
    reads.Stop();
    return TScanResult::Cancelled;
  };
  std::vector<std::uint8_t> line(std::size_t(layout.lineBytes));
  std::vector<std::uint8_t> chunk(64 * 1024);
  std::size_t filled = 0;
  std::int64_t rows = 0, surplus = 0;
  // Data past the page's lines is dropped, up to one page's worth.
  const std::int64_t surplusLimit = layout.lines > 0 ? layout.lines * layout.lineBytes : 0;
  int lastPercent = -1;
  TScannerClock::time_point asked = TScannerClock::now();
  for (;;) {
    SANE_Int got = 0;
    bool timedOut = false;
    const SANE_Status status =
        reads.Read(chunk.data(), SANE_Int(chunk.size()), &got, asked + kScannerHookPeriod, &timedOut);
    if (status == SANE_STATUS_EOF) break;
    if (status != SANE_STATUS_GOOD) return ScannerStatus(status);
    if (got < 0 || got > SANE_Int(chunk.size())) return TScanResult::BadData;
    for (std::size_t at = 0; at < std::size_t(got);) {
      const std::size_t take = std::min(std::size_t(got) - at, line.size() - filled);
      std::memcpy(line.data() + filled, chunk.data() + at, take);
      filled += take;
      at += take;
      if (filled < line.size()) break;
      filled = 0;
      if (layout.lines > 0 && rows >= layout.lines) {
        surplus += layout.lineBytes;
        if (surplus > surplusLimit) return TScanResult::BadData;
        continue;
      }
      if (layout.lines < 0) {
        if (hooks.AllowsSize ? !hooks.AllowsSize(layout.width, rows + 1)
                             : (rows + 1) * layout.width > std::int64_t(0x7FFFFFFF))
          return TScanResult::BadData;
      }
      ScannerGrowPage(page, layout, rows);
      ScannerConvertLine(layout, threshold, line.data(), page.Data.data() + std::size_t(rows) * layout.rowBytes);
      ++rows;
    }
    // A page of unknown length reports half way until it ends.
    const int percent = layout.lines > 0 ? int(std::min<std::int64_t>(rows, layout.lines) * 100 / layout.lines) : 50;
    const TScannerClock::time_point now = TScannerClock::now();
    if (percent != lastPercent || now - asked >= kScannerHookPeriod) {
      lastPercent = percent;
      asked = now;
      if (hooks.Progress && !hooks.Progress(percent)) return cancelled();
    }
  }
  // A page that ends early keeps the lines that came.
  if (rows == 0) return TScanResult::BadData;
  page.Height = int(rows);
  page.Data.resize(std::size_t(rows) * layout.rowBytes);
  if (lastPercent != 100 && hooks.Progress && !hooks.Progress(100)) return cancelled();
  return TScanResult::Done;
}

}  // namespace

// SANE backends start their reader threads with asynchronous cancellation
// and cancel them when a page ends. A thread cancelled that way inside
// malloc or free dies holding the allocator's lock, and the program's next
// allocation waits for ever. A program's own definition of a C library
// function is exported by the linker and found first by every library it
// loads, so such a reader gets deferred cancellation: it stops at its next
// read, write or sleep, which is where a reader waits.
extern "C" int pthread_setcanceltype(int type, int* oldtype) {
  using TSetCancelType = int (*)(int, int*);
  static const auto next = reinterpret_cast<TSetCancelType>(::dlsym(RTLD_NEXT, "pthread_setcanceltype"));
  if (!next) return ENOSYS;
  return next(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldtype);
}

bool ScannerAvailable() {
  std::lock_guard<std::recursive_mutex> hold(ScannerModule().lock);
  return ScannerStart() != nullptr;
}

std::vector<TScannerDevice> ScannerDevices() {
  // SANE's list lasts until its next call: it is copied under the lock.
  std::lock_guard<std::recursive_mutex> hold(ScannerModule().lock);
  std::vector<TScannerDevice> devices;
  const SANE_Device** list = nullptr;
  TScannerApi* api = ScannerStart();
  if (!api || api->getDevices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return devices;
  for (std::size_t i = 0; list[i] && i < 4096; ++i) {
    if (!list[i]->name) continue;
    devices.push_back({list[i]->name, ScannerText(list[i]->vendor), ScannerText(list[i]->model),
                       ScannerText(list[i]->type)});
  }
  return devices;
}

bool ScannerDescribe(const std::string& device, TScannerFeatures& features) {
  features = TScannerFeatures();
  std::string name = device;
  TScanResult why = TScanResult::Done;
  TScannerApi* api = ScannerEnter(name, why);
  if (!api) return false;
  TScannerUse use(*api);
  SANE_Handle handle = nullptr;
  if (ScannerOpen(*api, name, handle) != TScanResult::Done) return false;
  TScannerSession session(*api, use, handle);
  const std::vector<std::string> modes = session.Choices(SANE_NAME_SCAN_MODE);
  features.Color = !ScannerChoice(modes, {"color", "colour"}).empty();
  features.Grey = !ScannerChoice(modes, {"gray", "grey"}).empty();
  features.Lineart = !ScannerChoice(modes, {"lineart", "binary", "black"}).empty() ||
                     (features.Grey && session.OffersDepth(1));
  // A device with no mode list scans what it scans; say grey at least.
  if (modes.empty()) features.Grey = true;
  for (const std::string& source : session.Choices(SANE_NAME_SCAN_SOURCE)) {
    if (!ScannerIsFeeder(source)) continue;
    features.Feeder = true;
    if (ScannerLower(source).find("duplex") != std::string::npos) features.Duplex = true;
  }
  const SANE_Option_Descriptor* duplex = nullptr;
  if (features.Feeder && session.Find("duplex", &duplex) >= 0) features.Duplex = true;
  session.Limits(SANE_NAME_SCAN_RESOLUTION, features.MinResolution, features.MaxResolution);
  double low = 0;
  if (session.InMillimetres(SANE_NAME_SCAN_BR_X)) session.Limits(SANE_NAME_SCAN_BR_X, low, features.Width);
  if (session.InMillimetres(SANE_NAME_SCAN_BR_Y)) session.Limits(SANE_NAME_SCAN_BR_Y, low, features.Height);
  return true;
}

TScanResult ScanPages(const std::string& device, const TScanSettings& settings, const TScanHooks& hooks,
                      int* pages) {
  if (pages) *pages = 0;
  // The lock is held only to find the session and the device: a scan that
  // waits on its backend keeps no other call waiting.
  std::string name = device;
  TScanResult why = TScanResult::Done;
  TScannerApi* api = ScannerEnter(name, why);
  if (!api) return why;
  TScannerUse use(*api);
  SANE_Handle handle = nullptr;
  const TScanResult opened = ScannerOpen(*api, name, handle);
  if (opened != TScanResult::Done) return opened;
  TScannerSession session(*api, use, handle);
  bool feeder = false;
  const bool deviceLineart = ScannerApply(session, settings, feeder);
  const double resolution = session.Number(SANE_NAME_SCAN_RESOLUTION);
  const int threshold = std::clamp(settings.Threshold, 0, 256);
  for (int done = 0;; ++done) {
    if (settings.MaxPages > 0 && done >= settings.MaxPages) return TScanResult::Done;
    const SANE_Status started = api->start(session.Handle());
    if (started == SANE_STATUS_NO_DOCS && done > 0) return TScanResult::Done;  // the feeder is empty
    if (started != SANE_STATUS_GOOD) return ScannerStatus(started);
    // The parameters are exact only once the page has started.
    SANE_Parameters parameters{};
    TScannerLayout layout;
    if (api->parameters(session.Handle(), &parameters) != SANE_STATUS_GOOD) return TScanResult::Failed;
    if (!ScannerLayoutOf(parameters, !deviceLineart, hooks, layout)) return TScanResult::BadData;
    TScanPage page;
    page.Resolution = resolution;
    const TScanResult read = ScannerReadPage(session, layout, threshold, hooks, page);
    if (read != TScanResult::Done) return read;
    if (pages) ++*pages;
    if (hooks.Page && !hooks.Page(page)) return TScanResult::Done;
    if (!feeder) return TScanResult::Done;
  }
}

void ScannerShutdown() {
  std::lock_guard<std::recursive_mutex> hold(ScannerModule().lock);
  for (auto& [name, api] : ScannerModule().sessions)
    if (api.started && api.users.load() == 0) {
      api.exit();
      api.started = false;
    }
}

void ScannerSetLibraryName(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(ScannerModule().lock);
  ScannerModule().libraryName = name ? name : kScannerDefaultLibrary;
}
