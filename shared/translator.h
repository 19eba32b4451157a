// The translator of a library: decides from the settings file "QuendrelINTL.ini" and
// the host's switches whether texts are translated, opens the dictionary
// "Quendrel.mld" once, answers every translation call, and applies translations and
// the control sizes of "QdxIntForms.qdx" to Qt forms (TQDXTranslatorBase), finding
// controls by their object names. One set of state per library. Start-up and unload on
// the loading thread; Translate from any thread; forms on their own thread.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/base/types.h"

class QObject;
class QWidget;

namespace qdx {

class TTranslationDictionary;

enum TranslatorFileKind { tfSettings = 0, tfDictionary = 1, tfFormLayout = 2 };

// Library start-up: translation on, the dictionary created and opened (or translation
// turned off). Run by the first Translate when the library did not run it.
void TranslatorStartup();
// Library unload: offers the missing-translations log, frees the dictionary.
void TranslatorShutdown();

// The text of the user's language for an English ANSI text; the text itself when
// translation is off or the dictionary lacks it.
std::string Translate(std::string_view text);
WideString TranslateToWide(std::string_view text);
// The same for wide text (captions of Qt forms).
WideString TranslateWide(WideStringView text);

bool FindTranslatorFile(int kind, WideString& fileName);
bool HasTranslatorSwitch(WideStringView name);
bool IsBrowserHost();
bool ShouldTranslate();
void CreateDictionary();
void SaveMissingTranslations();

bool TranslationOn();
TTranslationDictionary* TranslatorDictionary();
WideString FormLayoutFile();
// This library's module file, whose name [ModulesToTranslate] and [EXEs] list.
std::filesystem::path TranslatorModuleFile();
// Back to the state before start-up (tests).
void ResetTranslatorForTesting();

// The translator component a form carries. TranslateForm translates the form and
// every control under it; the first step also loads the form's layout.
class TQDXTranslatorBase {
 public:
  explicit TQDXTranslatorBase(QWidget* owner);
  virtual ~TQDXTranslatorBase();
  TQDXTranslatorBase(const TQDXTranslatorBase&) = delete;
  TQDXTranslatorBase& operator=(const TQDXTranslatorBase&) = delete;

  void TranslateForm();
  // One component: its layout (when a layout file exists), then its texts. Translating
  // again starts from the original texts, so a form can be re-translated at any time.
  // A layout number that is not an integer raises EConvertError.
  virtual void TranslateComponent(QObject* component);

  bool LayoutLoaded() const { return m_layoutLoaded; }

 protected:
  void LoadFormLayout(const std::string& classKey);
  void ApplyFormLayout(QObject* component);

 private:
  QWidget* ownerForm() const;

  QWidget* m_owner;
  bool m_layoutLoaded = false;
  // Control sizes of the current form: upper-cased name to value.
  std::unique_ptr<std::map<std::string, std::string>> m_layout;
};

}  // namespace qdx
