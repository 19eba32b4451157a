// TFEditMergedDocs: the "Edit Merged Documents" window, which lists the documents of
// a merge by recipient so that the user can open them one after the other in the
// template editor before the engine delivers them; TEditMergedDocs (coclass
// EditMergedDocs) is the host's door to it, holding the engine's edit infos. Every
// show lists the current edit infos again; each row keeps the index of its own edit
// info, so that two documents for one recipient are each opened as themselves.
// Apartment thread, which owns the window.
#pragma once

#include <QVariant>
#include <cstdint>
#include <functional>

#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "shared/cookies.h"
#include "typelibs/qdxmmenginew.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/auto_obj_ex.h"
#include "ui/framework/messages.h"
#include "ui/framework/owner_window.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace qdx {

class TFormTemplates;

namespace edit_merged_docs_msg {
inline constexpr const auto& kNotCreated = ui_msg::kTemplatesWindowNotCreated;
inline constexpr char kInstructions[] =
    "Select the document you want to edit and click \"Open\".  When finished editing the "
    "documents, click \"Done\" to complete the merge.";
inline constexpr char kInstructionsProcessed[] =
    "Select the document you want to edit and click \"Open\".  When finished editing the "
    "documents, click \"Done\" and the merged documents will be processed.";
}  // namespace edit_merged_docs_msg

class TFEditMergedDocs : public TQdxDialog {
 public:
  // Item data of a row's first column.
  enum { FileNameRole = Qt::UserRole, EntityIDRole, EditInfoIndexRole };

  TFEditMergedDocs();
  ~TFEditMergedDocs() override;

  // Handed to the template manager of every Open.
  WideString AttachmentPath;
  WideString ConnectionString;
  WideString LibraryPath;
  WideString Password;
  WideString UserID;
  WideString UserName;
  WideString SiteCode;
  WideString BaseKeyCode;
  std::uint8_t TransportType = 0;
  int EmailSystem = 0;
  int OutputType = 0;
  Variant Remote;
  TCookies Cookies;
  // The engine's edit infos; none until the host hands them over.
  ComPtr<enginew::IEditInfos> EditInfos;

  int OutputTo() const { return m_outputTo; }
  // Stores the value; the instructions then say the documents will be processed.
  void SetOutputTo(int value);

  int SortColumn() const { return m_sortColumn; }
  bool SortAscending() const { return m_sortAscending; }
  // A header click: that column, the order inverted.
  void lvDocsColumnClick(int column);
  // Lists the edit infos again, sorted, the first row selected.
  void RebuildList();
  // Opens the selected row's document in the template editor; errors in a box.
  void cmdOpenClick();

  // How Open hands the document to the template manager; a test may replace it.
  std::function<void(TFormTemplates& manager, enginew::IEditInfo* editInfo, int outputType)>
      EditDocumentHook;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void sortList();

  TOwnerWindowScope m_owner;
  int m_outputTo = 0;
  int m_sortColumn = 0;
  bool m_sortAscending = true;
  QLabel* m_instructions;
  QTreeWidget* m_docs;
};

class TEditMergedDocs final
    : public TQuendrelAutoClass<TEditMergedDocs, TQuendrelAutoObject, guiw::IEditMergedDocs> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TEditMergedDocs>& dispatchMap();

  HRESULT STDMETHODCALLTYPE CreateWindow() override;
  HRESULT STDMETHODCALLTYPE DestroyWindow() override;
  HRESULT STDMETHODCALLTYPE Show() override;
  HRESULT STDMETHODCALLTYPE ShowModal(guiw::ModalResult* result) override;
#define QDX_EDITMERGEDDOCS_PROPERTY_DECL(Name, id, T, t)   \
  HRESULT STDMETHODCALLTYPE get_##Name(T* value) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(T value) override;
  QDX_EDITMERGEDDOCS_PROPERTIES(QDX_EDITMERGEDDOCS_PROPERTY_DECL)
#undef QDX_EDITMERGEDDOCS_PROPERTY_DECL
  HRESULT STDMETHODCALLTYPE AddCookie(BSTR Name, BSTR Value) override;
  HRESULT STDMETHODCALLTYPE ClearCookies() override;

  // The window, for tests and the host's screenshots; raises when there is none.
  TFEditMergedDocs& Form() const {
    return m_form.Get();
  }

 private:
  HRESULT getText(BSTR* value, WideString TFEditMergedDocs::*field);
  HRESULT putText(BSTR value, WideString TFEditMergedDocs::*field);

  TWindowHolder<TFEditMergedDocs> m_form{edit_merged_docs_msg::kNotCreated,
                                         TWindowHolder<TFEditMergedDocs>::Failure::Plain};
};

// Makes the class's factory (multi-instance, apartment-threaded); at library start.
// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterEditMergedDocsFactory(
    const TQuendrelComClass& comClass = TEditMergedDocs::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(
      QuendrelComServer(), comClass, guiw::CLSID_EditMergedDocs, ciMultiInstance, tmApartment);
}

}  // namespace qdx
