/*
 * Builds the Yahoo settings dialog. The General page holds the shared frame controls, with the URL
 * memo replaced by two line edits. The Aliases page holds a two-column ticker grid. The
 * constructor fills the controls from the source's current frame and from the aliases in the
 * settings file. OkClick reads them back. SaveYahooSettings writes the file first and only
 * afterwards swaps the frame and aliases into the source, so a failed write leaves memory
 * untouched.
 */
#include "plugins/source/yahoo/ui/yahoo_config_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "base/ini_file.h"
#include "base/ui/messages.h"
#include "plugins/source/webframe/core/web_source.h"

namespace yahoo {
namespace {

// Rows added with Add have no items until a cell is edited, so the item may be null; an empty
// string is returned then.
QString Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

}  // namespace

bool SaveYahooSettings(webframe::WebSource& source, webframe::FrameSettings frame,
                       const webframe::AliasTable& rows, std::string* error) {
  webframe::AliasTable aliases;
  // Only rows with an empty symbol are dropped; a row with an empty ticker but a symbol is kept.
  for (const auto& row : rows)
    if (!row.second.empty()) aliases.push_back(row);
  IniFile ini(source.SettingsPath());
  ini.setPrivate();
  // Both the frame keys and the alias section are staged in ini first. Any failure returns before
  // the source's memory is touched.
  if (!webframe::WriteFrameSettings(ini, frame, false, error, source.UrlKeys())) return false;
  webframe::WriteAliasSection(ini, aliases);
  if (!ini.UpdateFile(error)) return false;
  // Reached only after the file was written.
  source.ReplaceFrame(std::move(frame));
  source.ReplaceAliases(std::move(aliases));
  return true;
}

SettingsForm::SettingsForm(webframe::WebSource& source, QWidget* parent)
    : webframe::KeyPreviewDialog(parent), source_(source) {
  setWindowTitle(QStringLiteral("Yahoo Finance settings"));
  webframe::ShortFormTexts texts;
  auto* general = new QWidget;
  QVBoxLayout* column = BuildFrameControls(general, texts);
  urlLabel->hide();  // two URL lines take the memo's place
  urlEdit->hide();
  url1Edit = new QLineEdit(general);
  // The note under the template follows the first URL line here.
  connect(url1Edit, &QLineEdit::textChanged, emptyUrlNote,
          [this] { emptyUrlNote->setVisible(url1Edit->text().trimmed().isEmpty()); });
  url2Edit = new QLineEdit(general);
  auto* urls = new QFormLayout;
  urls->addRow(QStringLiteral("URL1:"), url1Edit);
  urls->addRow(QStringLiteral("URL2:"), url2Edit);
  // Inserted at index 0 so the URL lines sit above the frame's other controls.
  column->insertLayout(0, urls);
  general->setLayout(column);

  auto* aliases = new QWidget;
  aliasTable = new QTableWidget(0, 2, aliases);
  aliasTable->setHorizontalHeaderLabels({QStringLiteral("Ticker"), QStringLiteral("Name on Yahoo Finance")});
  aliasTable->horizontalHeader()->setStretchLastSection(true);
  addAliasButton = new QPushButton(QStringLiteral("Add"), aliases);
  auto* aliasColumn = new QVBoxLayout(aliases);
  aliasColumn->addWidget(aliasTable);
  aliasColumn->addWidget(addAliasButton, 0, Qt::AlignLeft);

  pages = new QTabWidget(this);
  pages->addTab(general, QStringLiteral("General"));
  pages->addTab(aliases, QStringLiteral("Aliases"));
  auto* root = new QVBoxLayout(this);
  root->addWidget(pages);
  root->addLayout(webframe::OkCancelRow(this, texts, &okButton, &cancelButton));
  connect(useProxyCheck, &QCheckBox::clicked, this, [this] { UseProxyClick(); });
  connect(addAliasButton, &QPushButton::clicked, this, [this] { AddAliasClick(); });
  connect(okButton, &QPushButton::clicked, this, [this] { OkClick(); });

  // Holding the shared_ptr keeps these settings alive for the whole fill, even if the source
  // replaces its frame meanwhile.
  std::shared_ptr<const webframe::FrameSettings> frame = source_.Frame();
  ShowFrameValues(*frame);
  url1Edit->setText(QString::fromStdString(frame->Url(0)));
  url2Edit->setText(QString::fromStdString(frame->Url(1)));
  // Aliases are read from the file, not from the source's memory.
  for (const auto& [ticker, symbol] : webframe::ReadAliasTable(IniFile(source_.SettingsPath()))) {
    const int row = aliasTable->rowCount();
    aliasTable->insertRow(row);
    aliasTable->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(ticker)));
    aliasTable->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(symbol)));
  }
  // An empty grid gets one blank row to type into.
  if (aliasTable->rowCount() == 0) AddAliasClick();
  // Brings the proxy controls' enabled state in line with the loaded check box.
  UseProxyClick();
}

void SettingsForm::AddAliasClick() { aliasTable->insertRow(aliasTable->rowCount()); }

void SettingsForm::OkClick() {
  try {
    webframe::FrameSettings frame;
    // The port error has already been shown by ReadFrameValues; the form closes without saving.
    if (!ReadFrameValues(this, &frame)) {
      reject();
      return;
    }
    frame.urls = {url1Edit->text().toStdString(), url2Edit->text().toStdString()};
    webframe::AliasTable rows;
    for (int row = 0; row < aliasTable->rowCount(); ++row)
      rows.emplace_back(Cell(aliasTable, row, 0).toStdString(), Cell(aliasTable, row, 1).toStdString());
    std::string error;
    // On a write failure the error is shown and the form stays open, so the user can retry or
    // cancel.
    if (!SaveYahooSettings(source_, std::move(frame), rows, &error)) {
      ShowMessageText(this, QString::fromStdString(error), MsgKind::Error);
      return;
    }
    accept();
  } catch (const std::exception& e) {
    ShowMessageText(this, QString::fromUtf8(e.what()), MsgKind::Error);
  }
}

void ShowYahooSettingsForm(webframe::WebSource& source) {
  // Called off the widget thread, the form is not shown at all.
  if (!OnWidgetThread()) return;
  auto form = std::make_unique<SettingsForm>(source);
  form->exec();
}

}  // namespace yahoo
