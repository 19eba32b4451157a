// The attachment item that the merge document's lists and the engine's lists share,
// in both uses: each answers its own library's IAttachment by name through that
// library's type information, keeps texts in any script whole, takes only the three
// kinds, and reports a refused kind by its library's error rule.
#include "engine/host/engine_attachments.h"

#include <gtest/gtest.h>

#include <string>

#include "document/attachments_com.h"
#include "platform/com/late_bound.h"

namespace qdx::engine::test {
namespace {

template <typename T>
struct Use;
template <>
struct Use<doc::TAttachment> {
  static constexpr const char* name = "Document";
  static constexpr IID own = docw::IAttachment::iid;
  static constexpr IID other = enginew::IAttachment::iid;
  static constexpr HRESULT refused = E_UNEXPECTED;  // the document library's one code
};
template <>
struct Use<TAttachment> {
  static constexpr const char* name = "Engine";
  static constexpr IID own = enginew::IAttachment::iid;
  static constexpr IID other = docw::IAttachment::iid;
  static constexpr HRESULT refused = E_FAIL;
};

template <typename T>
class AttachmentItemTest : public ::testing::Test {};
using Uses = ::testing::Types<doc::TAttachment, TAttachment>;
struct UseName {
  template <typename T>
  static std::string GetName(int) {
    return Use<T>::name;
  }
};
TYPED_TEST_SUITE(AttachmentItemTest, Uses, UseName);

TYPED_TEST(AttachmentItemTest, KeepsTextsInAnyScriptAndOnlyTheThreeKinds) {
  using U = Use<TypeParam>;
  using Kind = typename TypeParam::Kind;
  ComPtr<TypeParam> item = makeObject<TypeParam>();
  ComPtr<IUnknown> iface;
  EXPECT_EQ(item->QueryInterface(U::own, iface.putVoid()), S_OK);
  EXPECT_EQ(item->QueryInterface(U::other, iface.putVoid()), E_NOINTERFACE);

  LateBound byName{ComPtr<IDispatch>(static_cast<IDispatch*>(item.get()))};
  EXPECT_EQ(byName.get(u"AttachmentType").toInt32(), 0);
  // Outside Windows-1252: a Polish name and a Chinese one.
  const std::u16string name = u"\u0141\u00F3d\u017A \u738B.docx";
  for (const char16_t* field : {u"FileID", u"FileName", u"FullPath", u"PluginAttachID"}) {
    byName.put(field, Variant(name + field));
    EXPECT_EQ(byName.get(field).toString(), name + field) << utf16ToUtf8(field);
  }
  byName.put(u"AttachmentType", Variant(2));
  EXPECT_EQ(byName.get(u"AttachmentType").toInt32(), 2);

  for (LONG kind : {3, -1, 258}) {
    EXPECT_EQ(item->put_AttachmentType(static_cast<Kind>(kind)), U::refused) << kind;
    Kind kept{};
    ASSERT_EQ(item->get_AttachmentType(&kept), S_OK);
    EXPECT_EQ(kept, 2) << kind;
  }
  EXPECT_THROW(makeObject<TypeParam>(3, u"", name, u"", u""), doc::EAttachmentError);
  Bstr kept;
  ASSERT_EQ(makeObject<TypeParam>(1, u"", name, u"", u"")->get_FileName(kept.put()), S_OK);
  EXPECT_EQ(kept.str(), name);
}

}  // namespace
}  // namespace qdx::engine::test
