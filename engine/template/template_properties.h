// TTemplateProperties: the template's own e-mail settings, read from the template
// file before Word opens it, into the job's e-mail settings and the merge document.
// It reads the job through the engine and keeps nothing of its own, so a step makes
// one when it runs. The engine's apartment thread.
#pragma once

#include <string>

namespace qdx::engine {

class TJobContext;

class TTemplateProperties {
 public:
  explicit TTemplateProperties(TJobContext& engine) : m_engine(engine) {}

  // The template's e-mail settings into the job's e-mail settings: sender, format
  // (unchanged for a rich-text template) and subject out. Raises 572.
  void ReadTemplateProperties(const std::u16string& fileName, std::u16string& from,
                              int& emailFormat, std::u16string& subject);
  // The template's own properties into the merge document, before Word opens it.
  void ApplyTemplateProperties();
  // A preview's main table and e-mail settings, from its template copy.
  void ReadPreviewTemplateProperties();

 private:
  TJobContext& m_engine;
};

}  // namespace qdx::engine
