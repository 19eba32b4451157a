// TFormLookup: searches a related table (accounts, opportunities, ...) as its lookup
// definition says and lets the user pick one record; the caller reads SelectedID and
// SelectedName after OK. While it lives its window is the library's owner window.
// BuildLookupSearch is the search's SQL and value as a pure function. GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ado/ado_query.h"
#include "platform/base/types.h"
#include "shared/cookies.h"
#include "ui/dialogs/merge_with_loaders.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/owner_window.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QStatusBar;
class QTableView;
class QToolButton;

namespace qdx {

class TLookupInfo;

// The comparison operators of the search, in the order the filter list shows them.
struct TLookupOperator {
  const char* Text;
  const char* Operator;
};
inline constexpr TLookupOperator kLookupOperators[] = {{"Starting with", "STARTING WITH"},
                                                       {"Contains", "LIKE"},
                                                       {"Equal to", "="},
                                                       {"Not Equal to", "<>"},
                                                       {"Equal or Less than", "<="},
                                                       {"Equal or Greater than", ">="},
                                                       {"Less than", "<"},
                                                       {"Greater than", ">"}};

// The search value's marker in the lookup SQL before it becomes a parameter.
inline constexpr char16_t kReplaceParam[] = u"REPLACE_PARAM";

struct TLookupSearch {
  WideString SQL;    // with "?" where the value goes
  WideString Value;  // the value bound to it
};
// The search for the text typed with the operator of the filter entry: the lookup
// SQL filled with the operator and the marker, the first quoted marker made "?".
// Text without a single quote is searched in upper case; text with one as typed.
TLookupSearch BuildLookupSearch(WideStringView lookupSQL, int operatorIndex, WideStringView text);
// The main-table ids of one related record: a definition's entity-id SQL whose
// placeholder (quoted or not) becomes a parameter marker bound to the record's id.
TLoaderQuery EntityIDQuery(WideStringView entityIDSQL, WideStringView id);

class TFormLookup : public TQdxDialog {
 public:
  TFormLookup();
  ~TFormLookup() override;

  TTransportType TransportType() const { return m_binding.TransportType; }
  void SetTransportType(TTransportType type) { m_binding.TransportType = type; }
  TCookies Cookies;
  WideString Password;  // kept for the caller; the dialog does not use it
  WideString UserID;

  void SetLookupInfo(const TLookupInfo& info);
  void SetConnectionString(WideStringView text);
  bool OpportunityDrawing() const { return m_opportunityDrawing; }

  // The search of the search button (and of Enter in the search box).
  void RunSearch();
  // The chosen row's name and id, empty when the query has no rows.
  void TakeSelection();
  const WideString& SelectedID() const { return m_selectedID; }
  const WideString& SelectedName() const { return m_selectedName; }
  // Tests shorten the HTTP wait.
  TDataDialogBinding& Binding() { return m_binding; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TProbe {
    bool Wide = false;
    int Size = 0;
  };
  TProbe ProbeWideSearch();
  void FillGrid();
  void HTTPDataAvailable();
  void HTTPException(const std::exception& E);
  void SetReady();

  TOwnerWindowScope m_owner;
  TDataDialogBinding m_binding;
  TADOQuery m_query;
  QLabel* m_panelField;
  QComboBox* m_filter;
  QLineEdit* m_edit;
  QToolButton* m_lookup;
  QTableView* m_grid;
  QStandardItemModel* m_model;
  QPushButton* m_ok;
  QStatusBar* m_status;
  std::vector<WideString> m_columns;  // the grid's field names
  WideString m_lookupSQL;
  WideString m_nameField;
  WideString m_idField;
  WideString m_tableName;
  bool m_opportunityDrawing = false;
  bool m_busy = false;
  bool m_probing = false;
  WideString m_selectedID;
  WideString m_selectedName;
};

}  // namespace qdx
