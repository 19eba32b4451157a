#include "ui/dialogs/pick_list.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/base/unicode.h"
#include "shared/form_translator.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"

namespace qdx {

const char16_t kPickListSQL[] =
    u"SELECT ID, TEXT, SHORTTEXT, ITEMID, DEFAULTINDEX\r\nFROM PICKLIST\r\nWHERE PICKLISTID = "
    u"(\r\nSELECT DISTINCT PICKLISTID\r\nFROM PICKLIST\r\nWHERE PICKLISTID IN (\r\nSELECT "
    u"ITEMID\r\nFROM PICKLIST\r\nWHERE UPPER(TEXT) = UPPER(?)\r\n)\r\n) AND "
    u"((UPPER(USERID)='ADMIN') OR "
    u"(USERID=?))\r\nORDER BY TEXT";

namespace {

constexpr char kNone[] = "<None>";
constexpr int kItemColumnWidth = 228;

}  // namespace

TFormPickList::TFormPickList() : m_owner(this, u"TFormPickList") {
  setObjectName(QStringLiteral("TFormPickList"));
  setWindowTitle(QStringLiteral("%PICKLIST_NAME%"));
  setProperty("helpContext", 858);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  m_items = NewNamed<QTreeWidget>("ListViewItems");
  m_items->setColumnCount(1);
  m_items->setHeaderLabels({QStringLiteral("Item")});
  m_items->setRootIsDecorated(false);
  m_items->setSelectionMode(QAbstractItemView::SingleSelection);
  m_items->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One column that always fills the list, whether a scroll bar shows or not.
  m_items->header()->setStretchLastSection(true);
  m_items->setMinimumWidth(kItemColumnWidth + 8);
  m_items->setMinimumHeight(240);
  row->addWidget(m_items, 1);
  auto* buttons = new QVBoxLayout;
  m_ok = NewNamedButton(QStringLiteral("OK"), QStringLiteral("BTN_OK"));
  m_ok->setDefault(true);
  m_ok->setEnabled(false);
  auto* cancel = NewNamedButton(QStringLiteral("Cancel"), QStringLiteral("BTN_CANCEL"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("BTN_HELP"));
  buttons->addWidget(m_ok);
  buttons->addWidget(cancel);
  ConnectHelpButton(help, this);
  buttons->addWidget(help);
  buttons->addStretch(1);
  row->addLayout(buttons);
  layout->addLayout(row, 1);
  m_status = NewStatusBar();
  layout->addWidget(m_status);
  layout->setContentsMargins(6, 6, 6, 0);

  connect(m_ok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(m_items, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(m_items, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (!m_items->selectedItems().isEmpty()) done(mrOk);
  });

  m_query.Prepared = false;
  TDataIsland& island = m_binding.Binder().DataIslands().Add();
  island.AutoBind = false;
  island.Query = &m_query;
  m_binding.HTTPTransport().OnDataAvailable = [this](TDataTransport*) {
    m_status->clearMessage();
    FillItems();
  };
  m_binding.HTTPTransport().OnException = [this](void*, const std::exception& E) {
    HTTPException(E);
  };
  TQDXTranslatorBase(this).TranslateForm();
}

TFormPickList::~TFormPickList() = default;

void TFormPickList::SetConnectionString(WideStringView text) {
  m_binding.SetConnectionString(text);
}

void TFormPickList::LoadPickList(WideStringView name, WideStringView userID, int selectedIndex) {
  m_selectedIndex = selectedIndex;
  m_query.Close();
  m_query.SQL = {kPickListSQL};
  m_query.Parameters.clear();
  m_query.Parameters.AddText(WideString(name));
  m_query.Parameters.AddText(userID);
  m_binding.Execute(Cookies);
  if (m_binding.BoundToHTTP()) {
    m_status->showMessage(tx(data_dialog_msg::kRequesting));
    return;
  }
  FillItems();
}

void TFormPickList::FillItems() {
  const QSignalBlocker quiet(m_items);
  m_items->clear();
  auto* none = new QTreeWidgetItem(m_items, {tx(kNone)});
  none->setData(0, plrID, QStringLiteral("NONE"));
  none->setData(0, plrShortText, QStringLiteral("NONE"));
  none->setData(0, plrItemID, QStringLiteral("NONE"));
  none->setData(0, plrDefaultIndex, QStringLiteral("-1"));
  none->setData(0, plrRowNumber, QStringLiteral("0"));
  QTreeWidgetItem* selected = m_selectedIndex == 0 ? none : nullptr;
  const auto& rs = m_query.Recordset();
  if (rs && rs->State() == ado::adStateOpen) {
    int number = 0;
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      auto* item = new QTreeWidgetItem(m_items, {qs(GetFieldAsWide(rs->field(u"TEXT")))});
      item->setData(0, plrID, qs(GetFieldAsWide(rs->field(u"ID"))));
      item->setData(0, plrShortText, qs(GetFieldAsWide(rs->field(u"SHORTTEXT"))));
      item->setData(0, plrItemID, qs(GetFieldAsWide(rs->field(u"ITEMID"))));
      item->setData(0, plrDefaultIndex, qs(GetFieldAsWide(rs->field(u"DEFAULTINDEX"))));
      item->setData(0, plrRowNumber, QString::number(++number));
      if (number == m_selectedIndex) selected = item;
    }
  }
  if (selected) {
    selected->setSelected(true);
    m_items->setCurrentItem(selected);
    m_items->scrollToItem(selected);
    // The preselected row is the answer until the user picks another, on either
    // transport: its text comes with its number.
    TakeItem(selected);
  }
  m_ok->setEnabled(true);
}

void TFormPickList::TakeItem(QTreeWidgetItem* item) {
  if (!item) {
    m_selectedIndex = 0;
    m_selectedText.clear();
  } else {
    bool number = false;
    const int index = item->data(0, plrRowNumber).toString().toInt(&number);
    m_selectedIndex = number ? index : 0;
    m_selectedText = m_selectedIndex != 0 ? ws(item->text(0)) : WideString();
  }
  m_status->showMessage(qs(m_selectedText));
}

void TFormPickList::SelectionChanged() {
  if (!isVisible()) return;
  const auto selected = m_items->selectedItems();
  TakeItem(selected.isEmpty() ? nullptr : selected.front());
}

void TFormPickList::HTTPException(const std::exception& E) {
  m_status->clearMessage();
  ShowHTTPError(E, m_binding.URL());
}

}  // namespace qdx
