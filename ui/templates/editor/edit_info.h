// Editing one merged document through the engine's edit info: LoadEditInfo fills the
// template editor from it (attachments, the document, sender, subject, main table)
// and SaveEditInfo writes the user's changes back after OK. The editor hands in what
// it holds; the functions touch no window of their own. GUI thread (the apartment of
// the edit info and of Word).
#pragma once

#include <functional>
#include <memory>

#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "typelibs/qdxmmenginew.h"
#include "ui/templates/storage/template_attachments.h"

namespace qdx {

class TFramerControl;
struct TTemplateEmailOptions;

// The editor's edit-info state.
struct TEditInfoState {
  ComPtr<enginew::IEditInfo> EditInfo;
  // Filled from an edit info: Insert File adds temporary attachments and the attachment
  // commands set AttachmentsChanged.
  bool Loaded = false;
  bool AttachmentsChanged = false;
  // E-mail Options closed with OK: only then are the options written back, so that a
  // message keeps its own when the user never opened the dialog.
  bool EmailOptionsChanged = false;
  // The collection made when the caller passed none.
  std::unique_ptr<TTemplateAttachments> OwnAttachments;
};

// What LoadEditInfo reaches of the editor.
struct TEditInfoEditor {
  TFramerControl* Framer = nullptr;  // the merged file is opened here
  // The caller's collection; when null the state's own is made and put here.
  TTemplateAttachments* Attachments = nullptr;
  // Adds one item to the attachment list view.
  std::function<void(TTemplateAttachmentItem&)> AddAttachmentToList;
  // edFrom := from; when it is not empty the editor checks the Show menu's From item
  // and re-arranges the header.
  std::function<void(const WideString& from)> SetFrom;
  std::function<void(const WideString& subject)> SetSubject;
  // Called only with a main table that is not empty.
  std::function<void(const WideString& mainTable)> SetMainTable;
};

// Errors of the edit info, the framer and Word propagate.
void LoadEditInfo(enginew::IEditInfo* info, TEditInfoState& state, TEditInfoEditor& editor);
// Writes the e-mail options (when state.EmailOptionsChanged), From, Subject and, when
// the attachments changed, the attachments not marked Deleted. Does nothing without
// an attachment collection.
void SaveEditInfo(enginew::IEditInfo* info, const TEditInfoState& state,
                  const TTemplateAttachments* attachments, const TTemplateEmailOptions& options,
                  const WideString& from, const WideString& subject);

}  // namespace qdx
