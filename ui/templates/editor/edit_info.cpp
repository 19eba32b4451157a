#include "ui/templates/editor/edit_info.h"

#include <algorithm>
#include <limits>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/late_bound.h"
#include "shared/transfer_util.h"
#include "shared/wide_string_util.h"
#include "ui/framework/framer_control.h"
#include "ui/templates/editor/template_properties.h"

namespace qdx {

namespace {

template <typename Object>
WideString text(Object& object, HRESULT (STDMETHODCALLTYPE Object::*get)(BSTR*)) {
  Bstr value;
  throwIfFailed((object.*get)(value.put()));
  return value.str();
}

template <typename Object>
void putText(Object& object, HRESULT (STDMETHODCALLTYPE Object::*put)(BSTR),
             const WideString& value) {
  throwIfFailed((object.*put)(Bstr(value).get()));
}

ComPtr<enginew::IAttachments> attachmentsOf(enginew::IEditInfo& info) {
  ComPtr<enginew::IAttachments> attachments;
  throwIfFailed(info.get_Attachments(attachments.put()));
  if (!attachments) throwIfFailed(E_POINTER);
  return attachments;
}

std::int32_t fileSize(const WideString& fileName) {
  const std::int64_t size = GetFileSizeByName(fileName);
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

// Word's proofing marks on for the merged document, as a user editing one message
// before it goes out expects to see them.
void switchProofingOn(IDispatch* document) {
  const LateBound doc{ComPtr<IDispatch>(document)};
  const LateBound options = doc.object(u"Application").object(u"Options");
  for (const char16_t* name :
       {u"CheckGrammarAsYouType", u"CheckSpellingAsYouType", u"CheckGrammarWithSpelling"})
    options.put(name, Variant(true));
  doc.put(u"ShowGrammaticalErrors", Variant(true));
  doc.put(u"ShowSpellingErrors", Variant(true));
}

}  // namespace

void LoadEditInfo(enginew::IEditInfo* info, TEditInfoState& state, TEditInfoEditor& editor) {
  if (!info) throwIfFailed(E_POINTER);
  state.EditInfo = ComPtr<enginew::IEditInfo>(info);
  state.Loaded = true;
  if (!editor.Attachments) {
    if (!state.OwnAttachments) state.OwnAttachments = std::make_unique<TTemplateAttachments>();
    editor.Attachments = state.OwnAttachments.get();
  }
  editor.Attachments->Clear();

  const ComPtr<enginew::IAttachments> attachments = attachmentsOf(*info);
  LONG count = 0;
  throwIfFailed(attachments->get_Count(&count));
  for (LONG i = 0; i < count; ++i) {
    ComPtr<enginew::IAttachment> attachment;
    throwIfFailed(attachments->get_Item(i, attachment.put()));
    enginew::AttachmentType type = enginew::atRegularAttachment;
    throwIfFailed(attachment->get_AttachmentType(&type));
    TTemplateAttachmentItem& item = editor.Attachments->Add();
    item.AttachmentType_ = static_cast<AttachmentType>(type);
    item.PLUGINATTACHID = text(*attachment, &enginew::IAttachment::get_PluginAttachID);
    item.FileID = text(*attachment, &enginew::IAttachment::get_FileID);
    item.FileName = text(*attachment, &enginew::IAttachment::get_FileName);
    item.FileSize = fileSize(item.FileName);
    item.FullPath = text(*attachment, &enginew::IAttachment::get_FullPath);
    if (editor.AddAttachmentToList) editor.AddAttachmentToList(item);
  }

  if (editor.Framer)
    editor.Framer->OpenDocument(Variant(text(*info, &enginew::IEditInfo::get_FileName)));
  if (editor.SetFrom) editor.SetFrom(text(*info, &enginew::IEditInfo::get_From));
  if (editor.SetSubject) editor.SetSubject(text(*info, &enginew::IEditInfo::get_Subject));
  const WideString mainTable = text(*info, &enginew::IEditInfo::get_MainTable);
  if (!mainTable.empty() && editor.SetMainTable) editor.SetMainTable(mainTable);

  if (editor.Framer)
    if (const ComPtr<IDispatch> document = editor.Framer->ActiveDocument())
      switchProofingOn(document.get());
}

void SaveEditInfo(enginew::IEditInfo* info, const TEditInfoState& state,
                  const TTemplateAttachments* attachments, const TTemplateEmailOptions& options,
                  const WideString& from, const WideString& subject) {
  if (!attachments) return;
  if (!info) throwIfFailed(E_POINTER);
  if (state.EmailOptionsChanged) {
    putText(*info, &enginew::IEditInfo::put_ReplyToName, options.ReplyToName);
    throwIfFailed(info->put_ReplyToType(static_cast<enginew::ReplyTo>(options.ReplyToType)));
    throwIfFailed(info->put_Importance(static_cast<enginew::EmailImportance>(options.Importance)));
    throwIfFailed(
        info->put_Sensitivity(static_cast<enginew::EmailSensitivity>(options.Sensitivity)));
    throwIfFailed(
        info->put_RequestDeliveryReceipt(options.DeliveryReceipt ? VARIANT_TRUE : VARIANT_FALSE));
    throwIfFailed(info->put_RequestReadReceipt(options.ReadReceipt ? VARIANT_TRUE : VARIANT_FALSE));
    throwIfFailed(
        info->put_ContactEmailType(static_cast<enginew::ContactEmail>(options.AddressType)));
    putText(*info, &enginew::IEditInfo::put_ContactEmailCustomSQL, options.CustomSQL());
  }
  putText(*info, &enginew::IEditInfo::put_From, from);
  putText(*info, &enginew::IEditInfo::put_Subject, subject);
  if (!state.AttachmentsChanged) return;

  throwIfFailed(info->put_Modified(VARIANT_TRUE));
  const ComPtr<enginew::IAttachments> target = attachmentsOf(*info);
  throwIfFailed(target->Clear());
  for (int i = 0; i < attachments->Count(); ++i) {
    const TTemplateAttachmentItem& item = attachments->GetItem(i);
    if (item.Deleted) continue;
    ComPtr<enginew::IAttachment> added;
    throwIfFailed(target->Add(added.put()));
    throwIfFailed(
        added->put_AttachmentType(static_cast<enginew::AttachmentType>(item.AttachmentType_)));
    putText(*added, &enginew::IAttachment::put_PluginAttachID, item.PLUGINATTACHID);
    putText(*added, &enginew::IAttachment::put_FileID, item.FileID);
    putText(*added, &enginew::IAttachment::put_FileName, item.FileName);
    putText(*added, &enginew::IAttachment::put_FullPath,
            item.AttachmentType_ == atLibraryAttachment ? item.FullPath
                                                        : WideExtractFilePath(item.FileName));
  }
}

}  // namespace qdx
