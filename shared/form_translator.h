// The translator component a Qt form carries: applies the library's translations and
// the control sizes of "QdxIntForms.qdx" to the form, finding controls by their object
// names. Apart from the translator itself so that a library without forms does not
// link Qt Widgets. On the form's own thread.
#pragma once

#include <map>
#include <memory>
#include <string>

class QObject;
class QWidget;

namespace qdx {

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
