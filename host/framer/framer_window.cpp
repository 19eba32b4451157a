#include "host/framer/framer_window.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstring>
#include <pugixml.hpp>
#include <utility>
#include <vector>

#include "host/framer/framer.h"
#include "platform/base/unicode.h"
#include "platform/com/inplace_widget.h"
#include "platform/com/late_bound.h"
#include "platform/win/message_box.h"
#include "platform/win/printers.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "platform/word/engine/package.h"
#include "platform/word/engine/pdf_renderer.h"

namespace qdx::framer::standin {
namespace {

constexpr char kCoreProperties[] =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

// The core properties shown, by the local name of their element.
constexpr std::pair<const char*, const char*> kCoreNames[] = {
    {"title", "Title"},       {"subject", "Subject"},      {"creator", "Author"},
    {"keywords", "Keywords"}, {"description", "Comments"}, {"lastModifiedBy", "Last saved by"},
    {"created", "Created"},   {"modified", "Modified"}};

const char* localName(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

// The file's core properties as name and value; none when it has no such part.
std::vector<std::pair<QString, QString>> coreProperties(const std::u16string& file) {
  std::vector<std::pair<QString, QString>> rows;
  const word::Package package = word::Package::open(utf16ToUtf8(file));
  const std::string part = package.targetOfType("", kCoreProperties);
  if (part.empty() || !package.has(part)) return rows;
  pugi::xml_document xml;
  const std::string bytes = package.read(part);
  if (!xml.load_buffer(bytes.data(), bytes.size())) return rows;
  for (const auto& [element, label] : kCoreNames)
    for (pugi::xml_node n : xml.document_element().children())
      if (std::strcmp(localName(n.name()), element) == 0 && *n.text().get())
        rows.emplace_back(QString::fromUtf8(label), QString::fromUtf8(n.text().get()));
  return rows;
}

// Why Print cannot run here; empty when it can.
QString printBlocker() {
  const std::string reason = word::PdfRenderer::unavailableReason();
  if (!reason.empty()) return QString::fromStdString(reason);
  if (defaultPrinterName().empty()) return QStringLiteral("There is no printer queue.");
  return {};
}

}  // namespace

FramerWindow::FramerWindow(ComPtr<FramerControl> control, QWidget* parent)
    : QWidget(parent), m_control(std::move(control)) {
  setObjectName(QStringLiteral("FramerControl"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
  m_title = new QLabel(this);
  m_title->setObjectName(QStringLiteral("Titlebar"));
  m_title->setContentsMargins(6, 3, 6, 3);
  m_title->setAutoFillBackground(true);
  QPalette palette = m_title->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 128));
  palette.setColor(QPalette::WindowText, Qt::white);
  m_title->setPalette(palette);
  m_layout->addWidget(m_title);
  // The document's view fills what the title leaves.
  m_area = new QWidget(this);
  auto* area = new QVBoxLayout(m_area);
  area->setContentsMargins(0, 0, 0, 0);
  m_layout->addWidget(m_area, 1);
  registerQtWindow(this, kWindowClass, [this](HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg != kShowMenuMessage) return DefWindowProcW(hwnd, msg, w, l);
    popupMenu();
    return LRESULT{0};
  });
}

FramerWindow::~FramerWindow() {
  delete m_view;
  m_control->windowClosed();
}

void FramerWindow::showDocument(IDispatch* document) {
  delete m_view;
  ComPtr<IInPlaceWidget> inPlace;
  QWidget* view = nullptr;
  if (document && SUCCEEDED(document->QueryInterface(IInPlaceWidget::iid, inPlace.putVoid())) &&
      SUCCEEDED(inPlace->CreateInPlaceWidget(m_area, &view)) && view) {
    m_area->layout()->addWidget(view);
    view->show();
    m_view = view;
  }
}

void FramerWindow::showTitle(bool shown, const std::u16string& caption) {
  m_title->setText(QString::fromStdU16String(caption));
  m_title->setVisible(shown);
}

void FramerWindow::sendKeys(int keys) {
  if (!m_view) return;
  const QKeyCombination combination = QKeyCombination::fromCombined(keys);
  QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
  QCoreApplication::sendEvent(m_view, &press);
}

void FramerWindow::setViewType(int type) {
  if (IDispatch* document = m_control->document())
    LateBound(LateBound(ComPtr<IDispatch>(document)).object(u"ActiveWindow").get(u"View"))
        .put(u"Type", Variant(type));
}

QMenu* FramerWindow::popupMenu() {
  if (m_menu) m_menu->close();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("FramerMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  IDispatch* document = m_control->document();
  const bool open = document != nullptr;

  QMenu* edit = menu->addMenu(tr("&Edit"));
  const std::pair<QString, QKeySequence::StandardKey> editKeys[] = {
      {tr("&Undo"), QKeySequence::Undo},
      {tr("&Redo"), QKeySequence::Redo},
      {tr("Cu&t"), QKeySequence::Cut},
      {tr("&Copy"), QKeySequence::Copy},
      {tr("&Paste"), QKeySequence::Paste}};
  for (const auto& [text, key] : editKeys) {
    const QKeySequence sequence(key);
    edit->addAction(text, sequence, [this, sequence] { sendKeys(sequence[0].toCombined()); });
  }
  edit->addAction(tr("Select &All"), QKeySequence(QKeySequence::SelectAll), [this] {
    if (IDispatch* d = m_control->document())
      LateBound(LateBound(ComPtr<IDispatch>(d)).call(u"Range")).call(u"Select");
  });

  QMenu* format = menu->addMenu(tr("F&ormat"));
  const std::pair<QString, Qt::Key> formatKeys[] = {
      {tr("&Bold"), Qt::Key_B},       {tr("&Italic"), Qt::Key_I}, {tr("&Underline"), Qt::Key_U},
      {tr("Align &Left"), Qt::Key_L}, {tr("&Centre"), Qt::Key_E}, {tr("Align &Right"), Qt::Key_R},
      {tr("&Justify"), Qt::Key_J}};
  for (const auto& [text, key] : formatKeys) {
    const QKeySequence sequence(Qt::CTRL | key);
    format->addAction(text, sequence, [this, sequence] { sendKeys(sequence[0].toCombined()); });
  }

  QMenu* view = menu->addMenu(tr("&View"));
  const int viewType =
      open ? LateBound(LateBound(ComPtr<IDispatch>(document)).object(u"ActiveWindow").get(u"View"))
                 .get(u"Type")
                 .toInt32()
           : 0;
  const std::pair<QString, int> viewTypes[] = {{tr("&Normal"), 1}, {tr("&Print Layout"), 3}};
  for (const auto& [text, type] : viewTypes) {
    QAction* action = view->addAction(text, [this, type = type] { setViewType(type); });
    action->setCheckable(true);
    action->setChecked(viewType == type);
  }
  for (QMenu* sub : {edit, format, view}) sub->setEnabled(open);

  const std::pair<int, QString> fileCommands[] = {
      {kSave, tr("&Save")}, {kPrint, tr("&Print")}, {kProperties, tr("P&roperties...")}};
  bool separated = false;
  for (const auto& [item, text] : fileCommands) {
    if (!m_control->commandEnabled(item)) continue;
    if (!separated) menu->addSeparator();
    separated = true;
    QAction* action =
        menu->addAction(text, [this, item = item] { m_control->runFileCommand(item); });
    action->setObjectName(QStringLiteral("FileCommand%1").arg(item));
    action->setEnabled(open);
    if (item == kPrint)
      if (const QString blocker = printBlocker(); !blocker.isEmpty()) {
        action->setEnabled(false);
        action->setText(tr("Print (%1)").arg(blocker));
      }
  }
  menu->popup(mapToGlobal(QPoint(0, m_title->isVisible() ? m_title->height() : 0)));
  m_menu = menu;
  return menu;
}

void FramerWindow::showProperties() {
  IDispatch* document = m_control->document();
  if (!document) return;
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("FramerProperties"));
  dialog.setWindowTitle(tr("Properties"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* table = new QTableWidget(0, 2, &dialog);
  table->setObjectName(QStringLiteral("Properties"));
  table->setHorizontalHeaderLabels({tr("Name"), tr("Value")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  auto addRow = [&](const QString& name, const QString& value) {
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(name));
    table->setItem(row, 1, new QTableWidgetItem(value));
  };
  addRow(tr("File"), QString::fromStdU16String(m_control->fileName()));
  try {
    for (const auto& [name, value] : coreProperties(m_control->fileName())) addRow(name, value);
  } catch (const std::exception&) {
    // A file that is no package has no core properties to list.
  }
  const LateBound custom(LateBound(ComPtr<IDispatch>(document)).get(u"CustomDocumentProperties"));
  const int count = custom.get(u"Count").toInt32();
  for (int i = 1; i <= count; ++i) {
    const LateBound property(custom.call(u"Item", {Variant(i)}));
    addRow(QString::fromStdU16String(property.get(u"Name").toString()),
           QString::fromStdU16String(property.get(u"Value").toString()));
  }
  table->resizeColumnToContents(0);
  layout->addWidget(table);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(460, 320);
  Prompt prompt;
  prompt.kind = PromptKind::ModalForm;
  prompt.owner = qtWindowHandle(this);
  prompt.form = &dialog;
  showPrompt(prompt);
}

}  // namespace qdx::framer::standin
