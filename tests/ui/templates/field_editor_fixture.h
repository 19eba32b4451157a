// The fixture of the merge-field editor's tests: a blank document in the Word stand-in
// to which a test appends text and merge fields, and an editor opened on the
// document's fields as the template editor opens it.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>

#include "shared/qdx_merge_fields.h"
#include "tests/ui/templates/field_picker_fixture.h"
#include "ui/templates/fields/field_editor.h"

namespace qdx::test {

// A regular field of the contact table.
inline std::u16string regularCode(const std::u16string& caption, const std::u16string& name,
                                  const std::u16string& parameters = {}) {
  return u"\"" + caption + u"\" <QDXMergeField source=\"CONTACT\" name=\"" + name +
         u"\" calculated=\"false\" formatType=\"0\" formatString=\"\" version=\"6.2\">" +
         parameters + u"</QDXMergeField>";
}
// An SQL field with its statement and Format As.
inline std::u16string sqlCode(const std::u16string& caption, const std::u16string& sql,
                              int formatAs = 3) {
  return u"\"" + caption +
         u"\" <QDXMergeField source=\"QDXSPECIAL\" name=\"QDXSPECIAL_SQL\" calculated=\"false\" "
         u"formatType=\"0\" formatString=\"\" version=\"6.2\"><Parameters><Parameter "
         u"name=\"SQL\"><![CDATA[" +
         sql + u"]]></Parameter><Parameter name=\"FormatAs\">" +
         utf8ToUtf16(std::to_string(formatAs)) + u"</Parameter></Parameters></QDXMergeField>";
}

class FieldEditorFixture : public FieldPickerFixture {
 public:
  // A new blank document and a clean prompt record, for the next case of a table.
  void fresh() {
    editor.reset();
    prompt_script::clear();
    document = LateBound(word).object(u"Documents").call(u"Add").toDispatch();
  }
  LateBound doc() const { return LateBound(document); }
  // Text at the end of the document.
  void appendText(const std::u16string& text) {
    LateBound(doc().call(u"Range")).call(u"InsertAfter", {Variant(text)});
  }
  void appendText(const char16_t* text) { appendText(std::u16string(text)); }
  // A merge field at the end of the document.
  void appendField(const std::u16string& text) {
    Variant range = doc().call(u"Range");
    LateBound(range).call(u"Collapse", {Variant(0)});
    doc().object(u"Fields").call(u"Add", {range, Variant(59), Variant(text), Variant(false)});
  }
  // The editor on every product field of the document, as the template editor opens it.
  TFormFieldEditor& open() {
    editor = std::make_unique<TFormFieldEditor>();
    editor->MainTable = u"CONTACT";
    const LateBound fields = doc().object(u"Fields");
    for (int i = 1; i <= fields.get(u"Count").toInt32(); ++i) {
      const Variant item = fields.call(u"Item", {Variant(i)});
      editor->MergeFields().AddField(item.toDispatch(),
                                     LateBound(item).object(u"Code").get(u"Text").toString());
    }
    editor->MergeFields().AddDefaultParameters();
    editor->FillListView();
    return *editor;
  }
  template <typename T>
  T* control(const char* name) const {
    T* found = editor->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QTreeWidget* list() const { return control<QTreeWidget>("lvFields"); }
  void click(const char* name) const { control<QPushButton>(name)->click(); }
  // Types into an edit as a user does: the edit signals each change.
  void type(const char* name, const QString& text) const {
    QLineEdit* edit = control<QLineEdit>(name);
    edit->setText(text);
    emit edit->textEdited(text);
  }
  void choose(const char* name, int row) const { control<QComboBox>(name)->setCurrentIndex(row); }
  void selectRow(int row) const { list()->setCurrentItem(list()->topLevelItem(row)); }
  TQDXMergeField& field(int index) const { return editor->MergeFields().GetItem(index); }
  static std::u16string param(const TQDXMergeField& f, const std::u16string& name) {
    const TMergeFieldParameter* p = f.Parameters.FindByName(name);
    return p ? p->Value : u"<missing>";
  }
  static int questionCount() {
    int count = 0;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox && p.text.starts_with(u"You have modified")) ++count;
    return count;
  }

  std::unique_ptr<TFormFieldEditor> editor;
};

}  // namespace qdx::test
