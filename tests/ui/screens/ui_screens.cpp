// Shows the library's shared controls in a test window on a real X display (Xvfb
// under ./build.sh screens) and saves a screenshot of it for a person to look at:
// qdx_ui_screens OUTPUT_FOLDER.
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "ui/framework/button_edit.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/progress_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qdx_ui_screens OUTPUT_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);

  QWidget window;
  window.setWindowTitle("Shared controls");
  window.resize(560, 420);
  window.move(20, 20);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Template (drop-down and glyph button):"));
  auto* template_ = new qdx::TButtonEdit;
  template_->setText("Quarterly letter");
  template_->SetButtonGlyphType(qdx::gtElipses);
  QMenu menu;
  menu.addAction("New template...");
  menu.addAction("Copy template...");
  template_->SetDropDownMenu(&menu);
  template_->SetShowDropDownButton(true);
  layout->addWidget(template_);
  layout->addWidget(new QLabel("Web page (hyperlink mode, read-only):"));
  auto* link = new qdx::TButtonEdit;
  link->setText("https://crm.example.com/templates");
  link->SetEditMode(qdx::emHyperlink);
  link->SetButtonGlyphType(qdx::gtEarth);
  link->setReadOnly(true);
  layout->addWidget(link);
  auto* email = new qdx::TButtonEdit;
  email->setText("ann@example.com");
  email->SetButtonGlyphType(qdx::gtWab);
  layout->addWidget(email);
  auto* progress = new qdx::TProgressWindow;
  progress->SetProgressMessage("Counting the recipients...");
  layout->addStretch(1);
  layout->addWidget(progress, 0, Qt::AlignLeft);

  auto* wait = new qdx::TFakeWindow(&window);
  wait->SetCaption("Mail Merge");
  wait->SetMessageText("Getting printer information...");
  window.show();
  wait->Center(-20);
  wait->show();
  wait->raise();

  // The hover look of the hyperlink edit, as the mouse would give it.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(link, &enter);

  int status = 1;
  QTimer::singleShot(1500, [&] {
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    const QString file = folder + "/shared_controls.png";
    status = shot.save(file) ? 0 : 1;
    std::printf("%s %s\n", status == 0 ? "saved" : "could not save", qPrintable(file));
    app.quit();
  });
  app.exec();
  return status;
}
