// TQDXMergeFields: the merge fields of a template whose Word field code carries a
// QDXMergeField element, as both the engine (which reads them before a merge) and
// the template tools (which read, edit and write them back) see them. A field code:
//
//    MERGEFIELD "Contact_First Name" <QDXMergeField source="CONTACT" name="FIRSTNAME"
//      calculated="false" formatType="0" formatString="" version="6.2">
//      <Parameters><Parameter name="TextBefore"><![CDATA[...]]></Parameter>...</Parameters>
//      [<Join type="inner"><From .../><To .../>[<Join>...]</Join>] [<LocalJoin>...]
//    </QDXMergeField>
//
// on one line. Reading accepts the other forms Word and older tools left (another
// attribute order, no source or version, line breaks). One thread per collection;
// the Word calls are made on the thread that owns the Word objects.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/base/exception.h"
#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "shared/mail_merge_const.h"
#include "shared/merge_field_parameters.h"
#include "shared/table_columns.h"

struct IDispatch;
class QTreeWidgetItem;

namespace qdx {

class LateBound;

class EQDXMergeFieldsError : public Exception {
 public:
  using Exception::Exception;
};

// The name that selects each special field type; every other name is ftRegular.
TMergeFieldType MergeFieldTypeOfName(WideStringView name);

class TQDXMergeField {
 public:
  TQDXMergeField() = default;
  TQDXMergeField(const TQDXMergeField& other) { *this = other; }
  // Copies the lists by content and shares the Word field.
  TQDXMergeField& operator=(const TQDXMergeField& other);

  // "$QDXSPECIAL_BEGIN$<IdentifierIndex>$QDXSPECIAL_END$": the placeholder that
  // stands for a special field in the merged document until it is filled.
  WideString GetIdentifier() const;
  // The Word switches of the field's parameters, with a blank on either side:
  // " \* Upper \b "before" \f "after" \* MERGEFORMAT "; empty without any.
  WideString BuildFieldParams() const;
  // The field code as Update writes it; the parameter FieldParams of a regular,
  // SQL, custom or e-mail options field is recomputed first (and added when
  // missing). EQDXMergeFieldsError when parameters are missing or unexpected.
  WideString ComposeCodeText();
  // Writes ComposeCodeText into the Word field and lets Word update it, with the
  // screen frozen meanwhile (and thawed again when a step fails).
  void Update();
  // Selects the field in its document.
  void SelectWordField();
  // Finds the field's placeholder in the document, removes it and returns the
  // empty Word range where it was; an empty Variant when it is not there.
  Variant FindIdentifierRange(const LateBound& document) const;

  // XML as one line of UTF-16 text with a byte-order mark and a closing CR LF,
  // behind the UTF-16 declaration unless it carries one.
  void SaveXMLToFile(const std::filesystem::path& fileName) const;

  // Replaced lists are freed with their owner.
  void SetColumns(std::unique_ptr<TTableColumns> columns) { Columns = std::move(columns); }
  void SetColumns_MC(std::unique_ptr<TTableColumns> columns) { Columns_MC = std::move(columns); }

  bool Calculated = false;
  WideString Caption;
  WideString CodeText;
  std::unique_ptr<TTableColumns> Columns;
  std::unique_ptr<TTableColumns> Columns_MC;
  WideString FormatString;
  TFormatType FormatType = ftNone;
  int IdentifierIndex = 0;
  WideString LocalJoinXML;
  int MajorVersion = -1;
  bool MarkedForDeletion = false;
  int MinorVersion = -1;
  bool Modified = false;
  bool New = false;
  WideString JoinXML;
  // The row of the editors' field list that shows the field, or none.
  QTreeWidgetItem* ListItem = nullptr;
  WideString Name;
  TMergeFieldParameters Parameters;
  WideString Source;
  TMergeFieldType Type_ = ftRegular;
  ComPtr<IDispatch> WordField;
  WideString XML;
};

class TQDXMergeFields {
 public:
  // Appends a field for a Word field and its code text, numbers it and reads it.
  // A reading error propagates; the field then stays, read as far as it got.
  TQDXMergeField& AddField(ComPtr<IDispatch> wordField, WideStringView codeText);
  // Parses the field's CodeText into its properties.
  static void ReadField(TQDXMergeField& field);
  // Completes every field's parameters from the tables of its type.
  void AddDefaultParameters();
  bool HasOppProductTable() const;

  TQDXMergeField& GetItem(int index);
  const TQDXMergeField& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  // The running number goes on: identifiers stay unique over the object's life.
  void Clear() { m_items.clear(); }

  // AddDefaultParameters, then Update on every modified field that stays.
  void UpdateModifiedFields();
  // Deletes from the document the fields marked for deletion, or the new ones.
  void DeleteMarkedFields();
  void DeleteNewFields();
  // Each field that stays into the folder, named after its caption without the
  // characters file names cannot hold ("Field<n>" when nothing is left) and ".xml";
  // fields of the same caption write the same file, the later one winning.
  void SaveFieldsXML(const std::filesystem::path& folder) const;

  // "Regular", "SQL"... for the field lists of the editors, translated.
  static WideString TypeCaption(TMergeFieldType type);
  // The Columns XML of the default product-table columns.
  static WideString DefaultColumnsXML();
  static WideString DefaultColumnsMCXML();

 private:
  std::vector<std::unique_ptr<TQDXMergeField>> m_items;
  int m_counter = 0;
};

// The default opportunity-product columns as new lists.
std::unique_ptr<TTableColumns> DefaultOppProductColumns(bool multiCurrency);

}  // namespace qdx
