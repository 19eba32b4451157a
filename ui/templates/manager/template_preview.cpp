#include "ui/templates/manager/template_preview.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>

#include "platform/com/late_bound.h"
#include "shared/host_request.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/framer_control.h"
#include "ui/framework/text.h"
#include "ui/templates/editor/template_properties.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

constexpr DISPID kOnShowPreview = 7;
constexpr char16_t kAbort[] = u"ERR_ABORT";
// Word's values: protection for comments only, the normal and outline views, best
// fit, browse by field.
constexpr int wdAllowOnlyComments = 1;
constexpr int wdNormalView = 1;
constexpr int wdOutlineView = 2;
constexpr int wdPageFitBestFit = 2;
constexpr int wdBrowseField = 6;

namespace msg {
constexpr char kFileNotFound[] =
    "An error occurred while creating the preview file. File not found:";
constexpr char kPreparing[] = "An error occurred while preparing the document for preview:";
constexpr char kResizing[] = "An error occurred while resizing the Word document view.";
constexpr char kNoRecord[] =
    "There is no current record to merge the template with. The template is shown without "
    "merged data.";
}  // namespace msg

void showMessage(WideStringView text) {
  WideMessageDlg(text, mtCustom, {mbOK});
}

// Holds a widget's painting until the scope ends. A widget already held (by a lock
// on its window) is left alone: releasing it here would hold it for good.
class UpdatesLock {
 public:
  explicit UpdatesLock(QWidget* widget) : m_widget(widget), m_locked(widget->updatesEnabled()) {
    if (m_locked) m_widget->setUpdatesEnabled(false);
  }
  ~UpdatesLock() {
    if (m_locked) m_widget->setUpdatesEnabled(true);
  }
  UpdatesLock(const UpdatesLock&) = delete;
  UpdatesLock& operator=(const UpdatesLock&) = delete;

 private:
  QWidget* m_widget;
  bool m_locked;
};

// No rulers, the page fitted to the window, browsing from field to field.
void fitView(IDispatch* document) {
  const LateBound doc{ComPtr<IDispatch>(document)};
  const LateBound window = doc.object(u"ActiveWindow");
  window.put(u"DisplayRulers", Variant(false));
  window.object(u"View").object(u"Zoom").put(u"PageFit", Variant(wdPageFitBestFit));
  doc.object(u"Application").object(u"Browser").put(u"Target", Variant(wdBrowseField));
}

}  // namespace

TTemplatePreviewPane::TTemplatePreviewPane(TFormTemplates& form, QWidget* parent)
    : QWidget(parent), m_form(form) {
  setObjectName(QStringLiteral("pnlPreview"));
  m_edtSubject = NewEdit("edtSubject", 0, this);
  m_edtAttachments = NewEdit("edtAttachments", 0, this);
  for (QLineEdit* edit : {m_edtSubject, m_edtAttachments}) edit->setReadOnly(true);
  m_pnlBody = NewNamed<QWidget>("pnlBody", this);
  m_pnlBody->installEventFilter(this);
  m_lblMergedData =
      NewLabel("lblMergedData", QStringLiteral("Show Template with Merged Data"), this);
  m_chkMergedData = NewCheckBox("chkMergedData", QString());
  connect(m_chkMergedData, &QCheckBox::toggled, this, [this] {
    if (m_form.isVisible()) ShowTemplate(m_form.SelectedTemplate());
  });

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->addWidget(NewLabel("lblSubject", QStringLiteral("E-mail / Fax Subject Line:"), this), 0, 0);
  grid->addWidget(m_edtSubject, 0, 1);
  grid->addWidget(
      NewLabel("lblAttachments", QStringLiteral("Attachment(s) Added to E-mail:"), this), 1, 0);
  grid->addWidget(m_edtAttachments, 1, 1);
  grid->addWidget(NewLabel("lblBody", QStringLiteral("Body:"), this), 2, 0, Qt::AlignTop);
  grid->addWidget(m_pnlBody, 2, 1);
  auto* merged = new QHBoxLayout;
  merged->addWidget(m_chkMergedData);
  merged->addWidget(m_lblMergedData);
  merged->addStretch(1);
  grid->addLayout(merged, 3, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
}

TTemplatePreviewPane::~TTemplatePreviewPane() {
  CloseDocument();
}

void TTemplatePreviewPane::CloseDocument() {
  if (!m_framer) return;
  try {
    m_framer->CloseDocument();
  } catch (const std::exception&) {
    // A document the framer keeps is closed with the next one, or goes with its Word.
  }
}

void TTemplatePreviewPane::Clear() {
  CloseDocument();
  m_edtSubject->clear();
  m_edtAttachments->clear();
}

void TTemplatePreviewPane::SetMergedDataVisible(bool visible) {
  m_lblMergedData->setVisible(visible);
  m_chkMergedData->setVisible(visible);
}

void TTemplatePreviewPane::SetMergedDataEnabled(bool enabled) {
  m_lblMergedData->setEnabled(enabled);
  m_chkMergedData->setEnabled(enabled);
}

void TTemplatePreviewPane::UncheckMergedData() {
  m_chkMergedData->setChecked(false);
}

bool TTemplatePreviewPane::WithDocument(WideStringView fileName,
                                        const std::function<bool(TFramerControl&)>& work) {
  struct Restore {
    TTemplatePreviewPane& pane;
    bool paneShown;
    bool updates;
    ~Restore() {
      pane.CloseDocument();
      pane.setVisible(paneShown);
      pane.m_form.setUpdatesEnabled(updates);
    }
  } restore{*this, !isHidden(), m_form.updatesEnabled()};
  m_form.setUpdatesEnabled(false);
  setVisible(true);
  createFramer();
  m_framer->CloseDocument();
  m_framer->OpenDocument(Variant(WideString(fileName)));
  return work(*m_framer);
}

void TTemplatePreviewPane::createFramer() {
  if (m_framer) return;
  auto framer = std::make_unique<TFramerControl>();
  m_framerWidget = framer->Widget(m_pnlBody);
  m_framerWidget->show();
  m_framer = std::move(framer);
  resizeFramer();
}

WideString TTemplatePreviewPane::mergedPreviewFile(TTemplateItem& item, bool& aborted) {
  aborted = false;
  WideString mergedFileName;
  if (m_form.EventSinkProvider) {
    const EventAnswers answers = ExchangeParams(
        [this](DISPID id, std::vector<Variant> args) {
          ComPtr<IDispatch> sink = m_form.EventSinkProvider(u"OnShowPreview");
          if (!sink) return;
          std::vector<DispArg> dispArgs;
          for (Variant& arg : args) dispArgs.push_back(DispArg::variant(std::move(arg)));
          DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
        },
        kOnShowPreview,
        {Variant(item.CacheFileName), Variant(m_form.CurrentEntityID()), Variant(false)},
        WithOutcome({{u"MergedFileName", Variant(u"")}}));
    mergedFileName = answers.Text(u"MergedFileName");
  } else if (m_form.OnPreview) {
    Variant merged;
    bool show = false;
    WideString text;
    m_form.OnPreview(item.CacheFileName, merged, show, text);
    if (merged.vt != VT_EMPTY && merged.vt != VT_NULL) mergedFileName = merged.toString();
  } else {
    // Nobody to merge it: the plain template is shown.
    return {};
  }
  if (mergedFileName == kAbort) {
    aborted = true;
    return {};
  }
  if (!mergedFileName.empty() && WideFileExists(mergedFileName)) {
    item.MergedCacheFileName = mergedFileName;
    return mergedFileName;
  }
  // Translated before the name goes on: a text with a file name in it is never found.
  ShowErrorMessage(TranslateToWide(msg::kFileNotFound) + u" " + mergedFileName);
  return {};
}

void TTemplatePreviewPane::ShowTemplate(TTemplateItem* item) {
  if (!m_form.PreviewShown() || !item || item->CacheFileName.empty() ||
      !WideFileExists(item->CacheFileName))
    return;
  QCoreApplication::processEvents();
  UpdatesLock lock(&m_form);
  try {
    createFramer();
    m_framer->CloseDocument();
    WideString fileName = item->CacheFileName;
    bool merged = m_chkMergedData->isChecked();
    const bool merger = m_form.EventSinkProvider || m_form.OnPreview;
    if (merged && merger && m_form.CurrentEntityID().empty() &&
        (item->MergedCacheFileName.empty() || !WideFileExists(item->MergedCacheFileName))) {
      // Nothing to merge with: the user learns why, and sees the plain template.
      merged = false;
      const QSignalBlocker quiet(m_chkMergedData);
      m_chkMergedData->setChecked(false);
      showMessage(TranslateToWide(msg::kNoRecord));
    }
    if (merged) {
      if (!item->MergedCacheFileName.empty() && WideFileExists(item->MergedCacheFileName)) {
        fileName = item->MergedCacheFileName;
      } else {
        bool aborted = false;
        const WideString mergedFile = mergedPreviewFile(*item, aborted);
        if (aborted) {
          // Unticked quietly: the untick must not ask for a preview again.
          const QSignalBlocker quiet(m_chkMergedData);
          m_chkMergedData->setChecked(false);
          return;
        }
        if (!mergedFile.empty()) fileName = mergedFile;
      }
    }
    m_framer->OpenDocumentReadOnly(Variant(fileName), Variant(true));
    ComPtr<IDispatch> document = m_framer->ActiveDocument();
    if (!document) return;
    if (!merged) {
      try {
        LateBound(document).call(u"Protect", {Variant(wdAllowOnlyComments), Variant(), Variant()});
      } catch (const std::exception&) {
        // A document that refuses protection is still shown; the framer opened it
        // read-only.
      }
    }
    setDocumentView(document.get());
    m_edtAttachments->setText(qs(AttachmentsText(*item)));
    m_edtSubject->setText(qs(GetDocumentProperty(document.get(), kPropSubject)));
  } catch (const std::exception& e) {
    showMessage(TranslateToWide(msg::kPreparing) + u" " + ExceptionMessageText(e));
  }
}

void TTemplatePreviewPane::setDocumentView(IDispatch* document) {
  LateBound(ComPtr<IDispatch>(document))
      .object(u"ActiveWindow")
      .object(u"View")
      .put(u"Type", Variant(wdNormalView));
  fitView(document);
}

WideString TTemplatePreviewPane::AttachmentsText(const TTemplateItem& item) {
  WideString text;
  for (int i = 0; i < item.Attachments.Count(); ++i) {
    const TTemplateAttachmentItem& attachment = item.Attachments.GetItem(i);
    if (attachment.AttachmentType_ == atLibraryAttachment) text += u"QDX:";
    text += WideExtractFileName(attachment.FileName) + u"; ";
  }
  return text;
}

void TTemplatePreviewPane::resizeFramer() {
  if (!m_framer || !m_form.PreviewShown()) return;
  QWidget* widget = m_framerWidget;
  UpdatesLock lock(widget);
  try {
    m_framer->SetTitlebar(true);
    m_framer->SetToolbars(false);
    // The framer's title bar sits above the panel's edge, out of sight.
    widget->setGeometry(3, -20, m_pnlBody->width() - 6, m_pnlBody->y() + m_pnlBody->height() + 18);
    ComPtr<IDispatch> document = m_framer->ActiveDocument();
    if (!document) return;
    // Switching the view away and back makes Word lay the page out for the new size.
    const LateBound view = LateBound(document).object(u"ActiveWindow").object(u"View");
    const Variant type = view.get(u"Type");
    view.put(u"Type", Variant(wdOutlineView));
    view.put(u"Type", Variant(wdNormalView));
    view.put(u"Type", type);
    fitView(document.get());
  } catch (const std::exception& e) {
    showMessage(TranslateToWide(msg::kResizing) + u" " + ExceptionMessageText(e));
  }
}

bool TTemplatePreviewPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_pnlBody && event->type() == QEvent::Resize) resizeFramer();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qdx
