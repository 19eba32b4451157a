#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/com/com_error.h"
#include "platform/com/safearray.h"

namespace qdx {
namespace {

TEST(Bstr, KeepsLengthAndEmbeddedNuls) {
  const char16_t text[] = {u'a', 0, u'b'};
  Bstr s(std::u16string_view(text, 3));
  EXPECT_EQ(SysStringLen(s.get()), 3u);
  EXPECT_EQ(SysStringByteLen(s.get()), 6u);
  EXPECT_EQ(s.get()[3], 0);  // always terminated
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  BSTR odd = SysAllocStringByteLen("abc", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  SysFreeString(odd);
  Bstr copy = s;
  EXPECT_EQ(copy, s);
  EXPECT_NE(copy.get(), s.get());
}

struct Conversion {
  Variant from;
  VARTYPE to;
  HRESULT hr;
  Variant expected;
};

TEST(VariantChangeType, FollowsThePlatformRules) {
  const Conversion cases[] = {
      {Variant(), VT_I4, S_OK, Variant(0)},
      {Variant(), VT_BSTR, S_OK, Variant(u"")},
      {Variant::null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant::null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
      {Variant(2.5), VT_I4, S_OK, Variant(2)},  // half to even
      {Variant(3.5), VT_I4, S_OK, Variant(4)},
      {Variant(-2.5), VT_I2, S_OK, Variant(SHORT(-2))},
      {Variant(40000), VT_I2, DISP_E_OVERFLOW, {}},
      {Variant(256), VT_UI1, DISP_E_OVERFLOW, {}},
      {Variant(-1), VT_UI1, DISP_E_OVERFLOW, {}},
      {Variant(true), VT_I4, S_OK, Variant(-1)},
      {Variant(7), VT_BOOL, S_OK, Variant(true)},
      {Variant(0.0), VT_BOOL, S_OK, Variant(false)},
      {Variant(u" 42 "), VT_I4, S_OK, Variant(42)},
      {Variant(u"1,234.5"), VT_R8, S_OK, Variant(1234.5)},
      {Variant(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant(u""), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant(u"99999999999"), VT_I4, DISP_E_OVERFLOW, {}},
      {Variant(u"True"), VT_BOOL, S_OK, Variant(true)},
      {Variant(u"false"), VT_BOOL, S_OK, Variant(false)},
      {Variant(u"0"), VT_BOOL, S_OK, Variant(false)},
      {Variant(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
      {Variant(true), VT_BSTR, S_OK, Variant(u"-1")},
      {Variant(1.5), VT_BSTR, S_OK, Variant(u"1.5")},
      {Variant(0.1), VT_BSTR, S_OK, Variant(u"0.1")},
      {Variant(1e20), VT_BSTR, S_OK, Variant(u"1E+20")},
      {Variant(-12), VT_BSTR, S_OK, Variant(u"-12")},
      {Variant(CY{15000}), VT_BSTR, S_OK, Variant(u"1.5")},
      {Variant(1.23456), VT_CY, S_OK, Variant(CY{12346})},
      {Variant(CY{25000}), VT_I4, S_OK, Variant(2)},  // 2.5 rounds to even
      {Variant(CY{35000}), VT_I4, S_OK, Variant(4)},
      {Variant(u"2.5"), VT_CY, S_OK, Variant(CY{25000})},
      {Variant::fromError(DISP_E_PARAMNOTFOUND), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
      {Variant::fromError(5), VT_I4, S_OK, Variant(5)},
      {Variant(5), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
      {Variant(), VT_DISPATCH, S_OK, Variant(static_cast<IDispatch*>(nullptr))},
  };
  for (const Conversion& c : cases) {
    Variant out;
    const HRESULT hr = VariantChangeType(&out, &c.from, 0, c.to);
    SCOPED_TRACE(testing::Message() << "from vt " << c.from.vt << " to " << c.to);
    EXPECT_EQ(hr, c.hr);
    if (SUCCEEDED(hr)) {
      ASSERT_EQ(out.vt, c.expected.vt);
      if (out.vt == VT_BSTR)
        EXPECT_EQ(out.toString(), c.expected.toString());
      else if (out.vt == VT_R8)
        EXPECT_DOUBLE_EQ(out.dblVal, c.expected.dblVal);
      else
        EXPECT_EQ(out.llVal & 0xFFFFFFFF, c.expected.llVal & 0xFFFFFFFF);
    }
  }
}

TEST(VariantChangeType, DatesReadAndWriteTheUserForm) {
  DATE d = 0;
  ASSERT_TRUE(makeDate(2003, 1, 2, 16, 5, 6, &d));
  EXPECT_EQ(Variant::fromDate(d).toString(), u"1/2/2003 4:05:06 PM");
  EXPECT_EQ(Variant::fromDate(std::trunc(d)).toString(), u"1/2/2003");
  EXPECT_EQ(Variant::fromDate(0.5).toString(), u"12:00:00 PM");
  EXPECT_EQ(Variant::fromDate(0).toString(), u"12:00:00 AM");
  EXPECT_DOUBLE_EQ(Variant(u"1/2/2003 4:05:06 PM").toDate(), d);
  EXPECT_DOUBLE_EQ(Variant(u"2003-01-02T16:05:06").toDate(), d);
  EXPECT_DOUBLE_EQ(Variant(u"1/2/03").toDate(), std::trunc(d));
  EXPECT_EQ(Variant(u"2/30/2003").changeType(VT_DATE), DISP_E_TYPEMISMATCH);

  DateParts p;
  ASSERT_TRUE(splitDate(-1.25, &p));  // before the epoch the fraction still runs forward
  EXPECT_EQ(p, (DateParts{1899, 12, 29, 6, 0, 0, 5}));
  ASSERT_TRUE(splitDate(2.0, &p));
  EXPECT_EQ(p.day, 1);
  EXPECT_EQ(p.month, 1);
  EXPECT_EQ(p.year, 1900);
  EXPECT_EQ(p.dayOfWeek, 1);
}

TEST(VariantChangeType, FollowsReferencesAndConvertsInPlace) {
  LONG target = 7;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &target;
  Variant out;
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(out.toString(), u"7");

  Variant v(u"12");
  ASSERT_EQ(v.changeType(VT_I2), S_OK);
  EXPECT_EQ(v.vt, VT_I2);
  EXPECT_EQ(v.iVal, 12);
  EXPECT_THROW(Variant(u"x").toInt32(), ComError);
}

TEST(VariantCopy, CopiesTextAndLeavesTheSourceIntact) {
  Variant a(u"hello");
  Variant b = a;
  EXPECT_NE(a.bstrVal, b.bstrVal);
  a.clear();
  EXPECT_EQ(b.toString(), u"hello");
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x0FFF;
  EXPECT_EQ(VariantCopy(&b, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(b.toString(), u"hello");
}

TEST(SafeArray, TwoDimensionalVariantArrayKeepsIndicesLeftToRight) {
  SafeArray a(VT_VARIANT, {SAFEARRAYBOUND{3, 0}, SAFEARRAYBOUND{2, 1}});
  EXPECT_EQ(a.dims(), 2u);
  EXPECT_EQ(a.lowerBound(2), 1);
  EXPECT_EQ(a.upperBound(1), 2);
  a.putVariant({2, 1}, Variant(u"x"));
  a.putVariant({0, 2}, Variant(5));
  EXPECT_EQ(a.getVariant({2, 1}).toString(), u"x");
  EXPECT_EQ(a.getVariant({0, 2}).toInt32(), 5);
  EXPECT_TRUE(a.getVariant({1, 1}).isEmpty());
  EXPECT_THROW(a.getVariant({3, 1}), ComError);
  EXPECT_THROW(a.getVariant({0, 0}), ComError);
  // The leftmost index varies fastest in memory.
  SafeArray::Access<VARIANT> data(a);
  EXPECT_EQ(data[2].vt, VT_BSTR);
  EXPECT_EQ(data[3].vt, VT_I4);
  EXPECT_EQ(SafeArrayDestroy(a.get()), DISP_E_ARRAYISLOCKED);
  // Nor does clearing a variant that holds it lose it.
  VARIANT holder;
  VariantInit(&holder);
  holder.vt = VT_ARRAY | VT_VARIANT;
  holder.parray = a.get();
  EXPECT_EQ(VariantClear(&holder), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(holder.parray, a.get());
}

TEST(SafeArray, ByteArraysRoundTripAndCopyDeeply) {
  const BYTE raw[] = {0, 1, 254, 255};
  SafeArray a = SafeArray::fromBytes(raw);
  EXPECT_EQ(a.bytes(), std::vector<BYTE>(raw, raw + 4));
  SafeArray b = a;
  EXPECT_NE(a.get()->pvData, b.get()->pvData);
  EXPECT_EQ(b.bytes(), a.bytes());
  b.redim(2, 0);
  EXPECT_EQ(b.bytes(), std::vector<BYTE>({0, 1}));

  SafeArray texts(VT_BSTR, 2);
  texts.putVariant({1}, Variant(42));  // converted to the element type
  EXPECT_EQ(texts.getVariant({1}).vt, VT_BSTR);
  EXPECT_EQ(texts.getVariant({1}).toString(), u"42");
  EXPECT_THROW(texts.bytes(), ComError);

  Variant holder;
  holder.vt = VT_ARRAY | VT_BSTR;
  holder.parray = texts.detach();
  Variant copy = holder;
  EXPECT_NE(copy.parray, holder.parray);
}

TEST(SafeArray, SizesBeyondMemoryAreRefused) {
  // 2^64 elements: the count must not wrap round to a small block.
  SAFEARRAYBOUND huge[4] = {{0x10000, 0}, {0x10000, 0}, {0x10000, 0}, {0x10000, 0}};
  EXPECT_EQ(SafeArrayCreate(VT_UI1, 4, huge), nullptr);
}

TEST(ErrorInfo, IsTakenOncePerThread) {
  EXPECT_EQ(reportError(E_FAIL, u"It broke", u"Test.Source"), E_FAIL);
  try {
    throwComError(E_FAIL);
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.description(), u"It broke");
    EXPECT_EQ(e.source(), u"Test.Source");
    EXPECT_STREQ(e.what(), "It broke");
  }
  ComPtr<IErrorInfo> none;
  EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);
  try {
    throwIfFailed(DISP_E_TYPEMISMATCH);
  } catch (const ComError& e) {
    EXPECT_EQ(e.description(), u"Type mismatch.");
  }
  // The run time's own failures are not described by error info left over from
  // an earlier failure.
  reportError(E_FAIL, u"Left over");
  try {
    Variant(u"x").toInt32();
    ADD_FAILURE();
  } catch (const ComError& e) {
    EXPECT_EQ(e.description(), u"Type mismatch.");
  }
  try {
    SafeArray(VT_I4, 2).getVariant({5});
    ADD_FAILURE();
  } catch (const ComError& e) {
    EXPECT_EQ(e.description(), u"Invalid index.");
  }
  SetErrorInfo(0, nullptr);
}

TEST(ErrorInfo, HandleExceptionMapsWhatIsInFlight) {
  auto boundary = [](auto thrower) {
    try {
      thrower();
      return S_OK;
    } catch (...) {
      return handleException(u"My.Class", GUID_NULL, E_UNEXPECTED);
    }
  };
  EXPECT_EQ(boundary([] { throw std::runtime_error("plain failure"); }), E_UNEXPECTED);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  Bstr text, source;
  info->GetDescription(text.put());
  info->GetSource(source.put());
  EXPECT_EQ(text, std::u16string_view(u"plain failure"));
  EXPECT_EQ(source, std::u16string_view(u"My.Class"));
  EXPECT_EQ(boundary([] { throw ComError(DISP_E_BADINDEX); }), DISP_E_BADINDEX);
}

}  // namespace
}  // namespace qdx

#include "platform/com/memory_stream.h"

namespace qdx {
namespace {

TEST(MemoryStream, ReadsWritesSeeksAndClonesShareTheBytes) {
  ComPtr<IStream> s;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.put()), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("hello", 5, &n), S_OK);
  ULONGLONG pos = 0;
  ASSERT_EQ(s->Seek(2, STREAM_SEEK_SET, &pos), S_OK);
  ASSERT_EQ(s->Write("LLOWORLD", 8, &n), S_OK);
  EXPECT_EQ(s->Seek(-11, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  ComPtr<IStream> clone;
  ASSERT_EQ(s->Clone(clone.put()), S_OK);
  const std::vector<BYTE> bytes = readAllBytes(clone.get());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "heLLOWORLD");
  char buf[4];
  ASSERT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(n, 0u);  // the original stayed at its end
  STATSTG stat;
  ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize, 10u);
  ASSERT_EQ(s->SetSize(3), S_OK);
  EXPECT_EQ(readAllBytes(s.get()).size(), 3u);
}

TEST(MemoryStream, FarPositionsFailWithoutHarm) {
  ComPtr<IStream> s = createMemoryStream({1, 2, 3});
  const LONGLONG far = std::numeric_limits<LONGLONG>::max() - 4;
  ULONGLONG pos = 0;
  ASSERT_EQ(s->Seek(far, STREAM_SEEK_SET, &pos), S_OK);
  EXPECT_EQ(s->Seek(far, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(pos, static_cast<ULONGLONG>(far));
  ULONG n = 99;
  EXPECT_EQ(s->Write("0123456789", 10, &n), STG_E_MEDIUMFULL);
  EXPECT_EQ(readAllBytes(s.get()), std::vector<BYTE>({1, 2, 3}));
}

}  // namespace
}  // namespace qdx
