// The file headers of Windows metafiles (WMF, with or without the placeable
// header) and enhanced metafiles (EMF), and the record players. Shared by
// Metafile.cpp, MetafileWmf.cpp and MetafileEmf.cpp only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/graphics/ByteReader.h"

class TMetafilePlayer;

// ---- WMF ------------------------------------------------------------------------
constexpr std::uint32_t kWmfPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kWmfPlaceableSize = 22;
constexpr std::size_t kWmfHeaderSize = 18;
// Record header: size in 16-bit words (4 bytes) and function (2 bytes).
constexpr std::size_t kWmfRecordHeaderBytes = 6;
constexpr std::uint16_t kWmfEof = 0x0000;
constexpr std::uint16_t kWmfSetWindowOrg = 0x020B;
constexpr std::uint16_t kWmfSetWindowExt = 0x020C;

struct TWmfPlaceable {
  std::int16_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // picture bounds, logical units
  std::uint16_t Inch = 0;                                 // logical units per inch
};

struct TWmfHeader {
  std::uint16_t Type = 0;        // 1 in memory, 2 on disk
  std::uint16_t HeaderWords = 0;  // always 9
  std::uint16_t Version = 0;
  std::uint32_t SizeWords = 0;
  std::uint16_t Objects = 0;  // size of the object table
  std::uint32_t MaxRecordWords = 0;
};

TWmfPlaceable ReadWmfPlaceable(TByteReader& r);
TWmfHeader ReadWmfHeader(TByteReader& r);

// ---- EMF ------------------------------------------------------------------------
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::size_t kEmfHeaderMinSize = 88;

struct TEmfRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TEmfHeader {
  TEmfRect Bounds;  // reference-device pixels, inclusive
  TEmfRect Frame;   // 0.01 mm, inclusive
  std::uint32_t Signature = 0;
  std::uint32_t Version = 0;
  std::uint32_t Bytes = 0;
  std::uint32_t Records = 0;
  std::uint16_t Handles = 0;  // size of the object table, index 0 reserved
  std::int32_t DevicePxX = 0, DevicePxY = 0;
  std::int32_t DeviceMmX = 0, DeviceMmY = 0;
};

// Reads the header record's body, the reader at the record's start.
TEmfHeader ReadEmfHeader(TByteReader& r);

// ---- players ---------------------------------------------------------------------
// Plays the records of [data, data + size), which the loader walked and
// found whole. A record too short for what it names is skipped; play
// stops once the player's record limit is spent.
void PlayWmfRecords(const std::uint8_t* data, std::size_t size, TMetafilePlayer& player);
void PlayEmfRecords(const std::uint8_t* data, std::size_t size, TMetafilePlayer& player);
