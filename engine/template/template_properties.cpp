#include "engine/template/template_properties.h"

#include "document/properties/mail_merge_doc_prop.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "platform/base/unicode.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
constexpr int kErrDocumentProperties = 572;
constexpr char16_t kUnreadableProperty[] =
    u"The template property \"%s\" could not be read and keeps its default: %s";
}  // namespace

void TTemplateProperties::ReadTemplateProperties(const std::u16string& fileName,
                                                 std::u16string& from, int& emailFormat,
                                                 std::u16string& subject) {
  m_engine.TraceEnter(u"ReadTemplateProperties");
  from.clear();
  subject.clear();
  TMailMergeDocProp settings;
  try {
    settings.LoadFromFile(fileName, [this](const std::u16string& name, const std::string& error) {
      const std::u16string text = WideFormat(kUnreadableProperty, {name, AnsiToWide(error)});
      if (m_engine.Job().Log.IsOpen())
        m_engine.Job().Log.LogError(text, u"ReadTemplateProperties");
      else
        m_engine.DebugMessage(text, u"ReadTemplateProperties");
    });
    // A rich-text template leaves the format as the caller had it.
    if (settings.EmailFormat < 2) emailFormat = settings.EmailFormat;
    from = settings.From;
    subject = settings.Subject;
    if (m_engine.EmailSystemValue() == enginew::emailOutlook) {
      m_engine.Job().EmailInfo.ReplyToAddress = settings.ReplyToAddress;
      m_engine.Job().EmailInfo.ReplyToName = settings.ReplyToName;
      m_engine.Job().EmailInfo.ReplyToType = settings.ReplyToType;
    }
    m_engine.Job().EmailInfo.ContactEmailCustomSQL = settings.GetEmailAddressSQL();
    m_engine.Job().EmailInfo.ContactEmailType = settings.EmailAddressType;
    m_engine.Job().EmailInfo.Importance = settings.Importance;
    m_engine.Job().EmailInfo.RequestDeliveryReceipt = settings.DeliveryReceipt;
    m_engine.Job().EmailInfo.RequestReadReceipt = settings.ReadReceipt;
    m_engine.Job().EmailInfo.Sensitivity = settings.Sensitivity;
    if (m_engine.Job().Source == MergeSource::MergePreview) {
      m_engine.Job().TemplateMainTable = WideTrim(settings.MainTable);
      if (m_engine.Job().TemplateMainTable.empty()) m_engine.Job().TemplateMainTable = u"CONTACT";
      m_engine.Info().put(u"BaseTable", Variant(m_engine.Job().TemplateMainTable));
    }
  } catch (const std::exception&) {
    if (m_engine.Job().Log.IsOpen()) m_engine.Job().Log.LogException(std::current_exception());
    RaiseEngineError(msg::k572ErrorReadingDocumentProperties, kErrDocumentProperties);
  }
  m_engine.TraceExit(u"ReadTemplateProperties");
}

void TTemplateProperties::ReadPreviewTemplateProperties() {
  std::u16string from, subject;
  int format = 0;
  ReadTemplateProperties(m_engine.Job().TemplateFile, from, format, subject);
}

void TTemplateProperties::ApplyTemplateProperties() {
  TJobState& job = m_engine.Job();
  const LateBound& info = m_engine.Info();
  const bool useProperties = info.get(u"UseTemplateDocProperties").toBool();
  if (job.Source == MergeSource::MergePreview && !useProperties) return;
  std::u16string from, subject;
  int format = info.get(u"EmailFormat").toInt32();
  ReadTemplateProperties(job.TemplateFile, from, format, subject);
  if (job.Source != MergeSource::MergeFromPlugin && !useProperties) return;
  info.put(u"EmailFormat", Variant(format));
  const int outputTo = m_engine.OutputTo();
  if (outputTo == docw::otEmail) {
    info.put(u"EmailSubject", Variant(subject));
    info.put(u"EmailFrom", Variant(from));
  } else if (outputTo == docw::otFax) {
    info.put(u"FaxSubject", Variant(subject));
  }
}

}  // namespace qdx::engine
