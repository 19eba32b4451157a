// The binary component stream, the component library's binary form format,
// which the CRM web server reads and writes: what its writer (filer_writer.h) and
// its reader (filer_reader.h) share, the value tags and the signature. Constants
// only; any thread.
//
// Byte layout (integers little-endian, "short string" = length byte + bytes):
//   stream     = "TPF0" component
//   component  = [prefix] class:short-string name:short-string
//                property* 0x00          (0x00 = Null, the list terminator)
//                component* 0x00         (children)
//   prefix     = byte 0xF0|flags (1 inherited, 2 child position, 4 inline),
//                followed by an integer value when flag 2 is set
//   property   = name:short-string value  (a nested object's as "Obj.Prop")
//   value      = tag byte, then by tag:
//      0 Null          end of a list                      (none)
//      1 List          value* 0x00
//      2 Int8  3 Int16  4 Int32  19 Int64  signed, 1/2/4/8 bytes
//      5 Extended      x87 80-bit float, 10 bytes
//      6 String        length byte + bytes (8-bit text)
//      7 Ident         length byte + identifier
//      8 False  9 True  13 Nil                             (none)
//      10 Binary       int32 length + bytes
//      11 Set          short-string* then an empty short string
//      12 LString      int32 length + bytes (8-bit text)
//      14 Collection   item* 0x00, item = [Int8|Int16|Int32 order] 0x01 property* 0x00
//      15 Single 4 bytes; 16 Currency int64 of 1/10000; 17 Date 8-byte double;
//      21 Double 8 bytes
//      18 WString      int32 count of UTF-16 units + UTF-16LE
//      20 UTF8String   int32 length + UTF-8 bytes
//
// What the writer chooses per property kind: integers the smallest of Int8, Int16,
// Int32, Int64 that holds them; Boolean False/True; enumerations Ident; 8-bit
// strings String up to 255 bytes else LString; wide strings WString; UTF-8 strings
// UTF8String; doubles Extended; Single, Currency and dates their own tags. The
// reader takes any string tag for any string kind and any numeric tag for a float.
#pragma once

#include <cstdint>

namespace qdx::vcl {

enum class TValueType : std::uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};

inline constexpr std::uint8_t kFilerSignature[4] = {'T', 'P', 'F', '0'};

}  // namespace qdx::vcl
