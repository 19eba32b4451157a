#include "ui/templates/sharing/web_release_plugin.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/safearray.h"
#include "platform/win/message.h"
#include "platform/win/process.h"
#include "shared/form_translator.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/progress_window.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/sharing/web_team_assign.h"

namespace qdx {
namespace {

constexpr int kHelpContext = 866;
constexpr int kReleaseMethodIndex = 10;

}  // namespace

std::string FormEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') ||
        std::string_view("@!$'()*-._").find(c) != std::string_view::npos) {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

std::string ReleaseRequestBody(std::string_view pluginId, std::string_view secCodeIds) {
  return "PluginId=" + FormEncode(pluginId) + "&SecCodeIds=" + FormEncode(secCodeIds);
}

TSecCodeType SecCodeTypeFromText(WideStringView text) {
  switch (text.empty() ? u' ' : text.front()) {
    case u'D':
    case u'd':
      return stDepartment;
    case u'G':
    case u'g':
      return stTeam;
    case u'S':
    case u's':
      return stSystem;
    default:
      return stUser;
  }
}

HRESULT TMSXMLHttpRequestEventHandler::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                              EXCEPINFO*, UINT*) {
  // The request polls its handler; a failure here must not end the poll, so it is
  // kept for whoever asks.
  try {
    if (m_callback) m_callback(m_sender, m_request ? m_request->readyState() : 0);
  } catch (const std::exception& e) {
    m_lastError = e.what();
  }
  return S_OK;
}

TdlgWebReleasePlugin::TdlgWebReleasePlugin(HWND window) : m_window(window) {
  setObjectName(QStringLiteral("dlgWebReleasePlugin"));
  setProperty("helpContext", kHelpContext);
  m_binding.TransportType = ttHTTP;
  m_queryReleases.setName("QueryReleases");

  m_lblShare = NewLabel("lblShare", QString(), this);
  m_lbReleases = NewNamed<QListWidget>("lbReleases", this);
  QdxWideSetBestFonts({m_lblShare, m_lbReleases});
  m_btnEveryone = NewNamedButton(QStringLiteral("&Everyone"), QStringLiteral("btnEveryone"));
  m_btnAdd = NewNamedButton(QStringLiteral("&Add..."), QStringLiteral("btnAdd"));
  m_btnRemove = NewNamedButton(QStringLiteral("&Remove"), QStringLiteral("btnRemove"));
  m_btnRemove->setEnabled(false);
  m_btnOK = NewNamedButton(QStringLiteral("OK"), QStringLiteral("btnOK"));
  m_btnCancel = NewNamedButton(QStringLiteral("Cancel"), QStringLiteral("btnCancel"));
  auto* help = NewNamedButton(QStringLiteral("Help"), QStringLiteral("btnHelp"));
  m_btnOK->setDefault(true);
  auto* hint = new QLabel(
      QStringLiteral("If you have made changes to this template and would like to release "
                     "those changes to the users listed, just click OK."),
      this);
  hint->setWordWrap(true);
  m_progress = NewNamed<TProgressWindow>("pnlProgress", this);
  m_progress->SetCaption(QStringLiteral(" Processing"));
  m_progress->hide();

  auto* side = new QVBoxLayout;
  side->addWidget(m_btnEveryone);
  side->addWidget(m_btnAdd);
  side->addWidget(m_btnRemove);
  side->addStretch();
  auto* middle = new QHBoxLayout;
  middle->addWidget(m_lbReleases, 1);
  middle->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_lblShare);
  layout->addLayout(middle);
  layout->addWidget(hint);
  layout->addLayout(NewButtonRow({m_btnOK, m_btnCancel, help}));
  TQDXTranslatorBase(this).TranslateForm();
  resize(420, 320);

  connect(m_btnEveryone, &QPushButton::clicked, this, [this] { btnEveryoneClick(); });
  connect(m_btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
  connect(m_btnRemove, &QPushButton::clicked, this, [this] { btnRemoveClick(); });
  connect(m_btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(m_btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  ConnectHelpButton(help, this);
  m_binding.HTTPTransport().OnException = [this](void*, const std::exception& E) {
    ShowHTTPError(E, m_binding.URL());
  };
}

TdlgWebReleasePlugin::~TdlgWebReleasePlugin() {
  if (m_request) m_request->abort();
  m_handler = nullptr;
  m_request.reset();
  if (m_binding.HTTPTransport().RequestInProgress()) m_binding.HTTPTransport().AbortAndWait();
}

void TdlgWebReleasePlugin::SetTemplateName(WideStringView name) {
  m_templateName = WideString(name);
  setWindowTitle(qs(TranslateFmtToWide(web_release_msg::kCaption, {m_templateName})));
  m_lblShare->setText(qs(TranslateFmtToWide(web_release_msg::kLabel, {m_templateName})));
}

void TdlgWebReleasePlugin::SetConnectionString(WideStringView url) {
  m_binding.SetConnectionString(url);
}

void TdlgWebReleasePlugin::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  if (QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  LoadReleases();
}

void TdlgWebReleasePlugin::LoadReleases() {
  m_releases = TSecCodes();
  m_queryReleases.Close();
  m_queryReleases.SetRecordset(nullptr);
  m_queryReleases.SQL = {ansiToWide(web_release_msg::kReleasesSQL)};
  // The id comes from the caller: bound, never spliced.
  const TBoundValues pluginID(m_queryReleases, {ansiToWide(PluginId)});
  TDataIslands& islands = m_binding.Binder().DataIslands();
  islands.clear();
  TDataIsland& island = islands.Add();
  island.AutoBind = false;
  island.Query = &m_queryReleases;
  try {
    m_binding.Execute(m_cookies);
    m_binding.WaitForHTTP();
  } catch (const std::exception& E) {
    ShowHTTPError(E, m_binding.URL());
  }
  readReleases();
}

void TdlgWebReleasePlugin::readReleases() {
  m_releases = TSecCodes();
  const ado::RecordsetPtr& rows = m_queryReleases.Recordset();
  if (rows && rows->State() == ado::adStateOpen) {
    for (rows->MoveFirst(); !rows->atEOF(); rows->MoveNext()) {
      TSecCode& code = m_releases.Add();
      const Variant id = rows->field(u"USERID").Value();
      code.Value = id.isNull() ? std::string() : wideToAnsi(id.toString());
      const Variant description = rows->field(u"SECCODEDESC").Value();
      code.Description = description.isNull() ? WideString() : description.toString();
      const Variant type = rows->field(u"SECCODETYPE").Value();
      code.Type_ = SecCodeTypeFromText(type.isNull() ? WideString() : type.toString());
    }
  }
  refreshList();
}

void TdlgWebReleasePlugin::refreshList() {
  m_releases.SortByDescription();
  m_lbReleases->clear();
  for (int i = 0; i < m_releases.Count(); ++i)
    m_lbReleases->addItem(qs(m_releases.GetItem(i).Description));
  if (m_lbReleases->count() > 0) {
    m_lbReleases->setCurrentRow(m_lbReleases->count() - 1);
    m_btnRemove->setEnabled(true);
  }
  updateEveryone();
}

void TdlgWebReleasePlugin::updateEveryone() {
  m_btnEveryone->setEnabled(m_releases.FindByValue(kSecCodeEveryone) == nullptr);
}

void TdlgWebReleasePlugin::btnEveryoneClick() {
  if (m_releases.FindByValue(kSecCodeEveryone)) return;
  TSecCode& everyone = m_releases.Add();
  everyone.Value = kSecCodeEveryone;
  everyone.Description = TranslateToWide(web_release_msg::kEveryone);
  everyone.Type_ = stSystem;
  refreshList();
  for (int i = 0; i < m_releases.Count(); ++i)
    if (m_releases.GetItem(i).Value == kSecCodeEveryone) m_lbReleases->setCurrentRow(i);
}

void TdlgWebReleasePlugin::btnAddClick() {
  TdlgWebTeamAssign picker(nullptr);
  picker.SetConnectionString(m_binding.ConnectionString());
  picker.SetCookies(m_cookies);
  picker.UserID = UserID;
  picker.Binding().WaitSleep = m_binding.WaitSleep;
  if (ShowModalFix(picker) != QDialog::Accepted) return;
  const TSecCodes& chosen = picker.GetSelectedCodes();
  if (chosen.Count() == 0) return;
  m_releases.Merge(chosen);
  refreshList();
}

void TdlgWebReleasePlugin::btnRemoveClick() {
  const int row = m_lbReleases->currentRow();
  if (row < 0 || row >= m_releases.Count()) return;
  TSecCodes kept;
  for (int i = 0; i < m_releases.Count(); ++i)
    if (i != row) kept.Add() = m_releases.GetItem(i);
  m_releases = kept;
  delete m_lbReleases->takeItem(row);
  if (m_lbReleases->count() == 0) {
    m_btnRemove->setEnabled(false);
  } else {
    m_lbReleases->setCurrentRow(m_lbReleases->count() - 1);
    m_btnRemove->setEnabled(true);
  }
  updateEveryone();
}

void TdlgWebReleasePlugin::btnCancelClick() {
  m_cancelled = true;
  if (!m_requestRunning) reject();
}

void TdlgWebReleasePlugin::btnOKClick() {
  m_btnOK->setEnabled(false);
  m_progress->move((width() - m_progress->width()) / 2, (height() - m_progress->height()) / 2);
  m_progress->show();
  m_progress->raise();
  std::string ids;
  for (int i = 0; i < m_releases.Count(); ++i) {
    if (i > 0) ids += ',';
    ids += m_releases.GetItem(i).Value;
  }
  ids = wideToAnsi(WideTrim(ansiToWide(ids)));
  const std::string body = ReleaseRequestBody(PluginId, ids);
  const std::string url =
      BuildTransferURL(utf16ToUtf8(m_binding.ConnectionString()), kReleaseMethodIndex);
  m_requestRunning = true;
  m_cancelled = false;
  try {
    m_request = std::make_unique<http::XMLHTTPRequest>();
    m_request->setMaxResponseSize(kTransferAnswerBounds.received);
    // Only the status is read: the body, whatever it is, stays out of memory.
    m_request->setSpoolResponse(true);
    m_request->open(u"POST", utf8ToUtf16(url), true);
    m_request->setRequestHeader(u"Content-Type", u"application/x-www-form-urlencoded");
    AddCookies(m_cookies, [this](const std::string& name, const std::string& value) {
      m_request->setRequestHeader(ansiToWide(name), ansiToWide(value));
    });
    // Made with its one reference, which the dialog holds.
    m_handler = ComPtr<TMSXMLHttpRequestEventHandler>::attach(new TMSXMLHttpRequestEventHandler(
        this,
        [](void*, long state) {
          OutputDebugStringA(
              ("HttpRequestEventHandler: ReadyState = " + std::to_string(state)).c_str());
        },
        m_request.get()));
    m_request->putOnreadystatechange(m_handler.get());
    m_request->send(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    while (m_request->readyState() != 4 && !m_cancelled) {
      processMessages();
      if (m_request->readyState() == 4 || m_cancelled) break;
      if (m_binding.WaitSleep) m_binding.WaitSleep();
    }
    if (m_cancelled) {
      // Stopped on the wire as well, so the server does not release after a Cancel.
      m_request->abort();
    } else if (m_request->status() != 200) {
      m_progress->hide();
      const WideString text = m_request->statusText();
      ShowErrorMessage(text.empty() ? TranslateToWide(web_release_msg::kUnknownError)
                                    : TranslateToWide(web_release_msg::kError) + u" " + text);
    }
  } catch (const std::exception& E) {
    m_progress->hide();
    ShowErrorMessage(TranslateToWide(web_release_msg::kError) + u" " + ExceptionMessageText(E));
  }
  finishRequest();
  done(QDialog::Accepted);
}

void TdlgWebReleasePlugin::finishRequest() {
  if (m_request) m_request->putOnreadystatechange(nullptr);
  m_handler = nullptr;
  m_request.reset();
  m_requestRunning = false;
  m_progress->hide();
}

bool ShareTemplate(std::string_view pluginId, WideStringView templateName, WideStringView url,
                   const TCookies& cookies, WideStringView userId) {
  TdlgWebReleasePlugin dialog(LibraryOwnerWnd());
  dialog.PluginId = std::string(pluginId);
  dialog.SetTemplateName(templateName);
  dialog.SetConnectionString(url);
  dialog.SetCookies(cookies);
  dialog.UserID = WideString(userId);
  return ShowModalFix(dialog) == QDialog::Accepted;
}

}  // namespace qdx
