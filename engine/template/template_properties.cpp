// The template's own e-mail settings, read from the template file before Word
// opens it, into the job's e-mail settings and the merge document. One apartment
// thread.
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/mail_merge_engine.h"
#include "engine/template/mail_merge_doc_prop.h"
#include "platform/base/unicode.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
constexpr int kErrDocumentProperties = 572;
constexpr char16_t kUnreadableProperty[] =
    u"The template property \"%s\" could not be read and keeps its default: %s";
}  // namespace

void TMailMergeEngine::ReadTemplateProperties(const std::u16string& fileName, std::u16string& from,
                                              int& emailFormat, std::u16string& subject) {
  TraceEnter(u"ReadTemplateProperties");
  from.clear();
  subject.clear();
  TMailMergeDocProp settings;
  try {
    settings.LoadFromFile(fileName, [this](const std::u16string& name, const std::string& error) {
      const std::u16string text = WideFormat(kUnreadableProperty, {name, AnsiToWide(error)});
      if (m_job->Log.IsOpen())
        m_job->Log.LogError(text, u"ReadTemplateProperties");
      else
        DebugMessage(text, u"ReadTemplateProperties");
    });
    // A rich-text template leaves the format as the caller had it.
    if (settings.EmailFormat < 2) emailFormat = settings.EmailFormat;
    from = settings.From;
    subject = settings.Subject;
    if (m_emailSystem == enginew::emailOutlook) {
      m_job->EmailInfo.ReplyToAddress = settings.ReplyToAddress;
      m_job->EmailInfo.ReplyToName = settings.ReplyToName;
      m_job->EmailInfo.ReplyToType = settings.ReplyToType;
    }
    m_job->EmailInfo.ContactEmailCustomSQL = settings.GetEmailAddressSQL();
    m_job->EmailInfo.ContactEmailType = settings.EmailAddressType;
    m_job->EmailInfo.Importance = settings.Importance;
    m_job->EmailInfo.RequestDeliveryReceipt = settings.DeliveryReceipt;
    m_job->EmailInfo.RequestReadReceipt = settings.ReadReceipt;
    m_job->EmailInfo.Sensitivity = settings.Sensitivity;
    if (m_job->Source == MergeSource::MergePreview) {
      m_job->TemplateMainTable = WideTrim(settings.MainTable);
      if (m_job->TemplateMainTable.empty()) m_job->TemplateMainTable = u"CONTACT";
      Info().put(u"BaseTable", Variant(m_job->TemplateMainTable));
    }
  } catch (const std::exception&) {
    if (m_job->Log.IsOpen()) m_job->Log.LogException(std::current_exception());
    RaiseEngineError(msg::k572ErrorReadingDocumentProperties, kErrDocumentProperties);
  }
  TraceExit(u"ReadTemplateProperties");
}

void TMailMergeEngine::ReadPreviewTemplateProperties() {
  std::u16string from, subject;
  int format = 0;
  ReadTemplateProperties(m_job->TemplateFile, from, format, subject);
}

void TMailMergeEngine::ApplyTemplateProperties() {
  const LateBound& info = Info();
  const bool useProperties = info.get(u"UseTemplateDocProperties").toBool();
  if (m_job->Source == MergeSource::MergePreview && !useProperties) return;
  std::u16string from, subject;
  int format = info.get(u"EmailFormat").toInt32();
  ReadTemplateProperties(m_job->TemplateFile, from, format, subject);
  if (m_job->Source != MergeSource::MergeFromPlugin && !useProperties) return;
  info.put(u"EmailFormat", Variant(format));
  const int outputTo = OutputTo();
  if (outputTo == docw::otEmail) {
    info.put(u"EmailSubject", Variant(subject));
    info.put(u"EmailFrom", Variant(from));
  } else if (outputTo == docw::otFax) {
    info.put(u"FaxSubject", Variant(subject));
  }
}

}  // namespace qdx::engine
