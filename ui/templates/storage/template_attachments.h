// TTemplateAttachments: the attachments of one template in memory, as read from and
// saved to PLUGINATTACHMENT: files stored with the template, sales-library files and
// (while a merged document is edited) temporary files. The collection owns its items;
// copying a collection copies every item. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/types.h"
#include "shared/downloaded_attachments.h"

namespace qdx {

// The file types offered by Insert File wherever files are attached: the main
// dialog's e-mail page and the template editor.
inline constexpr char kAttachmentFileFilter[] =
    "All Files (*.*)|*.*|Microsoft Office (*.doc;*.ppt;*.pps;*.xls;*.xlw)|"
    "*.doc;*.ppt;*.pps;*.xls;*.xlw|Microsoft Excel Worksheet (*.xls;*.xlw)|*.xls;*.xlw|"
    "Microsoft PowerPoint Presentation (*.ppt;*.pps)|*.ppt;*.pps|"
    "Microsoft Word Document (*.doc)|*.doc|"
    "Image Files (*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tif;*.wmf)|"
    "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tif;*.wmf|PDF Files (*.pdf)|*.pdf|"
    "Rich Text Format (*.rtf)|*.rtf|Text Files (*.txt)|*.txt|"
    "Web Files (*.htm;*.html;*.mht;*.mhtml)|*.htm;*.html;*.mht;*.mhtml";

struct TTemplateAttachmentItem {
  WideString PLUGINATTACHID;  // empty until the attachment is stored
  WideString PluginID;
  WideString FileID;  // sales-library file id (atLibraryAttachment)
  WideString UserID;
  // atRegularAttachment: the full local path when newly added, the stored file name
  // when read; atLibraryAttachment: the library file name; atTempAttachment: the path.
  WideString FileName;
  WideString DisplayName;
  DATE AttachmentDate = 0;
  DATE FileDate = 0;
  std::int32_t FileSize = 0;
  std::uint32_t CRC32 = 0;
  AttachmentType AttachmentType_ = atRegularAttachment;
  bool Deleted = false;  // removed by the user; deleted from storage on save
  WideString FullPath;
  WideString TempFileName;  // the local copy
  // TempFileName is a copy the window wrote itself (from the row or a download), so
  // it may remove it; a file the user attached or the library's own file never.
  bool TempFileWritten = false;
};

class TTemplateAttachments {
 public:
  TTemplateAttachments() = default;
  TTemplateAttachments(const TTemplateAttachments& other) { *this = other; }
  TTemplateAttachments& operator=(const TTemplateAttachments& other);

  TTemplateAttachmentItem& Add();
  TTemplateAttachmentItem& GetItem(int index) { return *m_items.at(index); }
  const TTemplateAttachmentItem& GetItem(int index) const { return *m_items.at(index); }
  int Count() const { return static_cast<int>(m_items.size()); }
  // Frees the item at the index; the items after it move up.
  void Delete(int index) { m_items.erase(m_items.begin() + index); }
  void Clear() { m_items.clear(); }

 private:
  // Pointers, so that an item handed out stays valid while others are added.
  std::vector<std::unique_ptr<TTemplateAttachmentItem>> m_items;
};

}  // namespace qdx
