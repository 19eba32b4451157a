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
      if (m_log.IsOpen())
        m_log.LogError(text, u"ReadTemplateProperties");
      else
        DebugMessage(text, u"ReadTemplateProperties");
    });
    // A rich-text template leaves the format as the caller had it.
    if (settings.EmailFormat < 2) emailFormat = settings.EmailFormat;
    from = settings.From;
    subject = settings.Subject;
    if (m_emailSystem == enginew::emailOutlook) {
      m_emailInfo.ReplyToAddress = settings.ReplyToAddress;
      m_emailInfo.ReplyToName = settings.ReplyToName;
      m_emailInfo.ReplyToType = settings.ReplyToType;
    }
    m_emailInfo.ContactEmailCustomSQL = settings.GetEmailAddressSQL();
    m_emailInfo.ContactEmailType = settings.EmailAddressType;
    m_emailInfo.Importance = settings.Importance;
    m_emailInfo.RequestDeliveryReceipt = settings.DeliveryReceipt;
    m_emailInfo.RequestReadReceipt = settings.ReadReceipt;
    m_emailInfo.Sensitivity = settings.Sensitivity;
    if (m_mergeSource == MergeSource::MergePreview) {
      m_templateMainTable = WideTrim(settings.MainTable);
      if (m_templateMainTable.empty()) m_templateMainTable = u"CONTACT";
      Info().put(u"BaseTable", Variant(m_templateMainTable));
    }
  } catch (const std::exception&) {
    if (m_log.IsOpen()) m_log.LogException(std::current_exception());
    RaiseEngineError(msg::k572ErrorReadingDocumentProperties, kErrDocumentProperties);
  }
  TraceExit(u"ReadTemplateProperties");
}

void TMailMergeEngine::ReadPreviewTemplateProperties() {
  std::u16string from, subject;
  int format = 0;
  ReadTemplateProperties(m_templateFile, from, format, subject);
}

void TMailMergeEngine::ApplyTemplateProperties() {
  const LateBound& info = Info();
  const bool useProperties = info.get(u"UseTemplateDocProperties").toBool();
  if (m_mergeSource == MergeSource::MergePreview && !useProperties) return;
  std::u16string from, subject;
  int format = info.get(u"EmailFormat").toInt32();
  ReadTemplateProperties(m_templateFile, from, format, subject);
  if (m_mergeSource != MergeSource::MergeFromPlugin && !useProperties) return;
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
