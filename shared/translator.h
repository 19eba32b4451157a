// The translator of a library: decides from the settings file "QuendrelINTL.ini" and
// the host's switches whether texts are translated, opens the dictionary
// "Quendrel.mld" once and answers every translation call; the forms' part is
// form_translator.h. One set of state per library. Start-up and unload on the loading
// thread; Translate from any thread.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/types.h"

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

}  // namespace qdx
