// The binary contract between mb and its plug-ins.
//
// Every deliverable compiles against this one header. A plug-in exports, with C
// linkage, the info/handle pair of its kind ("_MbpsInfo"/"_MbpsHandle" for a
// source, "_MbpfInfo"/"_MbpfHandle" for a format) and nothing else; one module
// may export both pairs. No other export is ever looked up.
//
// Records are packed, little-endian, fields in the order given. Pointer fields
// take the native pointer width; the size checks below are written as formulas
// of sizeof(void*) so that a 32-bit build of this header gives the historic
// 17/10/29/24/530/32/8 byte sizes. Never take the address of a packed member
// or bind a reference to it: read and write packed fields by value.
//
// Text: every char* and char[255] is NUL-terminated UTF-8 (the narrow encoding
// of this system). A char[255] holds at most 254 bytes, cut on a character
// boundary (see CopyFixed255 in mbapi_helpers.h).
//
// Dates: TDateTime is a double counting days from 1899-12-30 00:00 with the
// time of day as the fraction; 0 means no date. Dates that cross hold whole
// seconds (see the date helpers).
//
// Ownership: whatever a plug-in hands out, the host releases; whatever the host
// passes in stays the host's.
//   - TBarSeries results (scGetBars, fcRead, fcOpenFile): the record with new,
//     each of the seven columns with new[] of Count elements. Released with
//     delete[] of each column, then delete of the record (FreeBarSeries).
//   - char* results (scTickerInfo), TLastValues (fcInfo), TTickerList results
//     (scTickerList, fcListTickers: record, names array, every name): malloc /
//     strdup, released with free() (FreeTickerList).
//   - Info records and everything hung on them belong to the plug-in and are
//     never released.
// One heap: every module links the same shared libc and libstdc++ (never
// -static-libstdc++, and one sanitizer set per build), so new/delete[] and
// malloc/free pair across modules.
//
// Threads: an info entry is called once, on the UI thread, before any other
// call. Afterwards a handle entry may be called from any host thread at any
// time, several at once (update threads, the sequencing thread, the period
// download, the UI thread). A plug-in serialises the state its commands share
// with one lock of its own and never holds it while a dialog is shown. Dialog
// commands (scSettings, fcOptions, fcOpenFile) come from the UI thread only.
//
// Failures: no exception may leave an entry point; a handle entry reports
// failure by returning 0 / null. The host wraps every call in a catch-all as
// well, but on Linux a crash inside a plug-in cannot be caught: validate input.
#ifndef MIRABAR_PLUGIN_API_MBAPI_H
#define MIRABAR_PLUGIN_API_MBAPI_H

#include <cstddef>
#include <cstdint>

typedef double TDateTime;

// One-byte bar period. The list settings store it as its settings text.
enum TTimeFrame : std::uint8_t {
  tfNone = 0,
  tfTiks = 1,
  tfMin1 = 2,
  tfMin5 = 3,
  tfMin10 = 4,
  tfMin15 = 5,
  tfMin30 = 6,
  tfMin60 = 7,
  tfHour = 8,
  tfDay = 9,
  tfWeek = 10,
  tfMonth = 11,
  tfHour4 = 12,
};
constexpr int kTimeFrameMax = 12;

enum TSourceCommand : int {
  scTickerInfo = 1,  // TSourceRequest* (List, Ticker) -> malloc'd char* or null
  scGetBars = 2,     // TSourceRequest* (List, Ticker, From, To) -> TBarSeries* or null
  scSettings = 3,    // null -> 0; modal settings dialog (only when HasSettings)
  scTickerList = 4,  // char* platform name -> TTickerList* or null (only when CanListTickers)
};

enum TFormatCommand : int {
  fcOptions = 1,      // char* folder -> 0; modal options dialog (only when HasOptions)
  fcRename = 2,       // TFormatRequest* (Dir, Ticker = old, Data = char* new) -> 0
  fcDelete = 3,       // TFormatRequest* (Dir, Ticker) -> 0
  fcInfo = 4,         // TFormatRequest* -> 0; out First, Last, Data = TLastValues* or null
  fcListTickers = 5,  // char* folder -> TTickerList* or null
  fcAppend = 6,       // TFormatRequest* (Dir, Ticker, Data = TBarSeries*) -> 0; merge
  fcWrite = 7,        // TFormatRequest* (Dir, Ticker, Data = TBarSeries*) -> 0; replace
  fcRead = 8,         // TFormatRequest* (Dir, Ticker) -> TBarSeries* or null
  fcOpenFile = 9,     // char* path -> TBarSeries* or null; remembers the file
  fcSaveFile = 10,    // TBarSeries* -> 0; writes back to the remembered file
};

constexpr std::uint8_t kSourceKind = 101;  // 'e'
constexpr std::uint8_t kFormatKind = 102;  // 'f'
constexpr std::uint8_t kNoIndex = 255;     // a one-byte index that names nothing
constexpr int kFixedText = 255;            // size of the char[255] fields

#pragma pack(push, 1)

struct TSourceInfo {
  std::uint8_t Kind;  // 101; the host never reads it
  char* Name;         // display name; lists refer to the source by it
  std::uint8_t PlatformCount;
  char** Platforms;  // PlatformCount names; position = platform index
  std::uint8_t TimeFrameCount;
  std::uint8_t* TimeFrames;     // TTimeFrame codes; outside 1..12 ignored by the host
  std::uint8_t HasSettings;     // nonzero: scSettings shows a dialog
  std::uint8_t CanListTickers;  // nonzero: scTickerList answers
};

struct TFormatInfo {
  std::uint8_t Kind;        // 102; the host never reads it
  char* Name;               // display name
  char* FileMask;           // such as "*.txt;*.csv"
  std::uint8_t HasOptions;  // nonzero: fcOptions shows a dialog
};

struct TListRecord {
  char* Name;
  char* Dir;
  char* Source;
  char* Platform;
  char* Format;
  std::uint8_t SourceIndex;    // 255 = not loaded
  std::uint8_t PlatformIndex;  // 255 = not found
  std::uint8_t TimeFrame;      // TTimeFrame
  std::uint8_t FormatIndex;    // 255 = not loaded
  std::int32_t TickerCount;
  std::uint8_t Checked;
};

struct TSourceRequest {
  TListRecord* List;
  char* Ticker;
  TDateTime From;  // scGetBars only
  TDateTime To;    // scGetBars only; 0 = up to now
};

struct TFormatRequest {
  char Dir[kFixedText];
  char Ticker[kFixedText];
  TDateTime First;  // out of fcInfo
  TDateTime Last;   // out of fcInfo
  void* Data;       // TBarSeries* in, char* new name for fcRename, TLastValues* out of fcInfo
};

struct TBarSeries {
  std::int32_t Count;
  double* Date;  // ascending
  float* Open;
  float* High;
  float* Low;
  float* Close;
  float* Volume;
  float* OpenInt;
};

struct TTickerList {
  std::int32_t Count;
  char** Names;
};

struct TLastValues {
  float LastClose;
  float ChangePercent;  // (last - previous) / previous * 100; 0 when previous is 0
  float Reserved1;
  float Reserved2;
};

#pragma pack(pop)

constexpr std::size_t kPtr = sizeof(void*);
static_assert(sizeof(TSourceInfo) == 5 + 3 * kPtr);
static_assert(offsetof(TSourceInfo, Name) == 1);
static_assert(offsetof(TSourceInfo, PlatformCount) == 1 + kPtr);
static_assert(offsetof(TSourceInfo, Platforms) == 2 + kPtr);
static_assert(offsetof(TSourceInfo, TimeFrameCount) == 2 + 2 * kPtr);
static_assert(offsetof(TSourceInfo, TimeFrames) == 3 + 2 * kPtr);
static_assert(offsetof(TSourceInfo, HasSettings) == 3 + 3 * kPtr);
static_assert(offsetof(TSourceInfo, CanListTickers) == 4 + 3 * kPtr);

static_assert(sizeof(TFormatInfo) == 2 + 2 * kPtr);
static_assert(offsetof(TFormatInfo, Name) == 1);
static_assert(offsetof(TFormatInfo, FileMask) == 1 + kPtr);
static_assert(offsetof(TFormatInfo, HasOptions) == 1 + 2 * kPtr);

static_assert(sizeof(TListRecord) == 9 + 5 * kPtr);
static_assert(offsetof(TListRecord, Dir) == kPtr);
static_assert(offsetof(TListRecord, Source) == 2 * kPtr);
static_assert(offsetof(TListRecord, Platform) == 3 * kPtr);
static_assert(offsetof(TListRecord, Format) == 4 * kPtr);
static_assert(offsetof(TListRecord, SourceIndex) == 5 * kPtr);
static_assert(offsetof(TListRecord, PlatformIndex) == 5 * kPtr + 1);
static_assert(offsetof(TListRecord, TimeFrame) == 5 * kPtr + 2);
static_assert(offsetof(TListRecord, FormatIndex) == 5 * kPtr + 3);
static_assert(offsetof(TListRecord, TickerCount) == 5 * kPtr + 4);
static_assert(offsetof(TListRecord, Checked) == 5 * kPtr + 8);

static_assert(sizeof(TSourceRequest) == 16 + 2 * kPtr);
static_assert(offsetof(TSourceRequest, Ticker) == kPtr);
static_assert(offsetof(TSourceRequest, From) == 2 * kPtr);
static_assert(offsetof(TSourceRequest, To) == 2 * kPtr + 8);

static_assert(sizeof(TFormatRequest) == 526 + kPtr);
static_assert(offsetof(TFormatRequest, Ticker) == 255);
static_assert(offsetof(TFormatRequest, First) == 510);
static_assert(offsetof(TFormatRequest, Last) == 518);
static_assert(offsetof(TFormatRequest, Data) == 526);

static_assert(sizeof(TBarSeries) == 4 + 7 * kPtr);
static_assert(offsetof(TBarSeries, Date) == 4);
static_assert(offsetof(TBarSeries, Open) == 4 + kPtr);
static_assert(offsetof(TBarSeries, High) == 4 + 2 * kPtr);
static_assert(offsetof(TBarSeries, Low) == 4 + 3 * kPtr);
static_assert(offsetof(TBarSeries, Close) == 4 + 4 * kPtr);
static_assert(offsetof(TBarSeries, Volume) == 4 + 5 * kPtr);
static_assert(offsetof(TBarSeries, OpenInt) == 4 + 6 * kPtr);

static_assert(sizeof(TTickerList) == 4 + kPtr);
static_assert(offsetof(TTickerList, Names) == 4);

static_assert(sizeof(TLastValues) == 16);
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

// Entry points, as the host sees them through dlsym.
extern "C" {
typedef int (*TMbpsInfo)(TSourceInfo* info);
typedef void* (*TMbpsHandle)(int cmd, void* arg);
typedef int (*TMbpfInfo)(TFormatInfo* info);
typedef void* (*TMbpfHandle)(int cmd, void* arg);
}

inline constexpr const char* kMbpsInfoName = "_MbpsInfo";
inline constexpr const char* kMbpsHandleName = "_MbpsHandle";
inline constexpr const char* kMbpfInfoName = "_MbpfInfo";
inline constexpr const char* kMbpfHandleName = "_MbpfHandle";

// A plug-in defines its entries with these macros, so the exported symbols get
// their exact names (a leading underscore plus a capital is reserved in C++).
#define MB_EXPORT extern "C" __attribute__((visibility("default")))
#define MB_SOURCE_INFO(fn) MB_EXPORT int fn(TSourceInfo* info) noexcept __asm__("_MbpsInfo")
#define MB_SOURCE_HANDLE(fn) MB_EXPORT void* fn(int cmd, void* arg) noexcept __asm__("_MbpsHandle")
#define MB_FORMAT_INFO(fn) MB_EXPORT int fn(TFormatInfo* info) noexcept __asm__("_MbpfInfo")
#define MB_FORMAT_HANDLE(fn) MB_EXPORT void* fn(int cmd, void* arg) noexcept __asm__("_MbpfHandle")

#endif
