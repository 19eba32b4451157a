// The schema tree of the field pickers: the CRM schema file read into a tree that
// shows a main table with every table reachable through the schema's joins (each
// table at most once on a path), the field list of the selected table, and the
// QDXMergeField element of a field with its join chain. GUI thread only.
#pragma once

#include <QTreeWidget>
#include <filesystem>
#include <pugixml.hpp>
#include <vector>

#include "platform/base/types.h"
#include "shared/wide_exception.h"

namespace qdx {

// Wide: the message names the schema file and its tables as they are.
class EQDDBTreeView : public EWideException {
 public:
  using EWideException::EWideException;
};

// One field of a table; calculated fields carry "@" in front of both names.
struct TMergeField {
  WideString Name;
  WideString DisplayName;
  int FieldType = 0;
};

class TMergeFieldList {
 public:
  // Sorts by DisplayName when SortByDisplayName is set, else by Name, ignoring case
  // in the user's locale.
  void Sort();
  void Clear() { m_items.clear(); }
  TMergeField& Add() { return m_items.emplace_back(); }
  int Count() const { return static_cast<int>(m_items.size()); }
  const TMergeField& GetItem(int index) const {
    return m_items.at(static_cast<std::size_t>(index));
  }

  bool SortByDisplayName = false;

 private:
  std::vector<TMergeField> m_items;
};

// The join that leads to a node of the tree (for a root, the table itself).
struct TQDDBJoinData {
  bool IsMainTable = false;
  bool IsHidden = false;
  bool IsLocalJoin = false;
  WideString FromTable;
  WideString FromField;
  WideString ToTable;
  WideString ToField;
  WideString FromTableDisplayName;
  WideString FromFieldDisplayName;
  WideString ToTableDisplayName;
  WideString ToFieldDisplayName;
  WideString JoinType;
  // The LocalJoin element of the local join the node lies under; empty otherwise.
  WideString LocalJoinXML;

  // The LocalJoin element of a local join (empty for other joins): names upper-cased,
  // every value escaped.
  WideString BuildLocalJoinXML() const;
};

// A node of the tree; it owns its join data.
class TQDDBTreeNode : public QTreeWidgetItem {
 public:
  explicit TQDDBTreeNode(TQDDBJoinData data) : Data(std::move(data)) {}
  TQDDBJoinData Data;
};

class TQDDBTreeView : public QTreeWidget {
 public:
  explicit TQDDBTreeView(QWidget* parent = nullptr);

  // EQDDBTreeView when the file does not exist; a malformed file reads as an empty
  // schema.
  void LoadSchemaFile(const std::filesystem::path& fileName);
  bool SchemaLoaded() const { return m_schemaLoaded; }
  bool HasTable(WideStringView table) const;

  void ClearTree();
  // One root per entry of Tables; the first is selected and expanded.
  void BuildTree();
  // Adds the table below parent (a root without one) unless it already lies on the
  // path to the root, then its visible joins below it. Returns the new node or none.
  TQDDBTreeNode* AddTableNode(WideStringView table, TQDDBTreeNode* parent, TQDDBJoinData data);
  std::vector<TQDDBJoinData> LoadJoins(WideStringView table) const;
  void LoadFields(WideStringView table);
  static WideString NodeCaption(const TQDDBJoinData& data);

  TMergeFieldList& GetMergeFieldList();
  // The QDXMergeField element of the field of the selected node; empty without one.
  WideString GetMergeFieldXML(WideStringView fieldName) const;
  TQDDBTreeNode* SelectedNode() const;

  std::vector<WideString> Tables;
  bool ShowAllJoins = false;

 private:
  pugi::xml_node tableElement(WideStringView table) const;

  pugi::xml_document m_schema;
  bool m_schemaLoaded = false;
  TMergeFieldList m_fields;
};

}  // namespace qdx
