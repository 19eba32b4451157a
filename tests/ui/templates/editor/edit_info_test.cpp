// Editing one merged document through the engine's edit info: the editor filled from
// it (attachments with their sizes, the document in the framer with proofing on, the
// header) and the user's changes written back after OK.
#include "ui/templates/editor/edit_info.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/host/edit_infos.h"
#include "platform/com/bstr.h"
#include "platform/com/late_bound.h"
#include "platform/com/object.h"
#include "tests/ui/templates/framer_fixture.h"
#include "ui/framework/framer_control.h"
#include "ui/templates/editor/template_properties.h"

namespace qdx {
namespace {

using engine::EditInfoRecipient;
using engine::TEditInfo;

// An attachment of the edit info, as the engine reads it back.
struct Attached {
  LONG type;
  std::u16string pluginAttachId, fileId, fileName, fullPath;
  bool operator==(const Attached&) const = default;
};

std::u16string read(enginew::IAttachment& a,
                    HRESULT (STDMETHODCALLTYPE enginew::IAttachment::*get)(BSTR*)) {
  Bstr value;
  EXPECT_EQ((a.*get)(value.put()), S_OK);
  return value.str();
}

class EditInfo : public test::FramerFixture {
 protected:
  void SetUp() override {
    FramerFixture::SetUp();
    letter = writeLetter("merged.doc");
    info = makeObject<TEditInfo>(EditInfoRecipient{u"Acme", u"C1", u16(letter), u"Ann", u"Archer"});
    ASSERT_EQ(info->put_From(Bstr(u"Sales <sales@example.com>").get()), S_OK);
    ASSERT_EQ(info->put_Subject(Bstr(u"Your order").get()), S_OK);
    ASSERT_EQ(info->put_MainTable(Bstr(u"CONTACT").get()), S_OK);
    // The message's own options, which the editor must not reset unasked.
    ASSERT_EQ(info->put_Importance(enginew::eiHigh), S_OK);
    ASSERT_EQ(info->put_ContactEmailType(enginew::ceEmail3), S_OK);
    std::ofstream(dir / "price list.pdf") << "0123456789";
    attach(enginew::atRegularAttachment, u"PA1", u"", u16(dir / "price list.pdf"), u"");
    attach(enginew::atLibraryAttachment, u"", u"F7", u"brochure.pdf", u"/library/brochure.pdf");
    attach(enginew::atTempAttachment, u"", u"", u16(dir / "gone.txt"), u"");

    framer.emplace();
    framer->Widget(&host);
    editor.Framer = &*framer;
    editor.AddAttachmentToList = [this](TTemplateAttachmentItem& item) {
      listed.push_back(item.FileName);
    };
    editor.SetFrom = [this](const WideString& v) { from = v; };
    editor.SetSubject = [this](const WideString& v) { subject = v; };
    editor.SetMainTable = [this](const WideString& v) { mainTables.push_back(v); };
  }
  void TearDown() override {
    framer.reset();
    FramerFixture::TearDown();
  }
  void attach(LONG type, std::u16string pluginAttachId, std::u16string fileId,
              std::u16string fileName, std::u16string fullPath) {
    ComPtr<enginew::IAttachments> list;
    ASSERT_EQ(info->get_Attachments(list.put()), S_OK);
    ComPtr<enginew::IAttachment> a;
    ASSERT_EQ(list->Add(a.put()), S_OK);
    a->put_AttachmentType(static_cast<enginew::AttachmentType>(type));
    a->put_PluginAttachID(Bstr(pluginAttachId).get());
    a->put_FileID(Bstr(fileId).get());
    a->put_FileName(Bstr(fileName).get());
    a->put_FullPath(Bstr(fullPath).get());
  }
  std::vector<Attached> attached() {
    ComPtr<enginew::IAttachments> list;
    EXPECT_EQ(info->get_Attachments(list.put()), S_OK);
    LONG count = 0;
    list->get_Count(&count);
    std::vector<Attached> all;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<enginew::IAttachment> a;
      list->get_Item(i, a.put());
      enginew::AttachmentType type{};
      a->get_AttachmentType(&type);
      all.push_back({type, read(*a, &enginew::IAttachment::get_PluginAttachID),
                     read(*a, &enginew::IAttachment::get_FileID),
                     read(*a, &enginew::IAttachment::get_FileName),
                     read(*a, &enginew::IAttachment::get_FullPath)});
    }
    return all;
  }
  bool modified() {
    VARIANT_BOOL value = VARIANT_FALSE;
    info->get_Modified(&value);
    return value != VARIANT_FALSE;
  }
  std::u16string text(HRESULT (STDMETHODCALLTYPE enginew::IEditInfo::*get)(BSTR*)) {
    Bstr value;
    EXPECT_EQ(((*info).*get)(value.put()), S_OK);
    return value.str();
  }
  void save(const TTemplateEmailOptions& options = {}) {
    SaveEditInfo(info.get(), state, editor.Attachments, options, u"Support <help@example.com>",
                 u"Your order, again");
  }

  std::filesystem::path letter;
  ComPtr<TEditInfo> info;
  QWidget host;
  std::optional<TFramerControl> framer;
  TEditInfoState state;
  TEditInfoEditor editor;
  std::vector<std::u16string> listed, mainTables;
  std::u16string from, subject;
};

TEST_F(EditInfo, LoadFillsTheEditorAndOpensTheDocumentWithProofingOn) {
  // Proofing off in Word first, so that the editor's switching it on shows.
  {
    framer->OpenDocument(Variant(u16(letter)));
    const LateBound doc(framer->ActiveDocument());
    const LateBound options = doc.object(u"Application").object(u"Options");
    for (const char16_t* name :
         {u"CheckGrammarAsYouType", u"CheckSpellingAsYouType", u"CheckGrammarWithSpelling"})
      options.put(name, Variant(false));
    framer->CloseDocument();
  }
  LoadEditInfo(info.get(), state, editor);

  EXPECT_TRUE(state.Loaded);
  EXPECT_FALSE(state.AttachmentsChanged);
  ASSERT_NE(editor.Attachments, nullptr);
  EXPECT_EQ(editor.Attachments, state.OwnAttachments.get());
  ASSERT_EQ(editor.Attachments->Count(), 3);
  const TTemplateAttachmentItem& stored = editor.Attachments->GetItem(0);
  EXPECT_EQ(stored.AttachmentType_, atRegularAttachment);
  EXPECT_EQ(stored.PLUGINATTACHID, u"PA1");
  EXPECT_EQ(stored.FileSize, 10);
  const TTemplateAttachmentItem& library = editor.Attachments->GetItem(1);
  EXPECT_EQ(library.AttachmentType_, atLibraryAttachment);
  EXPECT_EQ(library.FileID, u"F7");
  EXPECT_EQ(library.FullPath, u"/library/brochure.pdf");
  // A file that no longer exists shows no size.
  EXPECT_EQ(library.FileSize, -1);
  EXPECT_EQ(editor.Attachments->GetItem(2).FileSize, -1);
  EXPECT_EQ(listed.size(), 3u);

  EXPECT_EQ(from, u"Sales <sales@example.com>");
  EXPECT_EQ(subject, u"Your order");
  EXPECT_EQ(mainTables, std::vector<std::u16string>{u"CONTACT"});

  const LateBound doc(framer->ActiveDocument());
  EXPECT_EQ(doc.get(u"FullName").toString(), u16(letter));
  EXPECT_TRUE(doc.get(u"ShowGrammaticalErrors").toBool());
  EXPECT_TRUE(doc.get(u"ShowSpellingErrors").toBool());
  const LateBound options = doc.object(u"Application").object(u"Options");
  for (const char16_t* name :
       {u"CheckGrammarAsYouType", u"CheckSpellingAsYouType", u"CheckGrammarWithSpelling"})
    EXPECT_TRUE(options.get(name).toBool()) << QString::fromStdU16String(name).toStdString();

  // The caller's own collection is used (and cleared) when it passes one.
  TTemplateAttachments callers;
  callers.Add().FileName = u"old";
  TEditInfoState again;
  TEditInfoEditor other = editor;
  other.Attachments = &callers;
  other.Framer = nullptr;
  LoadEditInfo(info.get(), again, other);
  EXPECT_EQ(other.Attachments, &callers);
  EXPECT_EQ(again.OwnAttachments, nullptr);
  EXPECT_EQ(callers.Count(), 3);
}

// Closing without touching the attachments or the options: the header goes back, the
// attachments (the missing file's too) and the message's own options stay as they were.
TEST_F(EditInfo, UntouchedAttachmentsAndOptionsAreNotRewritten) {
  LoadEditInfo(info.get(), state, editor);
  const std::vector<Attached> before = attached();
  save();
  EXPECT_FALSE(modified());
  EXPECT_EQ(attached(), before);
  EXPECT_EQ(text(&enginew::IEditInfo::get_From), u"Support <help@example.com>");
  EXPECT_EQ(text(&enginew::IEditInfo::get_Subject), u"Your order, again");
  enginew::EmailImportance importance{};
  info->get_Importance(&importance);
  EXPECT_EQ(importance, enginew::eiHigh);
  enginew::ContactEmail type{};
  info->get_ContactEmailType(&type);
  EXPECT_EQ(type, enginew::ceEmail3);
}

TEST_F(EditInfo, OptionsChosenInTheDialogAreWrittenBack) {
  LoadEditInfo(info.get(), state, editor);
  state.EmailOptionsChanged = true;
  TTemplateEmailOptions options;
  options.ReplyToName = u"<<Account Manager>>";
  options.ReplyToType = 1;
  options.Importance = 0;
  options.Sensitivity = 2;
  options.AddressType = 3;
  options.AddressSQL[0] = u" SELECT EMAIL\x03";
  options.AddressSQL[1] = u"FROM CONTACT\x03";
  options.DeliveryReceipt = true;
  save(options);
  EXPECT_EQ(text(&enginew::IEditInfo::get_ReplyToName), u"<<Account Manager>>");
  EXPECT_EQ(text(&enginew::IEditInfo::get_ContactEmailCustomSQL), u"SELECT EMAIL FROM CONTACT");
  enginew::ReplyTo replyTo{};
  enginew::EmailImportance importance{};
  enginew::EmailSensitivity sensitivity{};
  enginew::ContactEmail type{};
  VARIANT_BOOL delivery = VARIANT_FALSE, readReceipt = VARIANT_TRUE;
  info->get_ReplyToType(&replyTo);
  info->get_Importance(&importance);
  info->get_Sensitivity(&sensitivity);
  info->get_ContactEmailType(&type);
  info->get_RequestDeliveryReceipt(&delivery);
  info->get_RequestReadReceipt(&readReceipt);
  EXPECT_EQ(replyTo, enginew::toAccountManager);
  EXPECT_EQ(importance, enginew::eiLow);
  EXPECT_EQ(sensitivity, enginew::esPrivate);
  EXPECT_EQ(type, enginew::ceEmailCustom);
  EXPECT_EQ(delivery, VARIANT_TRUE);
  EXPECT_EQ(readReceipt, VARIANT_FALSE);
}

// A removed attachment and one added with Insert File: the edit info then holds the
// kept ones and the new temporary file, each with the folder the engine expects.
TEST_F(EditInfo, ChangedAttachmentsReplaceTheEditInfosOwn) {
  LoadEditInfo(info.get(), state, editor);
  editor.Attachments->GetItem(2).Deleted = true;
  TTemplateAttachmentItem& added = editor.Attachments->Add();
  added.AttachmentType_ = atTempAttachment;
  added.FileName = u16(dir / "notes.txt");
  state.AttachmentsChanged = true;
  save();
  EXPECT_TRUE(modified());
  const std::u16string folder = u16(dir) + u"/";
  EXPECT_EQ(
      attached(),
      (std::vector<Attached>{
          {enginew::atRegularAttachment, u"PA1", u"", u16(dir / "price list.pdf"), folder},
          {enginew::atLibraryAttachment, u"", u"F7", u"brochure.pdf", u"/library/brochure.pdf"},
          {enginew::atTempAttachment, u"", u"", u16(dir / "notes.txt"), folder}}));
}

}  // namespace
}  // namespace qdx
